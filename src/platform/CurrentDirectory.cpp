#include "platform/CurrentDirectory.h"

#include "support/IoErrors.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace kestrum {

namespace {
DirectorySystem& RealDirectorySystem() {
    static DirectorySystem real;
    return real;
}
DirectorySystem* installedSystem = nullptr;
} // namespace

int DirectorySystem::ChangeDirectory(const char* path) {
    return ::chdir(path);
}

DIR* DirectorySystem::OpenDirectory(const char* path) {
    return ::opendir(path);
}

DirectorySystem& DirectorySystem::Current() {
    return installedSystem ? *installedSystem : RealDirectorySystem();
}

DirectorySystem* DirectorySystem::Install(DirectorySystem* system) {
    DirectorySystem* previous = installedSystem;
    installedSystem = system;
    return previous;
}

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return std::string(buffer.data());
        if (errno != ERANGE)
            ThrowIoError(IoOperation::EnterDirectory, errno);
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
    ChangeDirectory(directory);
}

EnteredDirectory::~EnteredDirectory() {
    if (!kept_ && !previous_.empty())
        DirectorySystem::Current().ChangeDirectory(previous_.c_str());
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

} // namespace kestrum
