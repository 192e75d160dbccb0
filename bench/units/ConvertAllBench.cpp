// "Convert all patches to 2.10" through the main window, as a user meets it:
//   - the window's run against kestrum-convert on the same files, alternating
//     in every round (goal: at most 1.2 times);
//   - the longest the window's event loop is kept from running during the run,
//     seen by a timer of 5 ms that notes how late it fires (goal: at most
//     100 ms), while another process writes to the same disk when asked;
//   - from Stop to the end of the run (goal: at most 150 ms).
//
//   units_convert_all_bench [--with-writer] [PATCH_COUNT] [ROUNDS]
//
// --with-writer starts dd writing 200 MB with conv=fsync into the work folder
// again and again, as a backup or a download would. The work folder is under
// $TMPDIR (or /tmp): point TMPDIR at the disk to measure. The window runs on
// QT_QPA_PLATFORM as set (offscreen when unset); on a virtual display with a
// window manager (QT_QPA_PLATFORM=xcb) it is drawn as a user sees it.
//
// The files are the patches of the archive named by KESTRUM_PATCH_ARCHIVE (our
// fixtures without it), repeated under numbered names, every fourth one a patch
// older than 2.10 so that files are rewritten.

#include "common/FakeDialogs.h"
#include "units/FrmMain.h"
#include "units/Globals.h"
#include "widgets/SpeedButton.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

struct Archive {
    fs::path root;
    fs::path patches;
    std::vector<std::pair<fs::path, std::string>> files;

    explicit Archive(int count) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr ? tmp : "/tmp") + "/kestrum-convert-all-XXXXXX";
        root = ::mkdtemp(pattern.data());
        patches = root / "patches";
        fs::create_directory(patches);
        // Both keep their runs for undo on the measured disk, as a user's
        // journal in the home folder would be.
        fs::create_directory(root / "state");
        ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        const fs::path fixtures = fs::path(KESTRUM_TEST_DATA_DIR) / "patches";
        const char* archive = std::getenv("KESTRUM_PATCH_ARCHIVE");
        const fs::path source =
            archive != nullptr && fs::is_directory(archive) ? fs::path(archive) : fixtures;
        std::vector<std::string> sources;
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            if (entry.is_regular_file() && entry.path().extension() == ".pch")
                sources.push_back(ReadAll(entry.path()));
        }
        const std::vector<std::string> old = {ReadAll(fixtures / "Music Box 2.00.pch"),
                                              ReadAll(fixtures / "Drone 1.10.pch")};
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "patch%05d.pch", i);
            const std::string& content =
                i % 4 == 0 ? old[static_cast<std::size_t>(i / 4) % old.size()]
                           : sources[static_cast<std::size_t>(i) % sources.size()];
            files.emplace_back(patches / name, content);
        }
        Restore();
    }
    ~Archive() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void Restore() const {
        for (const auto& [path, content] : files) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << content;
        }
        ::sync(); // every round starts from the same clean disk
    }
};

