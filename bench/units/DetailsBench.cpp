// The details and the patch map over hostile files up to the 8 MB the window
// reads: tens of thousands of cables, a notes line of megabytes, long runs of
// U+202E, modules at absurd places, a patch list of long names. The main
// window runs offscreen on a folder of them; each file is chosen with a click
// on the file list, from a cold cache (the file is dropped from the page
// cache first, so that it comes from the disk as in an archive).
//
// For each file it prints, in milliseconds:
//   click   the click's own handling, until the window takes events again
//   stall   the longest the window's thread was then busy at once, until the
//           file's details and map were shown and painted (goal for both: 200)
//   shown   from the click until the details were shown and painted, the
//           map's picture drawn (beside the window's thread)
//   resize  the longest of a few resizes of the window, each laid out and
//           painted at once (goal: 50); "(no details)" is the window with its
//           details hidden, for what the rest of the window costs
// Rounds alternate between a quiet disk and one that a `dd ... conv=fsync`
// loop writes to (beside the files), and the medians of each are printed.
//
//   units_details_bench [--rounds N] [--dir DIR] [--only FILE]
// (default: 3 rounds, in $TMPDIR or /tmp, every file)

#include "common/FakeDialogs.h"
#include "common/Workspace.h"
#include "units/FrmMain.h"
#include "units/Globals.h"
#include "widgets/FileListBox.h"
#include "widgets/PatchDetailsView.h"
#include "widgets/PatchMap.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// ---------------------------------------------------------------- the files

const std::string kHeader3 =
    "[Header]\r\nVersion=Nord Modular patch 3.0\r\n"
    "0 127 0 127 2 0 0 1 4000 2 1 1 1 1 1 1 1 1 1 1 1 1 1\r\n[/Header]\r\n";

// A 3.0 patch: `modules` oscillators in nine columns, `cables` cables among
// them, and the given notes. Cables repeat their ends: the file stays within
// the 8 MB the window reads.
std::string DumpPatch(int modules, int cables, const std::string& notes,
                      const std::string& label = "Osc") {
    std::string text = kHeader3 + "[ModuleDump]\r\n1\r\n";
    for (int m = 1; m <= modules; ++m)
        text += std::to_string(m) + " 7 " + std::to_string(m % 9) + " " +
                std::to_string(6 * (m / 9)) + "\r\n";
    text += "[/ModuleDump]\r\n[ModuleDump]\r\n0\r\n[/ModuleDump]\r\n[CableDump]\r\n1\r\n";
    for (int c = 0; c < cables; ++c)
        text += std::to_string(c % 7) + " " + std::to_string(1 + (c * 7) % std::min(modules, 9)) +
                " " + std::to_string(c % 3) + " 0 " +
                std::to_string(1 + (c * 3) % std::min(modules, 9)) + " 0 1\r\n";
    text += "[/CableDump]\r\n[CableDump]\r\n0\r\n[/CableDump]\r\n[NameDump]\r\n1\r\n";
    for (int m = 1; m <= modules; ++m)
        text += std::to_string(m) + " " + label + "\r\n";
    return text + "[/NameDump]\r\n[Notes]\r\n" + notes + "\r\n[/Notes]\r\n";
}

std::string Repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    return text;
}

const std::string kRightToLeftOverride = "\xe2\x80\xae"; // U+202E in UTF-8

// Modules at places no map holds, and more: a patch asking for -3 voices.
std::string AbsurdPlaces() {
    std::string text = "[Header]\r\nVersion=Nord Modular patch 3.0\r\n"
                       "0 127 0 127 2 0 0 -3 4000 2 1 1 1 1 1 1 1 1 1 1 1 1 1\r\n[/Header]\r\n"
                       "[ModuleDump]\r\n1\r\n";
    for (int m = 1; m <= 200000; ++m)
        text += std::to_string(m) + " 7 " + (m % 2 ? "999999999 " : "-5 ") +
                std::to_string(m % 1000) + "\r\n";
    return text + "[/ModuleDump]\r\n";
}

// Every place of the grid taken, and cables between neighbours: the most a
// map can show.
std::string FullGrid() {
    std::string text = kHeader3 + "[ModuleDump]\r\n1\r\n";
    int index = 0;
    for (int column = 0; column < kestrum::kGridColumns; ++column)
        for (int row = 0; row + 2 <= kestrum::kGridRows; row += 2)
            text += std::to_string(++index) + " 9 " + std::to_string(column) + " " +
                    std::to_string(row) + "\r\n";
    text += "[/ModuleDump]\r\n[CableDump]\r\n1\r\n";
    for (int m = 1; m + 1 <= index && text.size() < 7'500'000; ++m)
        text += "1 " + std::to_string(m + 1) + " 0 0 " + std::to_string(m) + " 0 1\r\n";
    return text + "[/CableDump]\r\n";
}

