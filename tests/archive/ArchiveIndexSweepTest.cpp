// The archive index and the sound fingerprint over a real patch archive: every
// patch has the fingerprint of its converted copy, and the index takes every
// patch in, readable, and finds it unchanged on the next refresh.

#include "common/Fixtures.h"
#include "common/SoundReadingFacts.h"
#include "common/TestFiles.h"
#include "core/PatchConversion.h"
#include "core/SoundFingerprint.h"
#include "platform/ArchiveIndex.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

// Reads each patch in two ways, separately and through ReadPatchSound, and then reads its
// converted copy; all of them must give the same fingerprint.
TEST(ArchiveIndexSweep, everyPatchSoundsAsItsConvertedCopy) {
    const auto archive = test::PatchArchive();
    if (!archive)
        GTEST_SKIP() << test::kNoArchiveMessage;
    int converted = 0;
    for (const auto& file : test::PatchFilesUnder(*archive)) {
        const std::string text = test::ReadFile(file.string());
        const PatchInfo info = ReadPatchInfo(text);
        const std::optional<SoundFingerprint> fingerprint = SoundFingerprintOf(text, info);
        // A patch without a module in either area has no sound to compare, and so no fingerprint,
        // rather than one that all empty patches would share.
        EXPECT_EQ(fingerprint.has_value(),
                  !info.poly.modules.empty() || !info.common.modules.empty())
            << file;
        const SoundReading sound = ReadPatchSound(text);
        EXPECT_EQ(sound.fingerprint, fingerprint) << file;
        EXPECT_EQ(test::IndexedFacts(sound.info), test::IndexedFacts(info)) << file;
        std::string after;
        // When the version was not rewritten there is no converted copy to compare with.
        if (!ConvertPatchText(text, after).versionRewritten)
            continue;
        ++converted;
        EXPECT_EQ(SoundFingerprintOf(after, ReadPatchInfo(after)), fingerprint) << file;
    }
    RecordProperty("converted", converted);
}

TEST(ArchiveIndexSweep, indexTakesEveryPatchInAndFindsItUnchanged) {
    const auto archive = test::PatchArchive();
    if (!archive)
        GTEST_SKIP() << test::kNoArchiveMessage;
    const std::size_t patches = test::PatchFilesUnder(*archive).size();
    // Declared before the index, so that the index, which has its database in this folder, is
    // destroyed first.
    const test::TempDir cache("kestrum-cache");
    ArchiveIndex index(cache.File("index.sqlite"));
    index.AddRoot(archive->string());
    const RefreshSummary first = index.Refresh();
    EXPECT_EQ(first.added, patches);
    EXPECT_EQ(first.unreadable, 0u);
    EXPECT_TRUE(first.folderErrors.empty());
    // Nothing was touched in between, so every patch must be recognised.
    const RefreshSummary second = index.Refresh();
    EXPECT_EQ(second.unchanged, patches);
    EXPECT_EQ(second.added + second.changed + second.removed + second.renamed, 0u);
    // Recorded for the report and not checked, since the number depends on the archive.
    RecordProperty("duplicate_groups", static_cast<int>(index.Duplicates().size()));
}

} // namespace
} // namespace kestrum
