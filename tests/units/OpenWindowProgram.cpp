// The real program (Program, as main() runs it) with one of its modal windows
// opened the way a user opens it, by keys: the stand-in that the end-of-session
// test starts as a child and ends with a signal while the window is open.
//
//   units_open_window_program EXECUTABLE WINDOW
//
// EXECUTABLE is where the program "lives" (its settings file is beside it, as
// for the real program); WINDOW is one of: about, options, browse, save-list,
// error, none. Once the window is open (a modal window is active) the program
// writes "open: " and the window's title on a line of its own. With
// "convert-all" it clicks "Convert all patches" instead and writes
// "open: running" once the run beside the window has shown its first file.

#include "units/Globals.h"
#include "units/Program.h"
#include "widgets/ErrorReport.h"
#include "widgets/FileListBox.h"
#include "widgets/ProgressStrip.h"
#include "widgets/SpeedButton.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <string>

namespace {

using namespace kestrum;

// Alt+letter on the widget that has the focus in the active window, as the
// keyboard sends it.
void PressAlt(QWidget& window, Qt::Key letter) {
    QWidget* focus = window.focusWidget();
    QTest::keyClick(focus ? focus : &window, letter, Qt::AltModifier);
}

// Reports the first modal window of each kind that opens, and opens the
// location dialog's file dialog once that dialog is up ("browse").
class Watcher : public QObject {
public:
    explicit Watcher(std::string window) : window_(std::move(window)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }

    // The main window, once it is built.
    void Watch(TFormMain& form) { form_ = &form; }

private:
    void Look() {
        if (window_ == "convert-all") {
            if (form_ != nullptr && !reportedRun_ && form_->ConvertingAll() &&
                form_->ConvertAllProgress->Done() > 0) {
                reportedRun_ = true;
                std::printf("open: running\n");
                std::fflush(stdout);
            }
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == reported_)
            return;
        if (window_ == "browse" && !browsing_ &&
            modal->windowTitle() == QStringLiteral("Modular editor settings")) {
            browsing_ = true;
            // The key runs the file dialog inside it; the timer goes on meanwhile.
            QTimer::singleShot(0, modal, [modal] { PressAlt(*modal, Qt::Key_B); });
            return;
        }
        reported_ = modal;
        std::printf("open: %s\n", modal->windowTitle().toUtf8().constData());
        std::fflush(stdout);
    }

    std::string window_;
    TFormMain* form_ = nullptr;
    bool reportedRun_ = false;
    QTimer timer_;
    QWidget* reported_ = nullptr;
    bool browsing_ = false;
};

Qt::Key KeyFor(const std::string& window) {
    if (window == "about")
        return Qt::Key_A;
    if (window == "options" || window == "browse")
        return Qt::Key_O;
    if (window == "save-list")
        return Qt::Key_L;
    if (window == "error")
        return Qt::Key_C; // "Convert patch to 210" of "*.pch", which is no file
    return Qt::Key_unknown;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EXECUTABLE WINDOW\n", argv[0]);
        return 2;
    }
    const std::string window = argv[2];
    kestrum::InitProgramPaths(argv[1]);
    kestrum::SetErrorTitle(kestrum::ProgramTitle());
    QApplication application(argc, argv);
    Watcher watcher(window);
    kestrum::Program program;
    watcher.Watch(program.MainWindow());
    const Qt::Key key = KeyFor(window);
    if (window == "convert-all") {
        QTimer::singleShot(0, &program.MainWindow(), [&program] {
            kestrum::SpeedButton* button = program.MainWindow().SpeedButtonConvertAll210;
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        });
    }
    if (key != Qt::Key_unknown) {
        QTimer::singleShot(0, &program.MainWindow(), [&program, key] {
            program.MainWindow().FileListBox->setFocus();
            PressAlt(program.MainWindow(), key);
        });
    }
    return program.Run();
}
