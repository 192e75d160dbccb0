// How long reading what a patch holds takes, for each patch of the archive
// named by KESTRUM_PATCH_ARCHIVE (our fixtures without it) and for generated
// patches of 3,000 modules in both forms. The text is in memory: this is the
// reading alone, without the file system.
//
// Goal: at most 2 ms for every patch. The last line names the slowest.
//
//   KESTRUM_PATCH_ARCHIVE=/path/to/archive build/bench/core_patch_info_bench

#include "core/ModuleTypes.h"
#include "core/PatchInfo.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kGoalMicroseconds = 2000;
constexpr int kGeneratedModules = 3000;
constexpr int kModulesPerColumn = 30;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A module of the generated patch: a type of the table in turn, stacked in
// columns of kModulesPerColumn.
struct Placed {
    int index, type, column, row;
};

std::vector<Placed> PlaceModules(int count) {
    const auto types = kestrum::ModuleTypes();
    std::vector<Placed> modules;
    int row = 0;
    for (int i = 0; i < count; ++i) {
        const kestrum::ModuleType& type = types[static_cast<std::size_t>(i) % types.size()];
        if (i % kModulesPerColumn == 0)
            row = 0;
        modules.push_back({i + 1, type.number, i / kModulesPerColumn, row});
        row += type.height;
    }
    return modules;
}

std::string NotesLine(int i) {
    return "Line " + std::to_string(i) + " of the notes of a very large patch, for measuring.";
}

// 3.x: the modules in the poly area, each cabled from the one before, every
// second one also chained from its input, with parameters, labels and notes.
std::string GeneratedDumpPatch() {
    const std::vector<Placed> modules = PlaceModules(kGeneratedModules);
    std::string text = "[Header]\r\nVersion=Nord Modular patch 3.0\r\n"
                       "0 127 0 127 2 0 0 4 4000 2 1 1 1 1 1 1 1 1 1 1 1 1 1 \r\n[/Header]\r\n";
    text += "[ModuleDump]\r\n1 \r\n";
    for (const Placed& m : modules)
        text += std::to_string(m.index) + " " + std::to_string(m.type) + " " +
                std::to_string(m.column) + " " + std::to_string(m.row) + " \r\n";
    text += "[/ModuleDump]\r\n[ModuleDump]\r\n0 \r\n[/ModuleDump]\r\n";
    text += "[CableDump]\r\n1 \r\n";
    for (const Placed& m : modules) {
        if (m.index == 1)
            continue;
        text += std::to_string(m.index % 5) + " " + std::to_string(m.index) + " 0 0 " +
                std::to_string(m.index - 1) + " 0 1 \r\n";
        if (m.index % 2 == 0)
            text += "3 " + std::to_string(m.index) + " 1 0 " + std::to_string(m.index - 1) +
                    " 0 0 \r\n";
    }
    text += "[/CableDump]\r\n[CableDump]\r\n0 \r\n[/CableDump]\r\n";
    text += "[ParameterDump]\r\n1 \r\n";
    for (const Placed& m : modules)
        text += std::to_string(m.index) + " " + std::to_string(m.type) +
                " 8 64 0 127 12 1 0 100 2 \r\n";
    text += "[/ParameterDump]\r\n[ParameterDump]\r\n0 \r\n[/ParameterDump]\r\n";
    text += "[KnobMapDump]\r\n";
    for (int knob = 0; knob < 18; ++knob)
        text += "1 " + std::to_string(knob + 1) + " 0 " + std::to_string(knob) + " \r\n";
    text += "[/KnobMapDump]\r\n[NameDump]\r\n1 \r\n";
    for (const Placed& m : modules)
        text += std::to_string(m.index) + " Module" + std::to_string(m.index) + "\r\n";
    text += "[/NameDump]\r\n[NameDump]\r\n0 \r\n[/NameDump]\r\n[Notes]\r\n";
    for (int i = 0; i < 40; ++i)
        text += NotesLine(i) + "\r\n";
    return text + "[/Notes]\r\n";
}

