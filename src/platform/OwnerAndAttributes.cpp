// Giving the new file of a replacement what makes the old file what it is: its
// owner and group, its mode, its extended attributes and ACL. Where any of it
// cannot be given the replacement rewrites the old file in place instead.

#include "platform/ReplaceSteps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kestrum::replace_steps {

using Stage = FileReplaceFailure::Stage;

namespace {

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
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// In a sticky folder (as /tmp) only the owner of a file or of the folder may
// rename over it. `user` is the owner of the files we create.
bool StickyFolderForbidsRename(const Target& target, uid_t user) {
    if (user == 0 || user == target.status.st_uid)
        return false;
    struct stat folder {};
    if (::stat(FolderOf(target.path).c_str(), &folder) != 0)
        return false; // the creation of the new file will tell
    return (folder.st_mode & S_ISVTX) != 0 && user != folder.st_uid;
}

// The calls on extended attributes, by path (the old file, links resolved) or
// by descriptor (the new file).
struct Attributes {
    std::function<ssize_t(char*, std::size_t)> list;
    std::function<ssize_t(const char*, void*, std::size_t)> get;
};

Attributes AttributesOf(const std::string& path) {
    return {
        [&path](char* list, std::size_t size) { return ::llistxattr(path.c_str(), list, size); },
        [&path](const char* name, void* value, std::size_t size) {
            return ::lgetxattr(path.c_str(), name, value, size);
        }};
}

Attributes AttributesOf(int fd) {
    return {[fd](char* list, std::size_t size) { return ::flistxattr(fd, list, size); },
            [fd](const char* name, void* value, std::size_t size) {
                return ::fgetxattr(fd, name, value, size);
            }};
}

// Reads what `call(buffer, size)` gives, trying a small buffer first (most
// files have no attributes at all) and asking for the size only when it is
// too small. False when the call fails.
template <class Call> bool ReadSized(Call&& call, std::string& result) {
    result.resize(256);
    for (;;) {
        const ssize_t got = call(result.data(), result.size());
        if (got >= 0) {
            result.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
        const ssize_t size = call(nullptr, 0);
        if (size < 0)
            return false;
        result.resize(static_cast<std::size_t>(size) + 1);
    }
}

// The names of a file's extended attributes; none where the file system keeps
// none. False when they cannot be listed.
bool AttributeNames(const Attributes& file, std::vector<std::string>& names) {
    names.clear();
    std::string list;
    if (!ReadSized(file.list, list))
        return errno == ENOTSUP || errno == ENOSYS;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return true;
}

// Gives the new file `to` exactly the extended attributes of the old file; the
// ACL is one of them. An attribute the new file got from its folder (a default
// ACL) and the old file has not is taken away.
bool CopyExtendedAttributes(const std::string& from, int to) {
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (!AttributeNames(AttributesOf(from), wanted) || !AttributeNames(AttributesOf(to), present))
        return false;
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    const Attributes old = AttributesOf(from);
    std::string value;
    for (const std::string& name : wanted) {
        const auto get = [&](char* buffer, std::size_t size) {
            return old.get(name.c_str(), buffer, size);
        };
        if (!ReadSized(get, value) ||
            ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

} // namespace

// Owner and group first (a change of owner clears the set-ID bits), then the
// mode, then the extended attributes.
bool TakeOverIdentity(int fd, const Target& target) {
    if (!target.exists) {
        // A file system that holds no permission bits refuses the change; the
        // content matters more than bits it could not keep anyway.
        if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0 && errno != EPERM && errno != EOPNOTSUPP)
            Fail(Stage::Create, errno);
        return true;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0 || StickyFolderForbidsRename(target, now.st_uid))
        return false;
    if ((now.st_uid != target.status.st_uid || now.st_gid != target.status.st_gid) &&
        ::fchown(fd, target.status.st_uid, target.status.st_gid) != 0)
        return false;
    const mode_t mode = target.status.st_mode & 07777;
    if (::fchmod(fd, mode) != 0)
        return false;
    // The set-group-ID bit is dropped without an error when we are not in the group.
    if ((mode & S_ISGID) != 0 && (::fstat(fd, &now) != 0 || (now.st_mode & 07777) != mode))
        return false;
    return CopyExtendedAttributes(target.path, fd);
}

} // namespace kestrum::replace_steps
