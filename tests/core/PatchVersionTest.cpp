// Which names are patch lists, and the version a patch's text shows.

#include "core/PatchVersion.h"

#include "common/Fixtures.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>
#include <utility>

namespace kestrum {
namespace {

using test::ReadFile;

// Checks two free functions through tables of cases, so a new rule usually means a new row rather
// than a new test body. Each row pairs an input with the expected result, and a parameterised test
// compares the two. The version function gets inline texts for its edge cases first, then whole
// fixture files read from disk.
struct ExtensionCase {
    const char* name;
    bool isPatchList;
};

class PatchListExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(PatchListExtensionTest, recognisesTheExtensionInAnyLetterCase) {
    // The name is streamed because this suite has no name generator: a failing row would otherwise
    // show only its index.
    EXPECT_EQ(HasPatchListExtension(GetParam().name), GetParam().isPatchList) << GetParam().name;
}

// The extension must end the whole path, dot included: ".pchlist" alone counts, while "pchlist", a
// trailing blank or a folder called "lists.pchlist" does not.
INSTANTIATE_TEST_SUITE_P(
    Names, PatchListExtensionTest,
    testing::Values(ExtensionCase{"list.pchlist", true}, ExtensionCase{"LIST.PCHLIST", true},
                    ExtensionCase{"/home/me/Old.PchList", true}, ExtensionCase{".pchlist", true},
                    ExtensionCase{"a.pch", false}, ExtensionCase{"a.pchlist.pch", false},
                    ExtensionCase{"a.pchlists", false}, ExtensionCase{"lists.pchlist/a", false},
                    ExtensionCase{"a.pchlist ", false}, ExtensionCase{"pchlist", false},
                    ExtensionCase{"", false}));

struct VersionCase {
    // Becomes part of the test's name, so it must be unique in the table and free of blanks and
    // punctuation.
    const char* name;
    // A std::string with an explicit length keeps the "binary" row's leading zero byte; a plain C
    // string would end there and test empty text.
    std::string text;
    std::string version;
};

class PatchVersionTextTest : public testing::TestWithParam<VersionCase> {};

TEST_P(PatchVersionTextTest, showsTheVersionOfTheFirstHeader) {
    EXPECT_EQ(PatchVersionOfText(GetParam().text), GetParam().version);
}

// Only the first [Header] counts: versions 1, 2 and 3 in turn give "1", and a first header without
// the key gives kInvalidVersion even though the second holds 3.
INSTANTIATE_TEST_SUITE_P(
    Texts, PatchVersionTextTest,
    testing::Values(VersionCase{"old", "[Header]\r\nVersion=Nord Modular patch 2.00\r\n[Notes]\r\n",
                                "Nord Modular patch 2.00"},
                    VersionCase{"keyInOtherSectionOnly",
                                "[Header]\r\nName=x\r\n[Other]\r\nVersion=1\r\n", kInvalidVersion},
                    VersionCase{"binary", std::string("\0\x01\xff[", 4), kInvalidVersion},
                    VersionCase{"empty", "", kInvalidVersion},
                    VersionCase{"firstOccurrenceWins",
                                "[Header]\nVersion=1\nVersion=2\n[Header]\nVersion=3\n", "1"},
                    VersionCase{"secondHeaderNotConsulted",
                                "[Header]\nName=x\n[Header]\nVersion=3\n", kInvalidVersion}),
    [](const auto& info) { return std::string(info.param.name); });

// The version of each form; the 3.0 patch with an [Info] section before its header and a
// foreign section holding another "Version" key still shows its header's version.
TEST(PatchVersion, eachFixtureShowsTheVersionOfItsHeader) {
    const std::pair<const char*, const char*> cases[] = {
        {"Music Box 2.00.pch", "Nord Modular patch 2.00"},
        {"Drone 1.10.pch", "Nord Modular patch 1.10"},
        {"Ensemble 2.10.pch", "Nord Modular patch 2.10"},
        {"Sweep 3.0.pch", "Nord Modular patch 3.0"},
        {"Foreign Sections 3.0.pch", "Nord Modular patch 3.0"},
        {"Bracket Notes 2.00.pch", "Nord Modular patch 2.00"},
    };
    // EXPECT rather than ASSERT lets the remaining fixtures run after a mismatch.
    for (const auto& [name, version] : cases)
        EXPECT_EQ(PatchVersionOfText(ReadFile((test::PatchFixtures() / name).string())), version)
            << name;
}

} // namespace
} // namespace kestrum
