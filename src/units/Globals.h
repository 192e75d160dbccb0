#pragma once
// The program's paths, worked out once at start-up before any window exists,
// and where its settings are kept.
//
// The settings live in Kestrum.INI beside the executable when they can be
// written there: a portable copy, or a copy in a folder of the user's own.
// Installed where its folder cannot be written (a system folder, a package,
// an AppImage), the program keeps them in the user's own file,
// $XDG_CONFIG_HOME/kestrum/Kestrum.INI (~/.config/kestrum/ by default).

#include "support/IniText.h"

#include <functional>
#include <string>

namespace kestrum {

// Takes the running executable's path and derives the settings file's path and
// the program title from it.
void InitProgramPaths();
// The same from a given executable path, so that tests can put the settings
// file wherever they like.
void InitProgramPaths(const std::string& executablePath);

// The settings file beside the executable: Kestrum.INI.
std::string GetIniFileName();
// The user's own settings file, $XDG_CONFIG_HOME/kestrum/Kestrum.INI; empty
// when the user has no home folder.
std::string UserIniFileName();
// The title of the error boxes: "Kestrum" for an executable named Kestrum.
std::string ProgramTitle();

// The file the settings are read from at start: the one beside the executable
// when it exists and can be written; else the user's own file when it exists
// (the settings were last saved there); else the one beside the executable,
// which may hold settings that came with the program, or not exist at all.
std::string SettingsFileToRead();
// The text of that file; no keys when it cannot be read.
IniText ReadSettingsText();

// Writes the settings where they can be kept: beside the executable when that
// file can be written (but never a new file in a system folder such as
// /usr/bin), else in the user's own file, whose folder is made when
// missing. `write` makes its changes on the file's present text, which then
// replaces the file in one step. Which of the two files is said nowhere. When
// neither can be written the error of the first one tried passes on.
void WriteSettings(const std::function<void(IniText&)>& write);

} // namespace kestrum
