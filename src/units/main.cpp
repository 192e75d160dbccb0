// Kestrum: start-up and shut-down. The program paths and the version strings
// come first, before any window; --help, --version and a mistake on the command
// line are answered then, without a display. Then the windows (Program): the main window, which
// loads the settings, opens at the PATH of the command line, if any; then the event loop. The
// windows go in the reverse order, the main window last, which saves the settings on its way out.

#include "platform/CurrentDirectory.h"
#include "platform/FileSystem.h"
#include "units/CommandLine.h"
#include "units/DesktopIdentity.h"
#include "units/FrmAbout.h"
#include "units/Globals.h"
#include "units/Program.h"
#include "widgets/ErrorReport.h"

#include <QApplication>
#include <cstdio>

namespace {

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace

int main(int argc, char** argv) {
    using namespace kestrum;
    IgnoreFileSizeSignal();
    try {
        InitProgramPaths();
    } catch (const std::exception& error) {
        // Without its own path the program knows no settings file; there is no
        // window yet to say so in.
        std::fprintf(stderr, "Kestrum: cannot find the program's own file: %s\n", error.what());
        return 1;
    }
    SetErrorTitle(ProgramTitle());
    ReadVersionInfo();
    // The browser changes the current directory: a relative PATH is taken now.
    const std::string startDirectory = CurrentDirectoryOrRoot();
    // Read before Qt, which needs a display, and which leaves Qt's options to it.
    const StartRequest request = ParseStartArguments(ArgumentsOf(argc, argv), startDirectory);
    if (request.action != StartRequest::Action::Run)
        return AnswerWithoutWindow(request, stdout, stderr);

    QApplication application(argc, argv);
    IdentifyToDesktop();

    Program program;
    if (!request.path.empty())
        GuardEvent([&] { OpenStartPath(program.MainWindow(), request.path); });
    return program.Run();
}