// A patch list of 7 MB whose first names, those looked for, are as long as a
// file name may be.
std::string LongList(const std::string& piece) {
    std::string text = "1\r\n";
    for (int i = 0; i < 1000; ++i)
        text += Repeated(piece, 240) + std::to_string(i) + ".pch\r\n";
    for (int i = 0; text.size() < 7'000'000; ++i)
        text += "patch" + std::to_string(i) + ".pch\r\n";
    return text;
}

struct HostileFile {
    std::string name;
    std::function<std::string()> make;
};

std::vector<HostileFile> HostileFiles() {
    return {
        {"real-size.pch", [] { return DumpPatch(40, 150, "A patch as people make them."); }},
        // The window without its details: its own cost of a resize.
        {"(no details)", nullptr},
        {"cables-10000.pch", [] { return DumpPatch(40, 10000, ""); }},
        {"cables-40000.pch", [] { return DumpPatch(40, 40000, ""); }},
        {"cables-500000.pch", [] { return DumpPatch(9, 500000, ""); }},
        {"notes-line-7.9MB.pch", [] { return DumpPatch(9, 10, Repeated("notes ", 7'900'000)); }},
        {"notes-202E-192KB.pch",
         [] { return DumpPatch(9, 10, Repeated(kRightToLeftOverride, 192 * 1024)); }},
        {"labels-202E.pch",
         [] { return DumpPatch(2000, 10, "", Repeated(kRightToLeftOverride, 3000)); }},
        {"absurd-places.pch", AbsurdPlaces},
        {"full-grid.pch", FullGrid},
        {"long-list.pchlist", [] { return LongList("Patch "); }},
        {"list-202E.pchlist", [] { return LongList(kRightToLeftOverride); }},
    };
}

// ---------------------------------------------------------------- the disk

