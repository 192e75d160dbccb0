#pragma once
// Running the Nord Modular editor, a Windows program, through Wine: which files
// count as Windows programs, and how a path here is written for a program
// running under Wine.

#include <string>

namespace kestrum {

// True when `path` ends in ".exe", in any letter case.
bool HasWindowsProgramSuffix(const std::string& path);

// The path as a Windows program under Wine sees it: Wine's drive Z: is the root
// of this file system, so "/home/u/a b.pch" becomes "Z:\home\u\a b.pch". A
// relative path is first taken against `currentDirectory`; "." segments and
// repeated separators are dropped, ".." is kept for Windows to resolve. An empty
// path stays empty.
std::string WineDosPath(const std::string& path, const std::string& currentDirectory);

} // namespace kestrum
