#include "units/Program.h"

#include "widgets/Dialogs.h"

#include <QApplication>

namespace kestrum {

Program::Program() : shutdownSignals_([this] { EndOfSession(); }) {
    formMain_.SetAboutBox(&formAbout_);
    formMain_.SetEditorSettingsDialog(&formClaviaParams_);
    built_ = true;
}

Program::~Program() {
    // The windows are going; an end of the session meanwhile only ends the loops.
    built_ = false;
}

int Program::Run() {
    if (ended_)
        return 0;
    formMain_.show();
    return QApplication::exec();
}

void Program::EndOfSession() {
    ended_ = true;
    // Nobody is left to answer a box, such as an error while the settings are saved.
    SetSessionEnding();
    if (built_)
        formMain_.close();
    QCoreApplication::exit(0);
}

} // namespace kestrum
