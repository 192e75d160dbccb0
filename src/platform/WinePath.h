#pragma once
// Running the Nord Modular editor, a Windows program, through Wine: which files
// count as Windows programs, and how a path here is written for a program
// running under Wine, through the drive letters of its Wine prefix.

#include <string>
#include <vector>

namespace kestrum {

// True when `path` ends in ".exe", in any letter case.
bool HasWindowsProgramSuffix(const std::string& path);

// The path made absolute against `currentDirectory`, with empty and "."
// segments dropped and each ".." taking away the segment before it, as Windows
// reads a path. No link is looked at. "/" stays "/".
std::string NormalisedAbsolutePath(const std::string& path, const std::string& currentDirectory);

// A drive letter of a Wine prefix and the folder it stands for.
struct WineDrive {
    char letter = 'Z';  // 'A' to 'Z'
    std::string target; // an absolute, normalised folder
    bool operator==(const WineDrive&) const = default;
};

// What a fresh prefix has before Wine creates its folder: Z: is the root.
std::vector<WineDrive> DefaultWineDrives();

// The path as a Windows program under Wine sees it. The path is first made
// absolute and normalised (NormalisedAbsolutePath); then the drive whose
// folder is the longest leading part of it names it, the lowest letter among
// equals: with Z: on "/", "/home/u/a b.pch" becomes "Z:\home\u\a b.pch". A
// path on no drive gets Wine's own form for such paths, "\\?\unix\home\u\a
// b.pch". An empty path stays empty.
std::string WineDosPath(const std::string& path, const std::string& currentDirectory,
                        const std::vector<WineDrive>& drives);

} // namespace kestrum
