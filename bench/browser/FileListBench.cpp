// How long the file list takes to show a directory of 100,000 patches, measured
// against the shell's `ls -f | sort -f` on the same directory. The two run in
// turn in every iteration, so that both see the same state of the disk cache.
//
// Goal: the listing within 3x of the shell.

#include "widgets/FileListBox.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFileCount = 100000;

class PatchDirectory {
public:
    PatchDirectory() {
        char pattern[] = "/tmp/kestrum-list-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        path_ = pattern;
        const char* kinds[] = {"Bass", "lead", "Pad", "STRINGS", "drum", "Fx"};
        for (int i = 0; i < kFileCount; ++i) {
            // Mixed case and both extensions' cases, in no particular order.
            const int n = (i * 7919) % kFileCount;
            const std::string name =
                std::string(kinds[n % 6]) + " " + std::to_string(n) + (n % 5 ? ".pch" : ".PCH");
            const int fd = ::open((path_ + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd < 0)
                std::abort();
            ::close(fd);
        }
    }
    ~PatchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

PatchDirectory* directory = nullptr;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lists the directory: read, sort, hand to the view, lay out and paint.
double TimeListing(kestrum::FileListBox& list, const std::string& mask) {
    const auto start = Clock::now();
    list.SetMask(mask);
    QApplication::processEvents();
    list.viewport()->repaint();
    return Seconds(start);
}

double TimeShell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::abort();
    return Seconds(start);
}

void BM_FileListAgainstLsSort(benchmark::State& state) {
    kestrum::FileListBox list;
    list.resize(300, 600);
    list.show();
    list.SetDirectory(directory->Path());
    const std::string shell =
        "LC_ALL=C ls -f '" + directory->Path() + "' | LC_ALL=C sort -f > /dev/null";
    double listTotal = 0, shellTotal = 0;
    bool allFiles = false;
    for (auto _ : state) {
        allFiles = !allFiles; // another mask each time, so that every round lists anew
        const double listSeconds = TimeListing(list, allFiles ? "*.*" : "*.pch");
        const double shellSeconds = TimeShell(shell);
        if (list.Count() != kFileCount)
            state.SkipWithError("the list is not complete");
        listTotal += listSeconds;
        shellTotal += shellSeconds;
        state.SetIterationTime(listSeconds);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["list_ms"] = 1000 * listTotal / rounds;
    state.counters["ls_sort_ms"] = 1000 * shellTotal / rounds;
    state.counters["ratio"] = listTotal / shellTotal;
}
BENCHMARK(BM_FileListAgainstLsSort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PatchDirectory patches;
    directory = &patches;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
