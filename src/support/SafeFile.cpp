#include "support/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

namespace {

FileSystem& RealFileSystem() {
    static FileSystem real;
    return real;
}

FileSystem* installedFileSystem = nullptr;

// Closes a descriptor on every way out; Release() hands it over.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

[[noreturn]] void Fail(FileReplaceFailure::Stage stage, int error) {
    throw FileReplaceFailure{stage, error};
}

std::string DirectoryPart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the file that is really replaced, so that
// the link itself survives. A dangling link resolves to the path it points at,
// which is then created.
std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 256), '\0');
        for (;;) {
            ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
            if (length < 0)
                Fail(FileReplaceFailure::Stage::CheckTarget, errno);
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        current = target.starts_with('/') ? target : DirectoryPart(current) + target;
    }
    Fail(FileReplaceFailure::Stage::CheckTarget, ELOOP);
}

mode_t CurrentUmask() {
    // Read without changing it where the kernel tells; the swap is the fallback.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(status);
                return static_cast<mode_t>(mask);
            }
        }
        std::fclose(status);
    }
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

struct TargetInfo {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// Makes sure an existing target may be written (without touching its content)
// and learns what the replacement must keep of it.
TargetInfo InspectTarget(const std::string& target) {
    TargetInfo result;
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return result;
        Fail(FileReplaceFailure::Stage::Create, errno);
    }
    if (S_ISDIR(info.st_mode))
        Fail(FileReplaceFailure::Stage::CheckTarget, EISDIR);
    if (!S_ISREG(info.st_mode))
        Fail(FileReplaceFailure::Stage::CheckTarget, EINVAL);
    FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (probe.Get() < 0)
        Fail(FileReplaceFailure::Stage::CheckTarget, errno);
    if (::fstat(probe.Get(), &info) != 0)
        Fail(FileReplaceFailure::Stage::CheckTarget, errno);
    result.exists = true;
    result.mode = info.st_mode & 07777;
    result.owner = info.st_uid;
    result.group = info.st_gid;
    return result;
}

// A hidden name beside the target; the stem is shortened so that the whole name
// stays within the file system's limit of 255 bytes.
std::string TemporaryTemplate(const std::string& target) {
    std::string stem = NamePart(target);
    if (stem.size() > 200)
        stem.resize(200);
    return DirectoryPart(target) + "." + stem + ".kst-XXXXXX";
}

void WriteAll(int fd, std::string_view content) {
    FileSystem& fs = FileSystem::Current();
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        long written = fs.Write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            Fail(FileReplaceFailure::Stage::Write, errno);
        if (written == 0)
            Fail(FileReplaceFailure::Stage::Write, ENOSPC);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Gives the new file the permission bits (and, where allowed, the owner) of the
// file it replaces. A file system that holds no permission bits at all refuses
// the change; the content matters more than bits it could not keep anyway.
void ApplyAttributes(int fd, const TargetInfo& target) {
    mode_t mode = target.exists ? target.mode : (0666 & ~CurrentUmask());
    if (target.exists) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && (info.st_uid != target.owner || info.st_gid != target.group))
            (void)!::fchown(fd, target.owner, target.group);
    }
    if (::fchmod(fd, mode) != 0 && errno != EPERM && errno != EOPNOTSUPP)
        Fail(FileReplaceFailure::Stage::Commit, errno);
}

// Removes the temporary file unless the replacement went through.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!committed_)
            ::unlink(path_.c_str());
    }
    const std::string& Path() const { return path_; }
    void Committed() { committed_ = true; }

private:
    std::string path_;
    bool committed_ = false;
};

} // namespace

long FileSystem::Write(int fd, const char* data, unsigned long size) {
    return static_cast<long>(::write(fd, data, size));
}

int FileSystem::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}

FileSystem& FileSystem::Current() {
    return installedFileSystem ? *installedFileSystem : RealFileSystem();
}

FileSystem* FileSystem::Install(FileSystem* fs) {
    FileSystem* previous = &Current();
    installedFileSystem = fs;
    return previous;
}

void ReplaceFileContents(const std::string& path, std::string_view content) {
    if (path.empty())
        Fail(FileReplaceFailure::Stage::Create, ENOENT);
    const std::string target = ResolveLinks(path);
    const TargetInfo info = InspectTarget(target);

    std::string name = TemporaryTemplate(target);
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        Fail(FileReplaceFailure::Stage::Create, errno);
    TemporaryFile temporary(name);

    WriteAll(fd.Get(), content);
    ApplyAttributes(fd.Get(), info);
    if (::close(fd.Release()) != 0)
        Fail(FileReplaceFailure::Stage::Commit, errno);
    if (FileSystem::Current().Rename(temporary.Path().c_str(), target.c_str()) != 0)
        Fail(FileReplaceFailure::Stage::Commit, errno);
    temporary.Committed();
}

std::string ReadFileContents(const std::string& path) {
    if (path.empty())
        throw FileReadFailure{FileReadFailure::Stage::Open, ENOENT};
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0)
        throw FileReadFailure{FileReadFailure::Stage::Open, errno};
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        throw FileReadFailure{FileReadFailure::Stage::Open, errno};
    if (S_ISDIR(info.st_mode))
        throw FileReadFailure{FileReadFailure::Stage::Open, EISDIR};

    // The size is a hint: the file may grow or shrink while it is read, and
    // some files (in /proc, pipes) report none.
    std::string content;
    std::size_t used = 0;
    content.resize(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096);
    for (;;) {
        if (used == content.size())
            content.resize(content.size() * 2);
        ssize_t got = ::read(fd.Get(), content.data() + used, content.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileReadFailure{FileReadFailure::Stage::Read, errno};
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    content.resize(used);
    return content;
}

} // namespace kestrum
