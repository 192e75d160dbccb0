#pragma once
// The checks run over every patch of a folder: our fixtures in every test run,
// and a real archive when KESTRUM_PATCH_ARCHIVE names one. Each patch is read
// from where it lies and converted only as a copy in a temporary folder.

#include "common/LineEnds.h"
#include "common/LineList.h"
#include "common/LineListConversion.h"
#include "common/LineListFiles.h"
#include "common/TestFiles.h"
#include "core/PatchConversion.h"
#include "core/PatchText.h"
#include "core/PatchVersion.h"
#include "platform/PatchFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace kestrum::test {

struct SweepCounts {
    int converted = 0;
    int unchanged = 0;
};

namespace sweep {

inline int NotesLine(const LineList& lines) {
    int at = 0;
    while (at < lines.LineCount() && !BeginsWithUpper(lines.LineAt(at), "[NOTES]"))
        ++at;
    return at;
}

// An older patch converts once: the version line becomes 2.10, the text path
// agrees with the line-list path, the notes stay byte for byte, and a second
// conversion leaves the file alone.
inline void CheckConverted(const std::string& original, const std::string& copy) {
    const std::string after = ReadFile(copy);
    EXPECT_NE(after.find("Version=Nord Modular patch 2.10\r\n"), std::string::npos);

    LineList byLines;
    byLines.SetText(original);
    EXPECT_TRUE(ConvertPatchLines(byLines));
    EXPECT_EQ(byLines.Text(), after) << "the text path and the line-list path differ";

    StringSink inPieces;
    PatchTextConversion conversion(&inPieces);
    for (std::size_t at = 0; at < original.size(); at += 5)
        conversion.Feed(std::string_view(original).substr(at, 5));
    EXPECT_TRUE(conversion.Finish().versionRewritten);
    EXPECT_EQ(inPieces.text, after) << "the text read in pieces converts otherwise";

    LineList before;
    before.SetText(original);
    LineList now;
    now.SetText(after);
    const int tail = before.LineCount() - NotesLine(before);
    ASSERT_GE(now.LineCount(), tail);
    for (int i = 1; i <= tail; ++i)
        EXPECT_EQ(now.LineAt(now.LineCount() - i), before.LineAt(before.LineCount() - i));

    EXPECT_EQ(ConvertPatchFile(copy).outcome, ConvertResult::Outcome::Unchanged);
    EXPECT_EQ(ReadFile(copy), after);
}

} // namespace sweep

// Runs every check on each patch and counts how many converted.
inline SweepCounts SweepPatches(const std::vector<std::filesystem::path>& patches,
                                const std::filesystem::path& scratch) {
    SweepCounts counts;
    const std::filesystem::path copy = scratch / "copy.pch";
    for (const std::filesystem::path& patch : patches) {
        SCOPED_TRACE(patch.string());
        const std::string original = ReadFile(patch);

        LineList list;
        LoadFromTextFile(list, patch.string());
        EXPECT_EQ(list.Text(), WithCrLfEnds(original))
            << "a load and save changes more than line ends";

        EXPECT_EQ(ReadPatchVersion(patch.string()), PatchVersionOfText(original))
            << "the version read as far as needed differs from the whole text's";

        WriteFile(copy, original);
        const ConvertResult::Outcome outcome = ConvertPatchFile(copy.string()).outcome;
        EXPECT_NE(outcome, ConvertResult::Outcome::NotAPatch) << "a real patch is a patch";
        if (outcome == ConvertResult::Outcome::Unchanged) {
            ++counts.unchanged;
            EXPECT_EQ(ReadFile(copy), original);
        } else {
            ++counts.converted;
            sweep::CheckConverted(original, copy.string());
        }
    }
    return counts;
}

} // namespace kestrum::test
