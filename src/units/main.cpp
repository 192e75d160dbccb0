// Kestrum: start-up and shut-down. The program paths and the version strings
// come first, before any window; then the main window (which loads the
// settings), the About box and the editor location dialog, hidden; then the
// event loop. Leaving main destroys the windows in the reverse order, the main
// window last, which saves the settings on its way out.

#include "units/FrmAbout.h"
#include "units/FrmClaPm.h"
#include "units/FrmMain.h"
#include "units/Globals.h"
#include "units/ShutdownSignals.h"
#include "widgets/ErrorReport.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace kestrum;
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

    // Qt takes its own options from the command line; the program has none.
    QApplication application(argc, argv);
    TFormMain formMain;
    TFormAbout formAbout;
    TFormClaviaParams formClaviaParams;
    formMain.SetAboutBox(&formAbout);
    formMain.SetEditorSettingsDialog(&formClaviaParams);

    // The end of the session closes the window as the user would, so that the
    // settings are saved; any dialog open at that moment is left as cancelled.
    ShutdownSignals shutdownSignals([&formMain] {
        formMain.close();
        QCoreApplication::exit(0);
    });

    formMain.show();
    return QApplication::exec();
}
