/*
 * Copies and compares open files block by block. Reads pass their own offset, so a source's file
 * position plays no part, while the file being overwritten is rewound first. A restore is the same
 * overwrite with the recovery copy as its source, which is why both end with the file cut to
 * length and synced.
 */
#include "platform/InPlaceCopy.h"

#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/ReplaceSteps.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrum::replace_steps {

using Stage = FileReplaceFailure::Stage;

namespace {

constexpr std::size_t kBlock = 256 * 1024;

// Reads up to `size` bytes at `offset`, going on after short reads; -1 on failure (errno).
ssize_t ReadFully(int fd, char* data, std::size_t size, off_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const long read = FileSystem::Current().ReadAt(fd, data + got, size - got,
                                                       offset + static_cast<off_t>(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return -1;
        // End of file: a count below `size` therefore means that nothing follows, which SameBytes
        // relies on.
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

void CopyFileBytes(int from, TextSink& to, Stage readStage, const std::string& recoveryCopy) {
    std::string block(kBlock, '\0');
    for (off_t offset = 0;;) {
        const ssize_t got = ReadFully(from, block.data(), block.size(), offset);
        if (got < 0)
            Fail(readStage, errno, recoveryCopy);
        if (got == 0)
            return;
        to.Write(std::string_view(block.data(), static_cast<std::size_t>(got)));
        offset += got;
    }
}

void OverwriteInPlace(int file, int from, const std::string& recoveryCopy) {
    // A restore gets the descriptor that a failed overwrite may have left partway through the
    // file.
    if (::lseek(file, 0, SEEK_SET) != 0)
        Fail(Stage::Write, errno, recoveryCopy);
    DescriptorSink sink(file, recoveryCopy);
    CopyFileBytes(from, sink, Stage::Write, recoveryCopy);
    // Without the cut, 6 new bytes over 10 old ones would leave the last 4 old ones behind.
    const off_t size = ::lseek(from, 0, SEEK_END);
    if (size < 0 || ::ftruncate(file, size) != 0)
        Fail(Stage::Write, errno, recoveryCopy);
    // RewriteInPlace removes the recovery copy once this returns, so the data has to be on disk
    // first.
    if (FileSystem::Current().SyncData(file) != 0)
        Fail(Stage::Commit, errno, recoveryCopy);
}

bool RestoreInPlace(int file, const std::string& oldPath) noexcept {
    try {
        FileDescriptor old(::open(oldPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!old.IsOpen())
            return false;
        OverwriteInPlace(file, old.Get(), oldPath);
        return true;
    } catch (...) {
        return false;
    }
}

bool SameBytes(int first, int second) {
    std::string a(kBlock, '\0');
    std::string b(kBlock, '\0');
    for (off_t offset = 0;;) {
        const ssize_t gotA = ReadFully(first, a.data(), a.size(), offset);
        const ssize_t gotB = ReadFully(second, b.data(), b.size(), offset);
        // Unequal counts mean unequal lengths; a failed read also counts as a difference.
        if (gotA < 0 || gotB < 0 || gotA != gotB)
            return false;
        if (gotA == 0)
            return true;
        if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(gotA)) != 0)
            return false;
        offset += gotA;
    }
}

} // namespace kestrum::replace_steps
