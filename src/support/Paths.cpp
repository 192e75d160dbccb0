/*
 * Plain string work on slashes: repeated slashes and dot parts are kept as they stand.
 */
#include "support/Paths.h"

namespace kestrum {

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

std::string LastPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // Cutting before a slash at index 0 would leave an empty folder; "/a/b" is cut at 2 and gives
    // "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace kestrum
