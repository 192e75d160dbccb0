// Throughput of the conversion in memory, on a large patch that needs every rule.

#include "core/PatchConversion.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <map>
#include <string>

namespace {

// The header of an old patch, then modules of every converted type up to about
// `size` bytes.
std::string OldPatch(std::size_t size) {
    std::string text =
        "[Header]\r\nVersion=Nord Modular patch 2.00\r\nName=Large\r\nVoices=4\r\n\r\n"
        "[Voices]\r\n0=4210752\r\n\r\n";
    const char* const modules[] = {
        "Type=51\r\nName=Osc A\r\nCol=1\r\nRow=2\r\nP0=64\r\nP1=0\r\nP7=12\r\nIm0=1\r\nIh0=64\r\n",
        "Type=93\r\nName=Mixer\r\nCol=0\r\nRow=5\r\nIm0=3\r\nIh0=64\r\nIc0=0\r\n",
        "Type=95\r\nName=Filter\r\nCol=2\r\nRow=3\r\nP0=1\r\nP3=100\r\nOm0=1\r\n",
        "Type=60\r\nName=Env\r\nCol=1\r\nRow=8\r\nP0=10\r\nP1=20\r\nP2=30\r\n",
        "Type=94\r\nName=Lfo\r\nCol=3\r\nRow=1\r\nP1=5\r\nP2=7\r\nOh0=64\r\n",
    };
    for (int module = 1; text.size() < size; ++module) {
        text += "\r\n[Module " + std::to_string(module) + "]\r\n";
        text += modules[module % 5];
    }
    text += "\r\n[Notes]\r\nA large patch for measuring.\r\n";
    return text;
}

const std::string& Patch(const benchmark::State& state) {
    static std::map<std::int64_t, std::string> patches;
    std::string& patch = patches[state.range(0)];
    if (patch.empty())
        patch = OldPatch(static_cast<std::size_t>(state.range(0)));
    return patch;
}

// The conversion of a patch's whole text, by the streamed conversion the
// programs use.
void ConvertLargePatchText(benchmark::State& state) {
    const std::string& patch = Patch(state);
    std::string converted;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kestrum::ConvertPatchText(patch, converted));
        benchmark::DoNotOptimize(converted.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(patch.size()));
}
// 64 KB is a big real patch.
BENCHMARK(ConvertLargePatchText)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
