#pragma once
// What the archive index keeps of a patch read as PatchInfo, as one text, for
// comparing a patch read once for its sound (ReadPatchSound) with the same
// patch read as it is: every fact but the modules' parameters, which only the
// fingerprint uses.

#include "core/PatchInfo.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kestrum::test {

inline std::string IndexedFacts(const PatchInfo& info) {
    std::string text = "version " + info.version.value_or("(none)") + "\nneeds " +
                       (info.needsConverting ? "yes" : "no") + "\nvoices " +
                       (info.voices ? std::to_string(*info.voices) : "(none)") + "\nname " +
                       info.name + "\nnotes " + info.notes + "\n";
    std::vector<std::string> labels;
    for (const PatchArea* area : {&info.poly, &info.common}) {
        text += "area: " + std::to_string(area->modules.size()) + " modules, " +
                std::to_string(area->cables.size()) + " cables; types";
        for (const PatchModule& module : area->modules) {
            text += " " + std::to_string(ModuleTypeNumber(info, module));
            labels.push_back(module.label);
        }
        text += "\n";
    }
    std::sort(labels.begin(), labels.end());
    for (const std::string& label : labels)
        text += "label " + label + "\n";
    return text;
}

} // namespace kestrum::test
