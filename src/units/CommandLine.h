#pragma once
// Kestrum's own command line: "Kestrum [PATH]", "--help" and "--version".
// QApplication takes Qt's options (-platform, -style, ...) out of the command
// line first; --help and --version are answered before that, without a display.

#include <cstdio>
#include <string>
#include <vector>

namespace kestrum {

class TFormMain;

struct StartRequest {
    enum class Action { Run, ShowHelp, ShowVersion, UsageError } action = Action::Run;
    std::string path;  // Run: the folder or file to open, absolute; "" for none
    std::string error; // UsageError: what was wrong
};

// Reads the arguments (without the program's name). --help (-h) and --version
// anywhere before "--" win over anything else on the line, so that they can be
// answered before Qt has taken its options out. A relative PATH is taken
// against `currentDirectory`. Any other option, or more than one PATH, is a
// usage error.
StartRequest ParseStartArguments(const std::vector<std::string>& arguments,
                                 const std::string& currentDirectory);

std::string StartUsageText();
// "Kestrum 1.0.0": the product name and version of the executable's version
// strings (ReadVersionInfo), as the About box shows them.
std::string StartVersionText();

// For anything but Run: prints the help or the version to `out`, or the
// mistake and the help to `err`, and returns the exit status (0, or 2 for a
// usage error).
int AnswerWithoutWindow(const StartRequest& request, std::FILE* out, std::FILE* err);

// Opens the browser at the PATH of the command line, so that a file manager's
// "Open with" shows what the user opened: a folder is browsed to; a file's
// folder is browsed to and the file chosen in the file list as a click would
// choose it, the filter first changed to an entry that lists it when the
// current one does not. A path that does not exist raises an Error; one that
// cannot be entered raises the browser's IoError.
void OpenStartPath(TFormMain& form, const std::string& path);

} // namespace kestrum