// 2.x: the same modules and cables as key=value sections.
std::string GeneratedKeyValuePatch() {
    const std::vector<Placed> modules = PlaceModules(kGeneratedModules);
    std::string text = "[Header]\r\nInfo=Clavia Nord Modular patch file\r\n"
                       "Version=Nord Modular patch 2.00\r\nName=Large\r\nVoices=4\r\n\r\n"
                       "[Voices]\r\n0=4210752\r\n1=4210752\r\n2=4210752\r\n3=4210752\r\n";
    for (const Placed& m : modules) {
        const std::string before = std::to_string(m.index - 1);
        text += "\r\n[Module " + std::to_string(m.index) + "]\r\nType=" + std::to_string(m.type) +
                "\r\nName=Module" + std::to_string(m.index) +
                "\r\nCol=" + std::to_string(m.column) + "\r\nRow=" + std::to_string(m.row / 2) +
                "\r\n";
        for (int p = 0; p < 8; ++p)
            text += "P" + std::to_string(p) + "=" + std::to_string(p * 9) + "\r\n";
        if (m.index == 1)
            continue;
        text += "Im0=" + before + "\r\nIh0=64\r\nIc0=" + std::to_string(m.index % 4) + "\r\n";
        if (m.index % 2 == 0)
            text += "Im1=" + before + "\r\nIh1=0\r\nIc1=3\r\n";
    }
    text += "\r\n[Knobs]\r\n";
    for (int knob = 0; knob < 18; ++knob)
        text += "M" + std::to_string(knob) + "=" + std::to_string(knob + 1) + "\r\nP" +
                std::to_string(knob) + "=0\r\n";
    text += "\r\n[Notes]\r\nCount=40\r\n";
    for (int i = 0; i < 40; ++i)
        text += "L" + std::to_string(i) + "=" + NotesLine(i) + "\r\n";
    return text;
}

std::vector<std::pair<std::string, std::string>>& Patches() {
    static std::vector<std::pair<std::string, std::string>> patches;
    return patches;
}

void ReadInfo(benchmark::State& state, const std::string* text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrum::ReadPatchInfo(*text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text->size()));
}

void AddPatch(const std::string& name, std::string text) {
    const kestrum::PatchInfo info = kestrum::ReadPatchInfo(text);
    if (!info.problems.empty())
        std::fprintf(stderr, "%s: %s\n", name.c_str(), info.problems.front().c_str());
    Patches().emplace_back(name, std::move(text));
}

void CollectPatches() {
    const char* archive = std::getenv("KESTRUM_PATCH_ARCHIVE");
    const fs::path folder = archive != nullptr && fs::is_directory(archive)
                                ? fs::path(archive)
                                : fs::path(KESTRUM_TEST_DATA_DIR) / "patches";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".pch")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::printf("Patches of %s: %zu\n", folder.c_str(), files.size());
    for (const fs::path& file : files)
        AddPatch(fs::relative(file, folder).string(), ReadAll(file));
    AddPatch("generated 3,000 modules, 3.0", GeneratedDumpPatch());
    AddPatch("generated 3,000 modules, 2.00", GeneratedKeyValuePatch());
}

// The console report, and at the end the slowest patch against the goal. The
// goal is judged on the time the reading takes on its processor: on a busy
// machine the time on the clock adds the time spent waiting for it, which is
// shown beside it.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    GoalReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.GetAdjustedCPUTime() > slowestCpu_) {
                slowestCpu_ = run.GetAdjustedCPUTime();
                slowestReal_ = run.GetAdjustedRealTime();
                slowestName_ = run.benchmark_name();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("Slowest: %s, %.1f us on the processor (%.1f us on the clock); "
                    "goal %.0f us each: %s\n",
                    slowestName_.c_str(), slowestCpu_, slowestReal_, kGoalMicroseconds,
                    slowestCpu_ <= kGoalMicroseconds ? "met" : "MISSED");
    }

private:
    double slowestCpu_ = 0;
    double slowestReal_ = 0;
    std::string slowestName_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CollectPatches();
    for (const auto& [name, text] : Patches())
        benchmark::RegisterBenchmark(("PatchInfo/" + name).c_str(), ReadInfo, &text)
            ->Unit(benchmark::kMicrosecond);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
