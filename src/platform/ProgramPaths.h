#pragma once
// Where the program lives, the names derived from it, and where its user's
// settings go.

#include <string>

namespace kestrum {

// The settings file's path for an executable path: the directory part up to the
// last "/", the file name cut before its first "." and the upper-case ".INI".
std::string IniPathForExecutable(const std::string& executablePath);
// The program title for an executable path: the file name without directory, cut
// before its first ".", every character after the first in lower case.
std::string ProgramTitleForExecutable(const std::string& executablePath);

// True for a folder that belongs to the system's packages (/usr, /bin, /sbin
// and below): the package manager owns every file there, so the program must
// never leave a file of its own in one, even when run by root.
bool IsSystemProgramFolder(const std::string& folder);

// The running executable's full path, from /proc/self/exe.
std::string CurrentExecutablePath();

// The user's home folder: $HOME when it holds an absolute path, else the one
// the user database gives; empty when there is none.
std::string HomeFolder();

// The user's folder of settings files: $XDG_CONFIG_HOME when it holds an
// absolute path, else the folder ".config" in the home folder ($HOME, or the
// user database's home when HOME is empty). Empty when the user has no home.
std::string UserConfigFolder();

// The user's folder of caches, files that may be deleted at any time:
// $XDG_CACHE_HOME when it holds an absolute path, else ".cache" in the home
// folder. Empty when the user has no home.
std::string UserCacheFolder();

// The user's own settings file: "kestrum/Kestrum.INI" in UserConfigFolder();
// empty when the user has no home.
std::string UserSettingsFile();

// The settings file the programs read: `beside` (the window's, beside its
// executable) when it is a regular file that may be replaced (settings that
// came with a copy), else the user's own when there is one, else `beside`.
std::string SettingsFileToRead(const std::string& beside);

// The user's folder of state kept between runs (what may be undone, what an
// interrupted rewrite left): $XDG_STATE_HOME when it holds an absolute path,
// else ".local/state" in the home folder.
std::string UserStateFolder();

} // namespace kestrum