// A `dd ... conv=fsync` loop writing beside the files while it lives.
class DiskLoad {
public:
    explicit DiskLoad(const fs::path& folder) {
        const std::string target = (folder / "kestrum-dd").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            const std::string loop = "while :; do dd if=/dev/zero of='" + target +
                                     "' bs=1M count=200 conv=fsync 2>/dev/null; done";
            ::execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        target_ = target;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~DiskLoad() {
        ::kill(-pid_, SIGTERM);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        fs::remove(target_, ignored);
    }

private:
    pid_t pid_ = -1;
    std::string target_;
};

void DropFromCache(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// ---------------------------------------------------------------- measuring

struct Measure {
    double click = 0;
    double stall = 0;
    double shown = 0;
    double resize = 0;
    double stallWork = 0; // processor time of the window's thread in the longest turn
    double resizeWork = 0;
};

// The processor time the window's thread has taken, in ms: its own work,
// whatever else the machine does.
double ThreadMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Takes the window's pending events, each turn timed, until `done`; notes the
// longest turn, and the most processor time a turn took.
template <class Done> double TakeEventsUntil(Done done, double& longest, double& mostWork) {
    const auto begin = Clock::now();
    while (!done() && Ms(Clock::now() - begin) < 60'000) {
        const auto turn = Clock::now();
        const double work = ThreadMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, Ms(Clock::now() - turn));
        mostWork = std::max(mostWork, ThreadMs() - work);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Ms(Clock::now() - begin);
}

// The longest of a few resizes of the window, each laid out and painted at
// once: the time it took, and the processor time of the window's thread.
std::pair<double, double> Resize(kestrum::TFormMain& form) {
    double longest = 0;
    double longestWork = 0;
    for (const QSize step : {QSize(37, 23), QSize(-37, -23), QSize(-120, 0), QSize(120, 0)}) {
        const auto resize = Clock::now();
        const double work = ThreadMs();
        form.resize(form.size() + step);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        form.repaint();
        longest = std::max(longest, Ms(Clock::now() - resize));
        longestWork = std::max(longestWork, ThreadMs() - work);
    }
    return {longest, longestWork};
}

Measure Choose(kestrum::TFormMain& form, const fs::path& path) {
    Measure measure;
    DropFromCache(path);
    const auto begin = Clock::now();
    if (!kestrum::test::ClickFile(*form.FileListBox, path.filename().string()))
        std::fprintf(stderr, "%s is not in the list\n", path.filename().c_str());
    measure.click = Ms(Clock::now() - begin);
    measure.stall = measure.click;
    TakeEventsUntil(
        [&] { return !form.DetailsView->Reading() && !form.DetailsView->Map()->Drawing(); },
        measure.stall, measure.stallWork);
    // What is shown is painted at once, as the screen would have it.
    const auto paint = Clock::now();
    const double work = ThreadMs();
    form.repaint();
    measure.stall = std::max(measure.stall, Ms(Clock::now() - paint));
    measure.stallWork = std::max(measure.stallWork, ThreadMs() - work);
    measure.shown = Ms(Clock::now() - begin);
    std::tie(measure.resize, measure.resizeWork) = Resize(form);
    return measure;
}

// The window without its details: what a resize costs the rest of it.
Measure WithoutDetails(kestrum::TFormMain& form) {
    form.DetailsView->hide();
    Measure measure;
    std::tie(measure.resize, measure.resizeWork) = Resize(form);
    form.DetailsView->show();
    return measure;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Samples {
    std::vector<double> click, stall, shown, resize, stallWork, resizeWork;
    void Add(const Measure& m) {
        stallWork.push_back(m.stallWork);
        click.push_back(m.click);
        stall.push_back(m.stall);
        shown.push_back(m.shown);
        resize.push_back(m.resize);
        resizeWork.push_back(m.resizeWork);
    }
};

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    fs::path base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--dir")
            base = argv[i + 1];
        else if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    const std::string pattern = (base / "kestrum-details-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const fs::path root = ::mkdtemp(name.data());
    const fs::path files = root / "patches";
    fs::create_directories(files);
    fs::create_directories(root / "config");
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    std::vector<HostileFile> hostile = HostileFiles();
    if (!only.empty())
        std::erase_if(hostile, [&](const HostileFile& file) { return file.name != only; });
    std::map<std::string, std::size_t> sizes;
    for (const HostileFile& file : hostile) {
        if (!file.make)
            continue;
        const std::string text = file.make();
        std::ofstream(files / file.name, std::ios::binary) << text;
        sizes[file.name] = text.size();
    }
    kestrum::InitProgramPaths((root / "Kestrum").string());
    QDir::setCurrent(QString::fromStdString(files.string()));

    std::map<std::string, Samples> quiet;
    std::map<std::string, Samples> loaded;
    {
        kestrum::test::FakeMessageBoxes errors;
        kestrum::TFormMain form;
        form.resize(1120, 700);
        form.show();
        form.FileListBox->SetMask("*.*"); // the patch list too
        QCoreApplication::processEvents();
        for (int round = 0; round < rounds; ++round) {
            for (const bool load : {false, true}) {
                std::optional<DiskLoad> disk;
                if (load)
                    disk.emplace(files);
                for (const HostileFile& file : hostile)
                    (load ? loaded : quiet)[file.name].Add(
                        file.make ? Choose(form, files / file.name) : WithoutDetails(form));
            }
        }
        if (!errors.shown.empty())
            std::fprintf(stderr, "error shown: %s\n", errors.shown.front().message.c_str());
    }
    std::printf("Medians of %d rounds, in ms (goals: click and stall 200, resize 50). The\n"
                "window thread's processor time in its longest turn and its longest resize\n"
                "follows each: its own work, whatever else the machine does.\n",
                rounds);
    const auto print = [](const Samples& samples) {
        std::printf("| %5.1f %5.1f/%-5.1f %6.1f %5.1f/%-5.1f", Median(samples.click),
                    Median(samples.stall), Median(samples.stallWork), Median(samples.shown),
                    Median(samples.resize), Median(samples.resizeWork));
    };
    std::printf("%-21s %8s | %-36s| %s\n", "", "", "quiet", "dd loop");
    std::printf("%-21s %8s | %5s %-11s %6s %-11s| %5s %-11s %6s %-11s\n", "file", "bytes", "click",
                "stall/cpu", "shown", "resize/cpu", "click", "stall/cpu", "shown", "resize/cpu");
    for (const HostileFile& file : hostile) {
        std::printf("%-21s %8zu ", file.name.c_str(), sizes[file.name]);
        print(quiet[file.name]);
        print(loaded[file.name]);
        std::printf("\n");
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
