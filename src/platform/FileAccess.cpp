/*
 * Looks at paths with stat, access and realpath, and makes missing folders from the top down; an
 * answer holds only for the moment of the call.
 */
#include "platform/FileAccess.h"

#include "support/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

bool IsFolder(const std::string& path) {
    return StatPlace(path).folder;
}

PlaceStatus StatPlace(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {errno, false};
    return {0, S_ISDIR(info.st_mode)};
}

std::string RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string result = resolved;
    std::free(resolved);
    return result;
}

bool CanReplaceFile(const std::string& path) {
    // A new file goes in beside the old one and then takes its place.
    if (::access(FolderOf(path).c_str(), W_OK | X_OK) != 0)
        return false;
    struct stat info {};
    // A missing file counts as replaceable, since the folder check has passed; other errors of
    // stat mean no.
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

bool MakeFolders(const std::string& folder) {
    if (folder.empty() || IsFolder(folder))
        return !folder.empty();
    const std::string parent = FolderOf(folder);
    // With only /a present, /a/b/c first makes /a/b. A folder that is its own parent ends the
    // recursion.
    if (parent != folder && !MakeFolders(parent))
        return false;
    if (::mkdir(folder.c_str(), 0700) == 0)
        return true;
    // Another process may have made the folder since the check above, so EEXIST is not yet a
    // failure.
    if (errno != EEXIST)
        return false;
    if (IsFolder(folder))
        return true;
    errno = ENOTDIR; // a file is where the folder should be
    return false;
}

} // namespace kestrum
