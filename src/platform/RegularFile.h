#pragma once
// Reading files, regular files only. A file is opened without blocking and looked
// at before a byte is read, so that a FIFO, a device, a socket or a directory is
// refused at once instead of hanging the program or filling its memory.

#include "platform/FileDescriptor.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace kestrum {

// What a file was when we read it. A replacement that finds any of it changed
// knows that someone else wrote the file meanwhile.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    // The change time of the inode: not compared, a caller that keeps stamps
    // of files (the archive index) takes it from here.
    timespec changed{};

    static FileIdentity Of(const struct stat& status);
    bool operator==(const FileIdentity& other) const;
};

// Why reading a file failed: it could not be opened (missing, no access, an
// empty name), it is not a regular file, or reading it failed part way.
// `error` is errno (EISDIR for a directory, ENODEV for anything else that is
// not a regular file).
struct FileReadFailure {
    enum class Stage { Open, NotRegular, Read };
    Stage stage;
    int error;
};

// Whether a symbolic link as the last component of the name is followed.
enum class FinalLink { Follow, Refuse };

class RegularFile {
public:
    static constexpr std::size_t kBlockSize = 256 * 1024;

    // Throws FileReadFailure (Open or NotRegular).
    static RegularFile Open(const std::string& path, FinalLink link = FinalLink::Follow);

    const FileIdentity& Identity() const { return identity_; }
    int Descriptor() const { return fd_.Get(); }

    // Reads the file from its start, a block at a time, until its end or until
    // `block` returns false; may be called again to read it once more. Reading
    // stops at the size the file had when it was opened (a file of the kind
    // that tells no size, as in /proc, is read to its end). Throws
    // FileReadFailure (Read).
    void ReadBlocks(const std::function<bool(std::string_view block)>& block) const;
    // The whole content, read the same way.
    std::string ReadAll() const;
    // The whole content when it is no longer than `limit` bytes; none, having
    // read no more than a block beyond the limit, when it is longer.
    std::optional<std::string> ReadAllWithin(std::size_t limit) const;

private:
    RegularFile(FileDescriptor fd, const struct stat& status);

    FileDescriptor fd_;
    FileIdentity identity_;
};

// The whole content of a regular file. Throws FileReadFailure.
std::string ReadRegularFile(const std::string& path);

// True when `path` names a regular file (following links).
bool IsRegularFile(const std::string& path);

} // namespace kestrum
