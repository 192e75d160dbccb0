// What the version display asks of a file before and while it reads the version.

#include "core/PatchVersion.h"

#include "TestFiles.h"
#include "common/Fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kestrum {
namespace {

using test::TempDir;
using test::WriteFile;

struct ExtensionCase {
    const char* name;
    bool isPatchList;
};

class PatchListExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(PatchListExtensionTest, recognisesTheExtensionInAnyLetterCase) {
    EXPECT_EQ(HasPatchListExtension(GetParam().name), GetParam().isPatchList) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PatchListExtensionTest,
    testing::Values(ExtensionCase{"list.pchlist", true}, ExtensionCase{"LIST.PCHLIST", true},
                    ExtensionCase{"/home/me/Old.PchList", true}, ExtensionCase{".pchlist", true},
                    ExtensionCase{"a.pch", false}, ExtensionCase{"a.pchlist.pch", false},
                    ExtensionCase{"a.pchlists", false}, ExtensionCase{"lists.pchlist/a", false},
                    ExtensionCase{"a.pchlist ", false}, ExtensionCase{"pchlist", false},
                    ExtensionCase{"", false}));

TEST(PatchVersion, onlyExistingNonDirectoriesCountAsFiles) {
    TempDir dir;
    WriteFile(dir.File("a.pch"), "");
    ASSERT_EQ(::mkdir(dir.File("sub.pch").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("a.pch", dir.File("link.pch").c_str()), 0);
    ASSERT_EQ(::symlink("gone.pch", dir.File("dangling.pch").c_str()), 0);

    EXPECT_TRUE(IsExistingPlainFile(dir.File("a.pch")));
    EXPECT_TRUE(IsExistingPlainFile(dir.File("link.pch")));
    EXPECT_FALSE(IsExistingPlainFile(dir.File("sub.pch")));
    EXPECT_FALSE(IsExistingPlainFile(dir.File("dangling.pch")));
    EXPECT_FALSE(IsExistingPlainFile(dir.File("missing.pch")));
    EXPECT_FALSE(IsExistingPlainFile(""));
}

TEST(PatchVersion, readsTheHeadersVersion_orTellsItIsInvalid) {
    TempDir dir;
    WriteFile(dir.File("old.pch"), "[Header]\r\nVersion=Nord Modular patch 2.00\r\n[Notes]\r\n");
    WriteFile(dir.File("nokey.pch"), "[Header]\r\nName=x\r\n[Other]\r\nVersion=1\r\n");
    WriteFile(dir.File("binary.pch"), std::string("\0\x01\xff[", 4));

    EXPECT_EQ(ReadPatchVersion(dir.File("old.pch")), "Nord Modular patch 2.00");
    EXPECT_EQ(ReadPatchVersion(dir.File("nokey.pch")), kInvalidVersion);
    EXPECT_EQ(ReadPatchVersion(dir.File("binary.pch")), kInvalidVersion);
    EXPECT_EQ(ReadPatchVersion(dir.File("missing.pch")), kInvalidVersion);
    EXPECT_EQ(std::string(kInvalidVersion), "-- invalid version --");
}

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
    for (const auto& [name, version] : cases)
        EXPECT_EQ(ReadPatchVersion((test::PatchFixtures() / name).string()), version) << name;
}

} // namespace
} // namespace kestrum
