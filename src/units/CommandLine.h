#pragma once
// Kestrum's own command line: "Kestrum [PATH]", "--help" and "--version",
// read as GNU programs read theirs (support/Arguments.h). It is read before Qt
// has seen it, so that --help, --version and a mistake are answered without a
// display; Qt's own options (-platform xcb, -style fusion, ...) are left to Qt.

#include <cstdio>
#include <string>
#include <vector>

namespace kestrum {

class TFormMain;

struct StartRequest {
    enum class Action { Run, ShowHelp, ShowVersion, UsageError } action = Action::Run;
    std::string path;  // Run: the folder or file to open, absolute; "" for none
    std::string error; // UsageError: what was wrong, in one line
};

// Reads the arguments (without the program's name). Qt's options are passed
// over wherever they stand, as Qt takes them out wherever they stand: with one
// dash or two, their value the next argument (or after "=" for -style,
// -stylesheet and -qmljsdebugger). Of the rest, --help (-h) or --version ends
// the reading; a relative PATH is taken against `currentDirectory`. Any other
// option, or more than one PATH, is a usage error.
StartRequest ParseStartArguments(const std::vector<std::string>& arguments,
                                 const std::string& currentDirectory);

std::string StartUsageText();
// The --version text: "Kestrum 1.0.0", the copyright and the licence, from
// the executable's version strings (ReadVersionInfo), as the About box shows
// them.
std::string StartVersionText();

// For anything but Run: prints the help or the version to `out`, or the
// mistake and "Try 'Kestrum --help' ..." to `err`, and returns the exit status
// (0, or 2 for a usage error).
int AnswerWithoutWindow(const StartRequest& request, std::FILE* out, std::FILE* err);

// Opens the browser at the PATH of the command line, so that a file manager's
// "Open with" shows what the user opened: a folder is browsed to; a file's
// folder is browsed to and the file chosen in the file list as a click would
// choose it, the filter first changed to an entry that lists it when the
// current one does not. A path that does not exist raises an Error; one that
// cannot be entered raises the browser's IoError.
void OpenStartPath(TFormMain& form, const std::string& path);

} // namespace kestrum
