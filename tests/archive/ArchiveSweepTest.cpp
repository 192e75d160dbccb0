// Every patch of a real archive goes through the same checks as our fixtures:
// a load and save keeps its bytes, its version reads as an INI value, and a copy
// of it converts once (older patches) or stays byte for byte (2.10 and 3.x).

#include "common/Fixtures.h"
#include "common/PatchSweep.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

TEST(ArchiveSweep, everyPatchOfTheArchivePassesTheFixtureChecks) {
    const auto archive = test::PatchArchive();
    if (!archive)
        GTEST_SKIP() << test::kNoArchiveMessage;

    const auto patches = test::PatchFilesUnder(*archive);
    ASSERT_FALSE(patches.empty()) << "no .pch file below " << archive->string();
    const test::TempDir scratch("kestrum-sweep");
    const test::SweepCounts counts = test::SweepPatches(patches, scratch.Path());
    EXPECT_EQ(counts.converted + counts.unchanged, static_cast<int>(patches.size()));
    RecordProperty("patches", static_cast<int>(patches.size()));
    RecordProperty("converted", counts.converted);
}

} // namespace
} // namespace kestrum
