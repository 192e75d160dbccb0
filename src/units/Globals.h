#pragma once
// The program's paths, worked out once at start-up before any window exists.

#include <string>

namespace kestrum {

// Takes the running executable's path and derives the settings file's path and
// the program title from it.
void InitProgramPaths();
// The same from a given executable path, so that tests can put the settings
// file wherever they like.
void InitProgramPaths(const std::string& executablePath);

// The settings file: Kestrum.INI beside the executable.
std::string GetIniFileName();
// The title of the error boxes: "Kestrum" for an executable named Kestrum.
std::string ProgramTitle();

} // namespace kestrum
