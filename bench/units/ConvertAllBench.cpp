// "Convert all patches to 2.10" over 10,000 patches through the main window
// (offscreen, events processed after each file as in the program) against
// kestrum-convert on the same files. Both runs start from the same restored
// files in every iteration. The goal is a ratio within 1.5. Offscreen nothing
// is drawn and no window manager follows the caption: this measures the
// window's own work per file; convert-all-desktop.sh measures what a user
// sees under a window manager.
//
// The files are the patches of the archive named by KESTRUM_PATCH_ARCHIVE (our
// fixtures without it), repeated under numbered names, every fourth one a patch
// older than 2.10 so that files are rewritten.

#include "common/FakeDialogs.h"
#include "units/FrmAbout.h"
#include "units/FrmClaPm.h"
#include "units/FrmMain.h"
#include "units/Globals.h"
#include "widgets/SpeedButton.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPatchCount = 10000;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Archive {
    fs::path root;
    fs::path patches;
    std::vector<std::pair<fs::path, std::string>> files;

    Archive() {
        char pattern[] = "/tmp/kestrum-convert-all-XXXXXX";
        root = ::mkdtemp(pattern);
        patches = root / "patches";
        fs::create_directory(patches);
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
        for (int i = 0; i < kPatchCount; ++i) {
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
    }
};

double RunCli(const fs::path& directory) {
    const std::string program = KESTRUM_BIN_DIR "/kestrum-convert";
    const auto begin = std::chrono::steady_clock::now();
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
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_ConvertAllThroughWindowAgainstCli(benchmark::State& state) {
    Archive archive;
    kestrum::test::FakeMessageBoxes errors;
    kestrum::InitProgramPaths((archive.root / "Kestrum").string());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(archive.patches.string()));
    double windowTotal = 0;
    double cliTotal = 0;
    {
        kestrum::TFormMain form;
        form.show();
        QCoreApplication::processEvents();
        for (auto _ : state) {
            state.PauseTiming();
            archive.Restore();
            state.ResumeTiming();
            const auto begin = std::chrono::steady_clock::now();
            form.SpeedButtonConvertAll210->Click();
            const double window =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            state.PauseTiming();
            archive.Restore();
            cliTotal += RunCli(archive.patches);
            state.ResumeTiming();
            windowTotal += window;
            state.SetIterationTime(window);
        }
    }
    QDir::setCurrent(previous);
    if (!errors.shown.empty())
        state.SkipWithError(errors.shown.front().message.c_str());
    const double runs = static_cast<double>(state.iterations());
    state.counters["window_ms"] = 1000 * windowTotal / runs;
    state.counters["cli_ms"] = 1000 * cliTotal / runs;
    state.counters["ratio"] = windowTotal / cliTotal;
}
BENCHMARK(BM_ConvertAllThroughWindowAgainstCli)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
