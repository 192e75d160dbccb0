// Reading a large text file whole should cost about what a plain stream read
// costs, and cutting a text into lines must stay linear; replacing a
// patch-sized file (durably) is the step repeated for every patch of an archive.

#include "platform/FileReplace.h"
#include "platform/RegularFile.h"
#include "support/TextLines.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A patch-like text: short key lines with CR LF, about 50 MB in all.
const std::string& LargeFile() {
    static const std::string path = [] {
        std::string file =
            (fs::temp_directory_path() / ("kestrum-bench-" + std::to_string(::getpid()) + ".pch"))
                .string();
        std::string text;
        text.reserve(52 * 1024 * 1024);
        for (int i = 0; text.size() < 50u * 1024 * 1024; ++i)
            text += (i % 7 == 0
                         ? "[Module]\r\n"
                         : "Parameter" + std::to_string(i % 97) + "=" + std::to_string(i) + "\r\n");
        std::ofstream(file, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
        std::atexit([] { fs::remove(LargeFile()); });
        return file;
    }();
    return path;
}

void ReadWholeFile(benchmark::State& state) {
    const std::string& path = LargeFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrum::ReadRegularFile(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(ReadWholeFile)->Unit(benchmark::kMillisecond);

void PlainStreamRead(benchmark::State& state) {
    const std::string& path = LargeFile();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string text(fs::file_size(path), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(PlainStreamRead)->Unit(benchmark::kMillisecond);

// A line end of CR alone must not make the cutting quadratic.
void CutCrOnlyText(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "Line=" + std::to_string(i) + "\r";
    for (auto _ : state) {
        int lines = 0;
        kestrum::ForEachLine(text, [&lines](std::string_view) { ++lines; });
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(CutCrOnlyText)->Unit(benchmark::kMillisecond);

void ReplacePatchSizedFile(benchmark::State& state) {
    const std::string path =
        (fs::temp_directory_path() / ("kestrum-bench-small-" + std::to_string(::getpid()) + ".pch"))
            .string();
    const std::string content(6000, 'p');
    for (auto _ : state)
        kestrum::ReplaceFileContents(path, content);
    fs::remove(path);
}
BENCHMARK(ReplacePatchSizedFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
