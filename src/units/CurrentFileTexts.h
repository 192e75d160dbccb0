#pragma once
// What the main window shows of its current file, and how it names a failure
// on a file: the rules apart from the controls that show them.

#include <string>

namespace kestrum {

// The caption: the title, then " | " and the current file when there is one.
std::string CaptionOf(const std::string& title, const std::string& currentFile);

// The version box's text for the current file with `chosen` files chosen in
// the list: the version the file holds on disk now; empty for no file, a
// file that is not there or not a regular file, a patch list, or several
// chosen files, so that it never shows the version of another file.
std::string VersionBoxText(const std::string& currentFile, int chosen);

// The error box's text for a failure on the file at `path`: the message as
// raised (its first words are kept), with the file named where the message
// does not name it, and the system's reason behind it
// ("Cannot create file /p/Moctave.pch: Permission denied").
std::string FailureOnFile(const std::string& message, const std::string& reason,
                          const std::string& path);

// A patch list that could not be written: "Cannot create the list NAME in
// FOLDER: REASON".
std::string ListFailure(const std::string& listPath, const std::string& reason);

// The folder itself when it is there, else the nearest of its parents that
// is ("/" at the last).
std::string NearestExistingFolder(const std::string& folder);

} // namespace kestrum
