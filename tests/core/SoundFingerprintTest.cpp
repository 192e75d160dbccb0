// The sound fingerprint: the table of README ("Patches that sound the same")
// on our fixtures of one patch, the conversion of every old fixture, and the
// text it is the hash of.

#include "core/SoundFingerprint.h"

#include "common/Fixtures.h"
#include "common/SoundReadingFacts.h"
#include "common/TestFiles.h"
#include "core/PatchConversion.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

std::optional<SoundFingerprint> FingerprintOfText(const std::string& text) {
    return SoundFingerprintOf(text, ReadPatchInfo(text));
}

std::optional<SoundFingerprint> FingerprintOfFile(const std::filesystem::path& file) {
    return FingerprintOfText(test::ReadFile(file.string()));
}

struct SoundCase {
    const char* file;
    bool soundsLikeThePluck;
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.file;
}

// "Pluck 2.10.pch" is the patch; each row is it changed one way. Renamed and
// moved files are the same bytes: the index's tests show those.
const SoundCase kSoundCases[] = {
    {"Pluck 2.00.pch", true},           // the old form it was converted from
    {"Pluck 3.0.pch", true},            // the dump form, cable ends in other orders
    {"Pluck relabelled.pch", true},     // patch name, labels, notes and places
    {"Pluck one parameter.pch", false}, // the filter's P3: 70 to 71
    {"Pluck one cable.pch", false},     // the mixer's second input now from the oscillator
    {"Pluck cable colour.pch", false},  // one cable yellow instead of red
};

class SoundFingerprintTableTest : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundFingerprintTableTest, isThePlucksExactlyWhenTheSoundIs) {
    const std::optional<SoundFingerprint> pluck =
        FingerprintOfFile(test::FixturePath("sound/Pluck 2.10.pch"));
    const std::optional<SoundFingerprint> other =
        FingerprintOfFile(test::FixturePath(std::string("sound/") + GetParam().file));
    ASSERT_TRUE(pluck && other);
    EXPECT_EQ(*other == *pluck, GetParam().soundsLikeThePluck);
}

INSTANTIATE_TEST_SUITE_P(Pluck, SoundFingerprintTableTest, testing::ValuesIn(kSoundCases));

// Every old fixture has the fingerprint of its converted self, whatever the
// conversion renumbers or adds.
TEST(SoundFingerprint, isTheSameBeforeAndAfterConversion) {
    int converted = 0;
    int renumberedOrGivenParameters = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::PatchFixtures())) {
        const std::string text = test::ReadFile(entry.path().string());
        std::string after;
        if (!ConvertPatchText(text, after).versionRewritten)
            continue;
        ++converted;
        EXPECT_EQ(FingerprintOfText(text), FingerprintOfText(after)) << entry.path();
        if (SoundFingerprintText(ReadPatchInfo(text)) != SoundFingerprintText(ReadPatchInfo(after)))
            ++renumberedOrGivenParameters;
    }
    EXPECT_GE(converted, 5);
    EXPECT_GE(renumberedOrGivenParameters, 2); // Music Box and Drone
}

// Read once, a patch gives the fingerprint and every fact the index keeps
// that reading it as it is and converting it for the fingerprint give.
TEST(SoundFingerprint, readingOnceGivesWhatReadingTwiceGives) {
    int converted = 0;
    for (const auto& folder : {test::PatchFixtures(), test::FixturePath("sound")}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string text = test::ReadFile(entry.path().string());
            const PatchInfo info = ReadPatchInfo(text);
            const SoundReading sound = ReadPatchSound(text);
            EXPECT_EQ(sound.fingerprint, SoundFingerprintOf(text, info)) << entry.path();
            EXPECT_EQ(test::IndexedFacts(sound.info), test::IndexedFacts(info)) << entry.path();
            converted += info.needsConverting ? 1 : 0;
        }
    }
    EXPECT_GE(converted, 5);
}

// The text names each module by index and type with its parameters, then
// each cable by colour and ends, in an order of their own: a cable that joins
// two inputs starts at the lower one, whichever end the file gives first.
TEST(SoundFingerprint, textHoldsModulesThenCablesInOrder) {
    const std::string dump = "[Header]\r\nVersion=Nord Modular patch 3.0\r\n"
                             "0 127 0 127 2 0 0 1 4000 2 1 0 1 1 1 1 1 1 1 1 1 1 1\r\n"
                             "[/Header]\r\n[ModuleDump]\r\n1\r\n3 81 1 0\r\n1 8 0 0\r\n"
                             "[/ModuleDump]\r\n[ModuleDump]\r\n0\r\n4 43 0 0\r\n[/ModuleDump]\r\n"
                             "[CableDump]\r\n1\r\n3 3 1 0 3 0 0\r\n0 1 0 1 3 0 0\r\n"
                             "[/CableDump]\r\n[CableDump]\r\n0\r\n[/CableDump]\r\n"
                             "[ParameterDump]\r\n1\r\n1 8 3 64 0 2\r\n[/ParameterDump]\r\n"
                             "[ParameterDump]\r\n0\r\n4 43 2 100 1\r\n[/ParameterDump]\r\n"
                             "[NameDump]\r\n1\r\n1 Osc\r\n3 Amp\r\n[/NameDump]\r\n";
    EXPECT_EQ(SoundFingerprintText(ReadPatchInfo(dump)), "area 1\n"
                                                         "m 1 8: 64 0 2\n"
                                                         "m 3 81:\n"
                                                         "c 0 1o0 3i0\n"
                                                         "c 3 3i0 3i1\n"
                                                         "area 0\n"
                                                         "m 4 43: 100 1\n");
}

// The old form names each parameter: one it skips is no value.
TEST(SoundFingerprint, textMarksAParameterTheOldFormSkips) {
    const std::string old = "[Header]\nVersion=Nord Modular patch 2.10\nVoices=1\n\n"
                            "[Module 1]\nType=43\nCol=0\nRow=0\nP0=5\nP2=7\n\n[Notes]\nCount=0\n";
    EXPECT_EQ(SoundFingerprintText(ReadPatchInfo(old)), "area 1\nm 1 43: 5 - 7\narea 0\n");
}

TEST(SoundFingerprint, aPatchWithoutModulesHasNone) {
    EXPECT_FALSE(FingerprintOfText(""));
    EXPECT_FALSE(FingerprintOfText("[Header]\nVersion=Nord Modular patch 2.10\n\n[Notes]\n"));
}

TEST(SoundFingerprint, hexNamesItInSixteenDigits) {
    const SoundFingerprint fingerprint{0x0123456789abcdefULL};
    EXPECT_EQ(fingerprint.Hex(), "0123456789abcdef");
    EXPECT_EQ(SoundFingerprint::FromHex("0123456789ABCDEF"), fingerprint);
    for (const char* bad : {"", "0123456789abcde", "0123456789abcdeg", "0123456789abcdef0"})
        EXPECT_FALSE(SoundFingerprint::FromHex(bad)) << bad;
}

// The hash is fixed for good: fingerprints are kept in the index files of
// earlier versions.
TEST(SoundFingerprint, hashIsFnv1aOfTheText) {
    const std::optional<SoundFingerprint> pluck =
        FingerprintOfFile(test::FixturePath("sound/Pluck 2.10.pch"));
    ASSERT_TRUE(pluck);
    const std::string text = SoundFingerprintText(
        ReadPatchInfo(test::ReadFile(test::FixturePath("sound/Pluck 2.10.pch"))));
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001b3ULL;
    EXPECT_EQ(pluck->value, hash);
}

} // namespace
} // namespace kestrum
