// Start-up to the first shown window and back out: Kestrum, offscreen, against
// the minimal window program, one after the other in every iteration so that
// both see the same machine load. The goal is a ratio within 1.3.
//
// Each program is started with SIGTERM blocked and sent SIGTERM at once: the
// signal waits until the program watches for it, after its window is built,
// and ends it through the event loop as the end of a session would.

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Kestrum keeps its settings beside itself and lists the directory it starts
// in: a copy in a folder of its own, started in an empty directory.
struct Sandbox {
    fs::path root;
    fs::path kestrum;
    fs::path startDirectory;

    Sandbox() {
        char pattern[] = "/tmp/kestrum-startup-XXXXXX";
        root = ::mkdtemp(pattern);
        kestrum = root / "Kestrum";
        startDirectory = root / "start";
        fs::create_directory(startDirectory);
        fs::copy_file(KESTRUM_BIN_DIR "/Kestrum", kestrum);
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

double RunOnce(const fs::path& program, const fs::path& directory) {
    // Blocked before the fork, so that the child holds it blocked from its
    // first instruction on.
    sigset_t mask;
    sigset_t previous;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigprocmask(SIG_BLOCK, &mask, &previous);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s ended abnormally (status %d)\n", program.c_str(), status);
    return std::chrono::duration<double>(end - begin).count();
}

void BM_StartupAgainstMinimalWindow(benchmark::State& state) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Sandbox sandbox;
    const fs::path minimal = fs::path(KESTRUM_BENCH_DIR) / "minimal-window";
    double kestrumTotal = 0;
    double minimalTotal = 0;
    for (auto _ : state) {
        const double kestrum = RunOnce(sandbox.kestrum, sandbox.startDirectory);
        minimalTotal += RunOnce(minimal, sandbox.startDirectory);
        kestrumTotal += kestrum;
        state.SetIterationTime(kestrum);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["kestrum_ms"] = 1000 * kestrumTotal / runs;
    state.counters["minimal_ms"] = 1000 * minimalTotal / runs;
    state.counters["ratio"] = kestrumTotal / minimalTotal;
}
BENCHMARK(BM_StartupAgainstMinimalWindow)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
