/*
 * Turns a path on this system into the one a program under Wine uses, working on the text alone
 * without touching the disk. WineDosPath has NormalisedAbsolutePath rebuild the path from the
 * pieces that Segments cuts, then tries each drive with RestBelow and keeps the best match and its
 * remainder. The drive targets must already be absolute and normalised, because they are compared
 * byte for byte.
 */
#include "platform/WinePath.h"

#include "support/AsciiText.h"

#include <cstddef>

namespace kestrum {

namespace {

// Works as a stack: "/a/./b/../c//" pushes a and b, pops b at "..", and ends as a, c. A ".." with
// nothing left to pop is dropped, so a path cannot climb above the root.
std::vector<std::string> Segments(const std::string& absolutePath) {
    std::vector<std::string> segments;
    std::size_t pos = 0;
    while (pos <= absolutePath.size()) {
        std::size_t end = absolutePath.find('/', pos);
        if (end == std::string::npos)
            end = absolutePath.size();
        std::string segment = absolutePath.substr(pos, end - pos);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(std::move(segment));
        }
        pos = end + 1;
    }
    return segments;
}

// Where `path` lies under `folder` (both normalised): the rest of the path
// after the folder, "" for the folder itself; false when it is not below it.
bool RestBelow(const std::string& path, const std::string& folder, std::string& rest) {
    // The root is the one normalised folder that ends in a slash, so the separator test further
    // down would look one character too far: in "/home" it would find "h".
    if (folder == "/") {
        rest = path.substr(1);
        return true;
    }
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    if (path.size() == folder.size()) {
        rest.clear();
        return true;
    }
    // Without this test "/home/user2" would count as lying below "/home/user".
    if (path[folder.size()] != '/')
        return false;
    rest = path.substr(folder.size() + 1);
    return true;
}

std::string WithBackslashes(std::string text) {
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

} // namespace

bool HasWindowsProgramSuffix(const std::string& path) {
    return EndsWithIgnoringAsciiCase(path, ".exe");
}

std::string NormalisedAbsolutePath(const std::string& path, const std::string& currentDirectory) {
    const std::string absolute =
        !path.empty() && path.front() == '/' ? path : currentDirectory + "/" + path;
    std::string normalised;
    for (const std::string& segment : Segments(absolute))
        normalised += "/" + segment;
    return normalised.empty() ? "/" : normalised;
}

std::vector<WineDrive> DefaultWineDrives() {
    return {{'Z', "/"}};
}

std::string WineDosPath(const std::string& path, const std::string& currentDirectory,
                        const std::vector<WineDrive>& drives) {
    if (path.empty())
        return path;
    const std::string absolute = NormalisedAbsolutePath(path, currentDirectory);
    const WineDrive* best = nullptr;
    std::string bestRest;
    for (const WineDrive& drive : drives) {
        std::string rest;
        if (!RestBelow(absolute, drive.target, rest))
            continue;
        // Two targets of equal length that both lead the same path are the same folder, so only
        // then does the letter decide; the result does not depend on the order of the list.
        const bool longer = best == nullptr || drive.target.size() > best->target.size();
        const bool equalButLower = best != nullptr && drive.target.size() == best->target.size() &&
                                   drive.letter < best->letter;
        if (longer || equalButLower) {
            best = &drive;
            bestRest = std::move(rest);
        }
    }
    if (best == nullptr)
        return "\\\\?\\unix" + WithBackslashes(absolute);
    // An empty remainder still leaves the backslash, so a drive's own folder comes out as "Z:\",
    // its root.
    return std::string(1, best->letter) + ":\\" + WithBackslashes(bestRest);
}

} // namespace kestrum
