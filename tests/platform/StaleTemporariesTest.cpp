// What a killed run left beside the patches goes at the next run, and only
// that: a user's file is never taken, whatever its name.

#include "platform/StaleTemporaries.h"

#include "common/TestFiles.h"

#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {
namespace {

using test::TempDir;

// What the test puts under the tested name. Only a Regular entry may go: the other four stay even
// when their name and age both match.
enum class Kind { Regular, Link, Folder, SecondLink, OtherOwner };

struct LeftoverCase {
    const char* label;
    const char* name;
    Kind kind;
    long ageSeconds; // how long it stood untouched when the run comes
    bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.label;
}

// One hour and one minute, in seconds. The cases need only one age on each side of the limit, so a
// limit anywhere between the two passes.
constexpr long kOld = 3600;
constexpr long kFresh = 60;

class StaleTemporariesTest : public testing::TestWithParam<LeftoverCase> {};

TEST_P(StaleTemporariesTest, onlyOurOwnOldTemporariesAreRemoved) {
    const LeftoverCase& c = GetParam();
    if (c.kind == Kind::OtherOwner && !test::IsRoot())
        GTEST_SKIP() << "needs root to give a file to another user";
    TempDir dir;
    const std::string path = dir.File(c.name);
    switch (c.kind) {
    case Kind::Regular:
    case Kind::OtherOwner:
        dir.Put(c.name, "half a patch");
        if (c.kind == Kind::OtherOwner) {
            ASSERT_EQ(::chown(path.c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser), 0);
        }
        break;
    case Kind::Link:
        dir.Put("target.pch", "a patch");
        // The target is a regular file, so a check that follows links would take this entry for an
        // ordinary leftover.
        ASSERT_EQ(::symlink(dir.File("target.pch").c_str(), path.c_str()), 0);
        break;
    case Kind::Folder:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        break;
    case Kind::SecondLink:
        dir.Put("kept.pch", "a patch");
        // Both names now lead to one regular file of the same owner, so its link count of 2 is
        // what sets it apart from a plain leftover.
        ASSERT_EQ(::link(dir.File("kept.pch").c_str(), path.c_str()), 0);
        break;
    }
    dir.Put("patch.pch", "the patch beside");

    // The files were made a moment ago, so the clock passed in is moved forward instead: with
    // kOld, everything in the folder looks an hour old, patch.pch included.
    const std::vector<std::string> removed =
        RemoveStaleTemporaries(dir.Path(), std::time(nullptr) + c.ageSeconds);

    struct stat status {};
    // lstat looks at the name itself, so a link counts as present whatever became of its target.
    EXPECT_EQ(::lstat(path.c_str(), &status) != 0, c.removed);
    EXPECT_EQ(removed, c.removed ? std::vector<std::string>{path} : std::vector<std::string>{});
    EXPECT_EQ(test::ReadFile(dir.File("patch.pch")), "the patch beside");
}

// A name matches when it has a leading dot, a stem, ".kst-" and exactly six letters or digits.
// Each near miss breaks one part: "a1B2c" has five characters, "a1B2c3d" seven, "a1B2-3" a hyphen,
// and "..kst-a1B2c3" nothing between the dot and the mark.
INSTANTIATE_TEST_SUITE_P(
    Leftovers, StaleTemporariesTest,
    testing::Values(
        LeftoverCase{"oursAndOld", ".p0001.pch.kst-a1B2c3", Kind::Regular, kOld, true},
        LeftoverCase{"oursWithALongName", ".Bass lead (v2).pch.kst-ZZZZZZ", Kind::Regular, kOld,
                     true},
        LeftoverCase{"oursButFresh_anotherRunMayBeWritingIt", ".p0001.pch.kst-a1B2c3",
                     Kind::Regular, kFresh, false},
        LeftoverCase{"notHidden", "p0001.pch.kst-a1B2c3", Kind::Regular, kOld, false},
        LeftoverCase{"suffixTooShort", ".p0001.pch.kst-a1B2c", Kind::Regular, kOld, false},
        LeftoverCase{"suffixTooLong", ".p0001.pch.kst-a1B2c3d", Kind::Regular, kOld, false},
        LeftoverCase{"suffixNotOfMkstemp", ".p0001.pch.kst-a1B2-3", Kind::Regular, kOld, false},
        LeftoverCase{"noStem", "..kst-a1B2c3", Kind::Regular, kOld, false},
        LeftoverCase{"otherMark", ".p0001.pch.tmp-a1B2c3", Kind::Regular, kOld, false},
        LeftoverCase{"aLink", ".p0001.pch.kst-a1B2c3", Kind::Link, kOld, false},
        LeftoverCase{"aFolder", ".p0001.pch.kst-a1B2c3", Kind::Folder, kOld, false},
        LeftoverCase{"aSecondNameOfAFile", ".p0001.pch.kst-a1B2c3", Kind::SecondLink, kOld, false},
        LeftoverCase{"anotherUsers", ".p0001.pch.kst-a1B2c3", Kind::OtherOwner, kOld, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The failure shows only as an empty result: an exception would fail the test.
TEST(StaleTemporaries, folderThatCannotBeRead_removesNothingAndSaysNothing) {
    EXPECT_TRUE(RemoveStaleTemporaries("/nonexistent/folder").empty());
}

} // namespace
} // namespace kestrum
