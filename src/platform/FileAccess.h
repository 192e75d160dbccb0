#pragma once
// What the program asks of a place in the file system before it uses it:
// whether a file could be written there, whether a folder is there, where a
// path leads without its links, and making the folders on a path.

#include <string>

namespace kestrum {

// Whether `path` could be replaced by a new file now: its folder can be
// written, and the file is either missing or a regular file that may be
// written. A yes is no promise (a full disk, say, shows only when writing).
bool CanReplaceFile(const std::string& path);

// Whether `path` names a folder (following links).
bool IsFolder(const std::string& path);

// What is at `path`, following links: `error` is the errno of looking when
// nothing can be found there.
struct PlaceStatus {
    int error = 0;
    bool folder = false;
};
PlaceStatus StatPlace(const std::string& path);

// The absolute path of `path` without links, "." or ".."; empty when it
// cannot be resolved (it does not exist, say).
std::string RealPath(const std::string& path);

// Makes `folder` and every missing folder above it, each readable and
// writable by the user alone. Returns whether the folder exists afterwards.
bool MakeFolders(const std::string& folder);

} // namespace kestrum
