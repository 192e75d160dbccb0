/*
 * Reads descriptors to their end block by block, and fills closed standard descriptors with
 * /dev/null. ReadNamedStream hands its file to ReadStreamWithin with a limit that no content can
 * pass, so it can take the result out of the optional unchecked.
 */
#include "platform/Streams.h"

#include "platform/FileDescriptor.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace kestrum {

std::optional<std::string> ReadStreamWithin(int fd, std::size_t limit) {
    std::string content;
    std::string block(RegularFile::kBlockSize, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileReadFailure{FileReadFailure::Stage::Read, errno};
        if (got == 0)
            return content;
        // Checked before the append, so the content never outgrows the limit: with a limit of 10
        // and 8 bytes held, a read of 2 is kept and a read of 3 gives none.
        if (content.size() + static_cast<std::size_t>(got) > limit)
            return std::nullopt;
        content.append(block.data(), static_cast<std::size_t>(got));
    }
}

std::string ReadNamedStream(const std::string& path) {
    if (path.empty())
        throw FileReadFailure{FileReadFailure::Stage::Open, ENOENT};
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen())
        throw FileReadFailure{FileReadFailure::Stage::Open, errno};
    return *ReadStreamWithin(fd.Get(), std::numeric_limits<std::size_t>::max());
}

void TakeClosedStandardStreams() {
    // Going upwards matters: 1 is the lowest free number only once 0 is taken.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // open(2) gives the lowest free number, which is this one.
        const int taken =
            ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (taken >= 0 && taken != fd)
            ::close(taken);
    }
}

} // namespace kestrum
