/*
 * Opens a file, checks through the open descriptor that it is a regular one, and hands out its
 * bytes in blocks. The fstat that makes the check also supplies the identity, whose size later
 * bounds the reading. ReadAll and ReadAllWithin only collect what ReadBlocks passes them, and
 * failures travel as FileReadFailure with the errno.
 */
#include "platform/RegularFile.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrum {

FileIdentity FileIdentity::Of(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

// The inode's change time is left out, so a chmod or an added hard link alone does not make the
// file count as changed.
bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

RegularFile::RegularFile(FileDescriptor fd, const struct stat& status)
    : fd_(std::move(fd)), identity_(FileIdentity::Of(status)) {}

RegularFile RegularFile::Open(const std::string& path, FinalLink link) {
    if (path.empty())
        throw FileReadFailure{FileReadFailure::Stage::Open, ENOENT};
    // O_NONBLOCK: opening a FIFO must not wait for a writer, nor a device for
    // its medium. It changes nothing for a regular file.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // A link as the last component then fails the open itself, at the stage Open; links among the
    // parent folders are still followed.
    if (link == FinalLink::Refuse)
        flags |= O_NOFOLLOW;
    FileDescriptor fd(::open(path.c_str(), flags));
    if (!fd.IsOpen())
        throw FileReadFailure{FileReadFailure::Stage::Open, errno};
    struct stat status {};
    // Asking the descriptor rather than the path ties the check to the file that will be read,
    // even if the name is given to another one meanwhile.
    if (::fstat(fd.Get(), &status) != 0)
        throw FileReadFailure{FileReadFailure::Stage::Open, errno};
    if (!S_ISREG(status.st_mode)) {
        throw FileReadFailure{FileReadFailure::Stage::NotRegular,
                              S_ISDIR(status.st_mode) ? EISDIR : ENODEV};
    }
    return RegularFile(std::move(fd), status);
}

void RegularFile::ReadBlocks(const std::function<bool(std::string_view block)>& block) const {
    const auto size = static_cast<std::size_t>(identity_.size);
    // A size of 600 KiB is read as 256, 256 and 88 KiB when no read falls short; a size of 0 may
    // mean unknown, so it still gets a buffer.
    std::string buffer(size > 0 ? std::min(size, kBlockSize) : std::size_t{4096}, '\0');
    std::size_t offset = 0;
    while (size == 0 || offset < size) {
        const std::size_t wanted =
            size > 0 ? std::min(buffer.size(), size - offset) : buffer.size();
        const long got = FileSystem::Current().ReadAt(fd_.Get(), buffer.data(), wanted,
                                                      static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileReadFailure{FileReadFailure::Stage::Read, errno};
        // A file that shrank since it was opened ends here without a failure, so the content can
        // be shorter than the recorded size.
        if (got == 0)
            return;
        offset += static_cast<std::size_t>(got);
        // The view points into the buffer that the next read overwrites; the callback must copy
        // what it keeps.
        if (!block(std::string_view(buffer.data(), static_cast<std::size_t>(got))))
            return;
    }
}

std::string RegularFile::ReadAll() const {
    std::string content;
    content.reserve(static_cast<std::size_t>(identity_.size));
    ReadBlocks([&content](std::string_view block) {
        content.append(block);
        return true;
    });
    return content;
}

std::optional<std::string> RegularFile::ReadAllWithin(std::size_t limit) const {
    if (static_cast<std::size_t>(identity_.size) > limit)
        return std::nullopt;
    std::string content;
    content.reserve(static_cast<std::size_t>(identity_.size));
    bool tooLong = false;
    // A file that tells no size is read until its end or the limit.
    ReadBlocks([&](std::string_view block) {
        // With a limit of 5000 and full blocks of 4096 from a file of size 0, the second would
        // make 8192, so it is not appended and reading stops.
        tooLong = content.size() + block.size() > limit;
        if (!tooLong)
            content.append(block);
        return !tooLong;
    });
    if (tooLong)
        return std::nullopt;
    return content;
}

std::string ReadRegularFile(const std::string& path) {
    return RegularFile::Open(path).ReadAll();
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace kestrum
