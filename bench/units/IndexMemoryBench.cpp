// The memory of the main window with its find pane open over the archive
// index against the same window without it. Each measure is a process of its
// own, so that the two can alternate:
//
//   units_index_memory_bench without FOLDER
//       the window (offscreen) browsing FOLDER, a patch of it chosen
//   units_index_memory_bench with FOLDER
//       the same, then Ctrl+F: the pane opens, the index (in
//       $XDG_CACHE_HOME/kestrum) is brought up to date beside the window,
//       words are typed into the field one key at a time (each shows the
//       patches found), Enter browses to the first found, and the details
//       name the other files of its sound
//
// Prints the resident memory in KB. window-index-memory.sh runs it on a
// generated archive, alternating the two. Goal: "with" at most 1.2 times
// "without".

#include "units/FindPane.h"
#include "units/FrmMain.h"
#include "units/Globals.h"
#include "widgets/FileListBox.h"
#include "widgets/PatchDetailsView.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The resident memory of this process, in KB.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

void LetTheWindowSettle(kestrum::TFormMain& form) {
    if (!QTest::qWaitFor([&] { return !form.DetailsView->Reading(); }, 30000))
        std::fprintf(stderr, "the details were still reading\n");
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

void ChooseFirstPatch(kestrum::TFormMain& form) {
    form.FileListBox->setFocus();
    QTest::keyClick(form.FileListBox, Qt::Key_Home);
    LetTheWindowSettle(form);
}

std::size_t FindAsAUserDoes(kestrum::TFormMain& form) {
    kestrum::FindPane& pane = *form.FindPanel;
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    if (!QTest::qWaitFor([&] { return !pane.Indexing(); }, 600000))
        std::fprintf(stderr, "the indexing had not ended\n");
    std::size_t found = 0;
    for (const char* typed :
         {"warm bass", "module:osc", "pluck voices:>2", "path:folder0", "lead"}) {
        pane.Field->clear();
        QTest::keyClicks(pane.Field, typed);
        found += static_cast<std::size_t>(pane.Results->topLevelItemCount());
        QCoreApplication::processEvents();
    }
    QTest::keyClick(pane.Field, Qt::Key_Return);
    LetTheWindowSettle(form);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "with" && mode != "without") {
        std::fprintf(stderr, "usage: %s with|without FOLDER\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kestrum-memory-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    kestrum::InitProgramPaths((home / "Kestrum").string());
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    long resident = 0;
    std::size_t found = 0;
    {
        kestrum::TFormMain form;
        form.show();
        ChooseFirstPatch(form);
        if (mode == "with")
            found = FindAsAUserDoes(form);
        resident = ResidentKilobytes();
        if (mode == "with") {
            std::fprintf(stderr, "%zu rows shown, %zu other paths of the sound\n", found,
                         form.DetailsView->Details().sameSoundAs.size());
        }
    }
    std::filesystem::remove_all(home);
    std::printf("%ld\n", resident);
    return 0;
}