// Another program writing to the same disk, in a process group of its own.
class DiskWriter {
public:
    explicit DiskWriter(const fs::path& folder) {
        const std::string script = "while dd if=/dev/zero of='" + (folder / "kestrum-dd").string() +
                                   "' bs=1M count=200 conv=fsync status=none; do :; done";
        child_ = ::fork();
        if (child_ == 0) {
            ::setpgid(0, 0);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(child_, child_);
    }
    ~DiskWriter() {
        ::kill(-child_, SIGTERM);
        ::waitpid(child_, nullptr, 0);
    }

private:
    pid_t child_ = -1;
};

double RunCli(const fs::path& directory) {
    const std::string program = KESTRUM_BIN_DIR "/kestrum-convert";
    const auto begin = Clock::now();
    // What is printed so far goes out once: the child's reopening of stdout
    // would write its copy of the buffer again.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execl(program.c_str(), program.c_str(), "--quiet", directory.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "kestrum-convert failed (status %d)\n", status);
    return Seconds(Clock::now() - begin);
}

// What one run of the window showed.
struct WindowRun {
    double seconds = 0;
    double longestLate = 0; // the longest the 5 ms timer waited beyond its time
    double stopToEnd = -1;  // when stopped: from Stop to the end of the run
};

// Clicks "Convert all" and runs the event loop until the run has ended; with
// `stopAfter` set, Stop is asked for that long after the click.
WindowRun RunWindow(kestrum::TFormMain& form, std::optional<std::chrono::milliseconds> stopAfter) {
    constexpr auto kTick = std::chrono::milliseconds(5);
    WindowRun run;
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    const auto begin = Clock::now();
    auto last = begin;
    std::optional<Clock::time_point> stopped;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        run.longestLate = std::max(run.longestLate, Seconds(now - last - kTick));
        last = now;
        if (stopAfter && !stopped && now - begin >= *stopAfter) {
            stopped = now;
            form.StopConvertingAll();
        }
        if (!form.ConvertingAll())
            loop.quit();
    });
    form.SpeedButtonConvertAll210->Click();
    last = Clock::now();
    ticks.start(kTick);
    loop.exec();
    const auto end = Clock::now();
    run.seconds = Seconds(end - begin);
    if (stopped)
        run.stopToEnd = Seconds(end - *stopped);
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    bool withWriter = false;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--with-writer")
            withWriter = true;
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    const int count = numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 20000;
    const int rounds = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 3;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    Archive archive(count);
    kestrum::test::FakeMessageBoxes errors;
    kestrum::InitProgramPaths((archive.root / "Kestrum").string());
    QDir::setCurrent(QString::fromStdString(archive.patches.string()));
    std::optional<DiskWriter> writer;
    if (withWriter)
        writer.emplace(archive.root);
    std::printf("%d patches in %s%s\n", count, archive.patches.c_str(),
                withWriter ? "; dd writes to the same disk meanwhile" : "");

    std::vector<double> ratios;
    std::vector<double> lates;
    std::vector<double> stops;
    double windowTotal = 0;
    double cliTotal = 0;
    {
        kestrum::TFormMain form;
        form.show();
        QCoreApplication::processEvents();
        for (int round = 1; round <= rounds; ++round) {
            double cli = 0;
            WindowRun window;
            for (int turn = 0; turn < 2; ++turn) {
                archive.Restore();
                if ((round + turn) % 2 == 0)
                    cli = RunCli(archive.patches);
                else
                    window = RunWindow(form, std::nullopt);
            }
            archive.Restore();
            const WindowRun stopped = RunWindow(form, std::chrono::milliseconds(500));
            windowTotal += window.seconds;
            cliTotal += cli;
            ratios.push_back(window.seconds / cli);
            lates.push_back(std::max(window.longestLate, stopped.longestLate));
            stops.push_back(stopped.stopToEnd);
            std::printf("round %d: window %.3f s, kestrum-convert %.3f s, ratio %.3f; "
                        "event loop late at most %.1f ms; Stop to end %.1f ms\n",
                        round, window.seconds, cli, window.seconds / cli, 1000 * lates.back(),
                        1000 * stops.back());
        }
    }
    std::printf("window / kestrum-convert (goal: at most 1.2): totals %.3f, median %.3f\n",
                windowTotal / cliTotal, Median(ratios));
    std::printf(
        "event loop late at most (goal: at most 100 ms): %.1f ms (median of rounds %.1f ms)\n",
        1000 * *std::max_element(lates.begin(), lates.end()), 1000 * Median(lates));
    std::printf(
        "Stop to the end of the run (goal: at most 150 ms): longest %.1f ms, median %.1f ms\n",
        1000 * *std::max_element(stops.begin(), stops.end()), 1000 * Median(stops));
    if (!errors.shown.empty()) {
        std::fprintf(stderr, "the window reported: %s\n", errors.shown.front().message.c_str());
        return 1;
    }
    return 0;
}
