/*
 * Reads and changes the process's current directory and opens directories, turning failures into
 * IoError where the caller cannot go on. Changing and opening go through DirectorySystem, so a
 * test's replacement sees them, while getcwd is called directly.
 */
#include "platform/CurrentDirectory.h"

#include "support/IoErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kestrum {

int DirectorySystem::ChangeDirectory(const char* path) {
    return ::chdir(path);
}

DIR* DirectorySystem::OpenDirectory(const char* path, bool throughLink) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!throughLink)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path, flags);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and closedir releases it. On failure it is still
    // ours to close, and errno is saved because close may overwrite it before the caller reads it.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return dir;
}

DirectorySystem& DirectorySystem::Real() {
    static DirectorySystem real;
    return real;
}

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return std::string(buffer.data());
        if (errno != ERANGE)
            ThrowIoError(IoOperation::EnterDirectory, errno);
        // ERANGE means the path did not fit, so the buffer doubles, 4096 to 8192 and so on, until
        // it does.
        buffer.resize(buffer.size() * 2);
    }
}

std::string CurrentDirectoryOrRoot() {
    try {
        return CurrentDirectory();
    } catch (const IoError&) {
        DirectorySystem::Current().ChangeDirectory("/");
        return "/";
    }
}

void ChangeDirectory(const std::string& path) {
    if (DirectorySystem::Current().ChangeDirectory(path.c_str()) != 0)
        ThrowIoError(IoOperation::EnterDirectory, errno);
}

EnteredDirectory::EnteredDirectory(const std::string& directory) {
    try {
        previous_ = CurrentDirectory();
    } catch (const IoError&) {
        // nothing to go back to
    }
    // If this throws, the destructor does not run, and none is needed: the directory has not
    // changed.
    ChangeDirectory(directory);
}

EnteredDirectory::~EnteredDirectory() {
    if (!kept_ && !previous_.empty())
        DirectorySystem::Current().ChangeDirectory(previous_.c_str());
}

} // namespace kestrum
