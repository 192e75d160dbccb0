#pragma once
// The program from its windows to its end. The watch on the end of the session
// comes first, so that a signal is never lost; then the main window (which
// loads the settings), the About box and the editor location dialog, hidden.
// Run shows the main window and runs the event loop. The windows go in the
// reverse order, the main window last, which saves the settings on its way out.

#include "units/FrmAbout.h"
#include "units/FrmClaPm.h"
#include "units/FrmMain.h"
#include "units/ShutdownSignals.h"

namespace kestrum {

class Program {
public:
    // Needs the application object and the program paths.
    Program();
    ~Program();

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the main window and runs the event loop until the program is told
    // to end; returns the exit code. When the session ended while the windows
    // were built, the window is never shown.
    int Run();

    TFormMain& MainWindow() { return formMain_; }

private:
    // SIGTERM, SIGHUP or SIGINT: the main window closes as the user would
    // close it, and every modal window and loop ends with the application.
    void EndOfSession();

    bool built_ = false;
    bool ended_ = false;
    ShutdownSignals shutdownSignals_;
    TFormMain formMain_;
    TFormAbout formAbout_;
    TFormClaviaParams formClaviaParams_;
};

} // namespace kestrum
