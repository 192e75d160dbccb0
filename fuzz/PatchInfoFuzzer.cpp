// Fuzzing the reading of what a patch holds (PatchInfo.h), in memory.
//
// Build and run (clang only):
//   cmake -S . -B build-fuzz -DKESTRUM_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
//   -DCMAKE_BUILD_TYPE=RelWithDebInfo cmake --build build-fuzz --target patch_info_fuzzer
//   mkdir -p fuzz-corpus-info && build-fuzz/fuzz/patch_info_fuzzer fuzz-corpus-info
//   fuzz/corpus -dict=fuzz/patch.dict -max_total_time=600
// fuzz/corpus holds small seeds of both forms; fuzz/patch.dict the words of
// both forms, which the fuzzer would take long to find by itself.
//
// Besides crashes, exceptions and sanitizer reports, it stops on:
//  - a needs-converting answer other than the conversion's own;
//  - modules not in strictly ascending index order, or off the grid;
//  - a module's height that is not a table height;
//  - a cable whose ends name no module of its area, or whose destination is no input;
//  - more problems than a user is shown;
//  - a different reading of the same text with its lines ended otherwise.

#include "core/ModuleTypes.h"
#include "core/PatchConversion.h"
#include "core/PatchInfo.h"
#include "support/TextLines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "patch info fuzzer: %s\n", what);
    std::abort();
}

void CheckArea(const kestrum::PatchArea& area) {
    for (std::size_t i = 0; i < area.modules.size(); ++i) {
        const kestrum::PatchModule& module = area.modules[i];
        if (i > 0 && area.modules[i - 1].index >= module.index)
            Fail("modules are not in strictly ascending index order");
        if (module.column < 0 || module.row < 0)
            Fail("a module lies off the grid");
        const kestrum::ModuleType* type = kestrum::FindModuleType(module.type);
        if (module.typeName.empty() ? module.height != kestrum::kUnknownModuleHeight
                                    : module.height < kestrum::kUnknownModuleHeight)
            Fail("a module's height is none of the table's");
        if (type != nullptr && module.typeName != type->name)
            Fail("a module is named otherwise than its type");
    }
    for (const kestrum::PatchCable& cable : area.cables) {
        if (area.FindModule(cable.source.module) == nullptr ||
            area.FindModule(cable.destination.module) == nullptr)
            Fail("a cable ends at a module the area does not have");
        if (cable.destination.kind != kestrum::ConnectorKind::Input)
            Fail("a cable's destination is no input");
        if (cable.source.connector < 0 || cable.destination.connector < 0)
            Fail("a cable ends at a connector below 0");
    }
    const kestrum::GridExtent extent = area.Extent();
    if (extent.columns < 0 || extent.rows < 0)
        Fail("an area's extent is negative");
}

std::string WithLineEnds(std::string_view text, std::string_view lineEnd) {
    std::string changed;
    changed.reserve(text.size() + text.size() / 8);
    kestrum::ForEachLine(text, [&](std::string_view line) {
        changed += line;
        changed += lineEnd;
    });
    return changed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kestrum::PatchInfo info = kestrum::ReadPatchInfo(text);

    std::string converted;
    if (info.needsConverting != kestrum::ConvertPatchText(text, converted).versionRewritten ||
        info.needsConverting != kestrum::PatchTextNeedsConversion(text))
        Fail("the info and the conversion disagree on converting");
    CheckArea(info.poly);
    CheckArea(info.common);
    if (info.form == kestrum::PatchForm::KeyValue && !info.common.modules.empty())
        Fail("the key=value form has modules in the common area");
    if (info.problems.size() > 21)
        Fail("more problems than a user is shown");
    if (info.form != kestrum::PatchForm::None && info.problems.empty() && !info.version)
        Fail("a patch without a version reads without problems");

    if (kestrum::ReadPatchInfo(WithLineEnds(text, "\r\n")) != info ||
        kestrum::ReadPatchInfo(WithLineEnds(text, "\r")) != info)
        Fail("the line ends changed what was read");
    return 0;
}
