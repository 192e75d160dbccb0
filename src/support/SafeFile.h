#pragma once
// Replacing a file's whole content without ever leaving it half written: the new
// bytes go to a temporary file in the same directory, which is then renamed over
// the old one. Permission bits are kept, and a path that is a symbolic link stays
// a link while its target is replaced.

#include <string>
#include <string_view>

namespace kestrum {

// Why a replacement failed. `stage` tells which step failed, `error` is errno.
struct FileReplaceFailure {
    enum class Stage {
        CheckTarget, // the file exists but may not be written (read-only, no access)
        Create,      // the temporary file could not be created (missing directory, ...)
        Write,       // writing the new bytes stopped short or failed (disk full, ...)
        Commit,      // flushing, closing or renaming failed
    };
    Stage stage;
    int error;
};

// Low-level file operations, replaceable by tests to inject failures.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The same contract as POSIX write(2).
    virtual long Write(int fd, const char* data, unsigned long size);
    // The same contract as POSIX rename(2).
    virtual int Rename(const char* from, const char* to);

    static FileSystem& Current();
    // Installs a replacement (nullptr restores the real one); returns the previous one.
    static FileSystem* Install(FileSystem* fs);
};

// Replaces the content of `path` by `content`. A file that does not exist is
// created (mode 0666 less the umask). Throws FileReplaceFailure; on any failure
// the old file is untouched and no temporary file is left behind.
void ReplaceFileContents(const std::string& path, std::string_view content);

// Why reading a whole file failed: it could not be opened (missing, a directory,
// no access, an empty name), or reading it failed part way. `error` is errno.
struct FileReadFailure {
    enum class Stage { Open, Read };
    Stage stage;
    int error;
};

// Reads the whole content of `path` with as few system calls as its size allows.
// Throws FileReadFailure.
std::string ReadFileContents(const std::string& path);

} // namespace kestrum
