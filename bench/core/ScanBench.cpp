// Throughput of the conversion in memory, on a large patch that needs every rule.

#include <benchmark/benchmark.h>

#include <string>

#include "core/PatchConversion.h"

namespace {

// About 4 MB: the header of an old patch, then modules of every converted type.
std::string LargeOldPatch()
{
    std::string text = "[Header]\r\nVersion=Nord Modular patch 2.00\r\nName=Large\r\nVoices=4\r\n\r\n"
                       "[Voices]\r\n0=4210752\r\n\r\n";
    const char* const modules[] = {
        "Type=51\r\nName=Osc A\r\nCol=1\r\nRow=2\r\nP0=64\r\nP1=0\r\nP7=12\r\nIm0=1\r\nIh0=64\r\n",
        "Type=93\r\nName=Mixer\r\nCol=0\r\nRow=5\r\nIm0=3\r\nIh0=64\r\nIc0=0\r\n",
        "Type=95\r\nName=Filter\r\nCol=2\r\nRow=3\r\nP0=1\r\nP3=100\r\nOm0=1\r\n",
        "Type=60\r\nName=Env\r\nCol=1\r\nRow=8\r\nP0=10\r\nP1=20\r\nP2=30\r\n",
        "Type=94\r\nName=Lfo\r\nCol=3\r\nRow=1\r\nP1=5\r\nP2=7\r\nOh0=64\r\n",
    };
    for (int module = 1; text.size() < 4 * 1024 * 1024; ++module) {
        text += "\r\n[Module " + std::to_string(module) + "]\r\n";
        text += modules[module % 5];
    }
    text += "\r\n[Notes]\r\nA large patch for measuring.\r\n";
    return text;
}

const std::string& Patch()
{
    static const std::string patch = LargeOldPatch();
    return patch;
}

// The scan alone: cutting and joining the text are left out of the timing.
void ScanLargePatch(benchmark::State& state)
{
    kestrum::LineList original;
    original.SetText(Patch());
    for (auto _ : state) {
        state.PauseTiming();
        kestrum::LineList lines = original;
        state.ResumeTiming();
        benchmark::DoNotOptimize(kestrum::ConvertPatchLines(lines));
        state.PauseTiming();
        lines = kestrum::LineList();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Patch().size()));
}
BENCHMARK(ScanLargePatch)->Unit(benchmark::kMillisecond);

// What a conversion does between reading and writing the file: cut the text
// into lines, scan, join the lines again.
void ConvertLargePatchInMemory(benchmark::State& state)
{
    for (auto _ : state) {
        kestrum::LineList lines;
        lines.SetText(Patch());
        kestrum::ConvertPatchLines(lines);
        benchmark::DoNotOptimize(lines.Text());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Patch().size()));
}
BENCHMARK(ConvertLargePatchInMemory)->Unit(benchmark::kMillisecond);

} // namespace
