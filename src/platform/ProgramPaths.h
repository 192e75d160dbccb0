#pragma once
// Where the program lives, and the names derived from it.

#include <string>

namespace kestrum {

// The settings file's path for an executable path: the directory part up to the
// last "/", the file name cut before its first "." and the upper-case ".INI".
std::string IniPathForExecutable(const std::string& executablePath);
// The program title for an executable path: the file name without directory, cut
// before its first ".", every character after the first in lower case.
std::string ProgramTitleForExecutable(const std::string& executablePath);

// The running executable's full path, from /proc/self/exe.
std::string CurrentExecutablePath();

} // namespace kestrum
