// The memory of the main window with the archive index open against without
// it: the window (offscreen) browsing a folder of the archive, then the same
// window with the index opened on its thread and searched as a find pane
// searches it (the first 1,000 found for words typed one letter at a time,
// and the other paths of a patch's sound). Goal: at most 1.2 times.
//
//   units_index_memory_bench INDEX_FILE FOLDER
//
// archive-index.sh runs it on the archive it generates and indexes.

#include "platform/ArchiveIndex.h"
#include "units/FrmMain.h"
#include "units/Globals.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

void LetTheWindowSettle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INDEX_FILE FOLDER\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "kestrum-memory";
    std::filesystem::create_directories(home);
    kestrum::InitProgramPaths((home / "Kestrum").string());
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));

    kestrum::TFormMain form;
    form.show();
    LetTheWindowSettle();
    const long without = ResidentKilobytes();

    std::size_t found = 0;
    {
        kestrum::ArchiveIndex index(argv[1]);
        std::vector<kestrum::IndexedPatch> shown;
        for (const char* typed : {"w", "wa", "war", "warm", "warm b", "warm ba", "warm bass",
                                  "module:osc", "pluck voices:>2", "path:folder0"}) {
            shown = index.Find(kestrum::ParsePatchQuery(std::string_view(typed)), 1000);
            found += shown.size();
            LetTheWindowSettle();
        }
        if (!shown.empty())
            found += index.SameSoundAs(shown.front().path).size();
        const long with = ResidentKilobytes();
        std::printf("window without the index: %ld KB, with it open and searched: %ld KB, "
                    "ratio %.3f (goal: at most 1.2; %zu patches found)\n",
                    without, with, static_cast<double>(with) / static_cast<double>(without), found);
    }
    std::filesystem::remove_all(home);
    return 0;
}
