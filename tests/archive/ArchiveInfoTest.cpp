// What every patch of a real archive holds, read as the window and kestrum-info
// read it: no patch of a sound archive may give a reading problem, and the
// counts must agree with a plain count of the records in the text.

#include "common/Fixtures.h"
#include "common/TestFiles.h"
#include "core/PatchConversion.h"
#include "core/PatchInfo.h"
#include "platform/IniFile.h"
#include "support/TextLines.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>

namespace kestrum {
namespace {

struct Counts {
    std::size_t modules = 0;
    std::size_t cables = 0;

    bool operator==(const Counts&) const = default;
};

void PrintTo(const Counts& counts, std::ostream* os) {
    *os << counts.modules << " modules, " << counts.cables << " cables";
}

// The dump form's counts from its numbers alone: every block of modules or
// cables is its area id and then records of 4 or 7 numbers.
Counts CountDumpRecords(const std::string& text) {
    Counts counts;
    std::size_t* counting = nullptr;
    std::size_t recordSize = 0;
    long numbers = 0;
    ForEachLine(text, [&](std::string_view line) {
        if (line.starts_with("[ModuleDump]") || line.starts_with("[CableDump]")) {
            const bool modules = line.starts_with("[ModuleDump]");
            counting = modules ? &counts.modules : &counts.cables;
            recordSize = modules ? 4 : 7;
            numbers = -1; // the area id
        } else if (counting != nullptr && line.starts_with("[/")) {
            *counting += static_cast<std::size_t>(numbers) / recordSize;
            counting = nullptr;
        } else if (counting != nullptr) {
            std::istringstream words{std::string(line)};
            std::string word;
            while (words >> word)
                ++numbers;
        }
    });
    return counts;
}

// The key=value form's: a module per "[Module N]" section except the morph
// module, a cable per "Im<n>" key.
Counts CountKeyValueRecords(const std::string& text) {
    Counts counts;
    ForEachLine(text, [&](std::string_view line) {
        if (line.starts_with("[Notes]"))
            return;
        if (line.starts_with("[Module "))
            ++counts.modules;
        else if (line == "Type=6")
            --counts.modules;
        else if (line.starts_with("Im") && line.find('=') != std::string_view::npos)
            ++counts.cables;
    });
    return counts;
}

TEST(ArchiveInfo, everyPatchReadsWithoutProblemsAndCountsAgreeWithItsRecords) {
    const auto archive = test::PatchArchive();
    if (!archive)
        GTEST_SKIP() << test::kNoArchiveMessage;
    const auto patches = test::PatchFilesUnder(*archive);
    ASSERT_FALSE(patches.empty()) << "no .pch file below " << archive->string();

    int dumpForm = 0;
    for (const auto& patch : patches) {
        SCOPED_TRACE(patch.string());
        const std::string text = test::ReadFile(patch);
        const PatchInfo info = ReadPatchInfo(text);
        EXPECT_EQ(info.problems, std::vector<std::string>{});
        ASSERT_NE(info.form, PatchForm::None);
        EXPECT_EQ(info.version, IniFile(patch.string()).ReadText("Header", "Version", "?"));
        std::string converted;
        EXPECT_EQ(info.needsConverting, ConvertPatchText(text, converted).versionRewritten);
        EXPECT_TRUE(info.voices.has_value());

        const Counts read{info.poly.modules.size() + info.common.modules.size(),
                          info.poly.cables.size() + info.common.cables.size()};
        if (info.form == PatchForm::Dump) {
            ++dumpForm;
            EXPECT_EQ(read, CountDumpRecords(text));
        } else {
            EXPECT_EQ(read, CountKeyValueRecords(text));
            EXPECT_TRUE(info.common.modules.empty());
        }
        for (const PatchArea* area : {&info.poly, &info.common}) {
            for (const PatchModule& module : area->modules)
                EXPECT_FALSE(module.typeName.empty()) << "type " << module.type;
        }
    }
    RecordProperty("patches", static_cast<int>(patches.size()));
    RecordProperty("dumpForm", dumpForm);
}

} // namespace
} // namespace kestrum
