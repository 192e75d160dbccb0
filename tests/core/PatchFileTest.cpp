// Converting patch files on disk: when a file is written, how, and that a
// failure never costs the user the old patch.

#include "TestFiles.h"
#include "common/Fixtures.h"
#include "common/PatchSweep.h"
#include "core/PatchConversion.h"
#include "core/PatchText.h"
#include "support/Error.h"
#include "support/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Runs ConvertPatchFile on patches in a temporary directory and then looks at what is left on
// disk: the bytes, the inode, the mode and the names in the directory. The expected result pairs
// kOldPatch with kConvertedPatch, which differ in the version, an added Retrig line and the type
// of the module. Failures are staged in two ways: by permission bits, and by a FileSystem
// installed in place of the current one that stops the writes or refuses the rename. The last two
// tests turn to the stored fixtures and convert copies of them.
const std::string kOldPatch = "[Header]\r\n"
                              "Version=Nord Modular patch 2.00\r\n"
                              "Voices=1\r\n"
                              "\r\n"
                              "[Voices]\r\n"
                              "[Module 1]\r\n"
                              "Type=60\r\n"
                              "[Notes]\r\n"
                              "Type=60\r\n";

// Type=60 becomes 71 under [Module 1] but stays 60 under [Notes], where the same words are the
// user's text. Retrig=0 goes right behind Voices=1, ahead of the empty line.
const std::string kConvertedPatch = "[Header]\r\n"
                                    "Version=Nord Modular patch 2.10\r\n"
                                    "Voices=1\r\n"
                                    "Retrig=0\r\n"
                                    "\r\n"
                                    "[Voices]\r\n"
                                    "[Module 1]\r\n"
                                    "Type=71\r\n"
                                    "[Notes]\r\n"
                                    "Type=60\r\n";

// A patch big enough that writing it takes more than one small block.
std::string LargeOldPatch() {
    std::string text = "[Header]\r\nVersion=Nord Modular patch 2.00\r\n";
    // The text starts at 43 bytes and grows by 37 to 40 bytes a module, so the loop ends after
    // module 5027 with 200016 bytes. Type 51 keeps its number in a conversion; it is the version
    // line that makes this patch old.
    for (int module = 1; text.size() < 200000; ++module)
        text += "[Module " + std::to_string(module) + "]\r\nType=51\r\nP7=1\r\nName=Osc\r\n";
    return text;
}

// googletest builds a new object for each test, so dir_ starts out fresh and the names found in it
// come from that test and its conversion alone.
class PatchFileTest : public testing::Test {
protected:
    std::string Patch(const std::string& name, const std::string& content) {
        const std::string path = dir_.File(name);
        WriteFile(path, content);
        return path;
    }

    TempDir dir_;
};

TEST_F(PatchFileTest, oldPatch_isRewrittenInPlace) {
    const std::string path = Patch("old.pch", kOldPatch);
    const ConvertResult result = ConvertPatchFile(path);
    EXPECT_EQ(result.outcome, ConvertResult::Outcome::Converted);
    EXPECT_EQ(result.versionValue, "Nord Modular patch 2.00");
    EXPECT_EQ(ReadFile(path), kConvertedPatch);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"old.pch"})
        << "no temporary file stays behind";
}

TEST_F(PatchFileTest, convertedPatch_isLeftAloneTheSecondTime) {
    const std::string path = Patch("old.pch", kOldPatch);
    ConvertPatchFile(path);
    // A file replaced by renaming a new one over it has another inode, even if the bytes are the
    // same. Comparing inodes therefore shows a needless rewrite that comparing contents would
    // miss.
    const ino_t inode = test::InodeOf(path);
    const ConvertResult again = ConvertPatchFile(path);
    EXPECT_EQ(again.outcome, ConvertResult::Outcome::Unchanged);
    EXPECT_EQ(again.versionValue, "Nord Modular patch 2.10");
    EXPECT_EQ(test::InodeOf(path), inode);
}

struct UnwrittenCase {
    const char* name;
    std::string content;
    std::optional<std::string> versionValue;
};

// googletest finds this overload by the argument's type and prints the name of the case when a
// test fails, not the raw bytes of the struct.
void PrintTo(const UnwrittenCase& c, std::ostream* os) {
    *os << c.name;
}

class UnwrittenPatchTest : public PatchFileTest,
                           public testing::WithParamInterface<UnwrittenCase> {};

// Changes that the scan makes in memory must not reach the disk unless the
// version line was rewritten; the file keeps its bytes and its identity.
TEST_P(UnwrittenPatchTest, fileIsNotWritten) {
    const std::string path = Patch("p.pch", GetParam().content);
    const ino_t inode = test::InodeOf(path);
    const ConvertResult result = ConvertPatchFile(path);
    EXPECT_EQ(result.outcome, ConvertResult::Outcome::Unchanged);
    EXPECT_EQ(result.versionValue, GetParam().versionValue);
    EXPECT_EQ(ReadFile(path), GetParam().content);
    EXPECT_EQ(test::InodeOf(path), inode);
}

// The rows hold what a rewrite would visibly change: old types 60 and 93 without a version line,
// LF line ends, a last line without an end. A version below [Notes] is text, so its row expects
// nullopt, the same as a patch with no version line at all.
const UnwrittenCase kUnwritten[] = {
    {"version3", "[Header]\nVersion=Nord Modular patch 3.0\nType=60\n", "Nord Modular patch 3.0"},
    {"version210", "Version=Nord Modular patch 2.10\r\n[Voices]", "Nord Modular patch 2.10"},
    {"noVersionLine", "[Module 1]\nType=60\nType=93\nRow=1\n[Voices]\n", std::nullopt},
    {"versionOnlyInNotes", "[Notes]\nVersion=2.00\n", std::nullopt},
    {"empty", "", std::nullopt},
};
// googletest takes only letters, digits and underscores in these names and wants them unique,
// which limits what the name of a case may be.
INSTANTIATE_TEST_SUITE_P(Unwritten, UnwrittenPatchTest, testing::ValuesIn(kUnwritten),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatchFileTest, writtenPatch_getsCrLfAfterEveryLine) {
    // Mixes LF, CR and a missing last line end. The "\n\r" counts as two line ends, not one, so it
    // yields an empty line before [Notes]. The bare value 1.0 is replaced by the full "Nord
    // Modular patch 2.10".
    const std::string path = Patch("lf.pch", "[Header]\nVersion=1.0\rName=a\n\r[Notes]\nend");
    ConvertPatchFile(path);
    EXPECT_EQ(ReadFile(path),
              "[Header]\r\nVersion=Nord Modular patch 2.10\r\nName=a\r\n\r\n[Notes]\r\nend\r\n");
}

TEST_F(PatchFileTest, nulBytesSurviveTheRewrite) {
    // The lengths are spelled out because a plain literal would stop at the first NUL. The result
    // has 61 bytes: the 37 from before, 22 more as the version value grows from 1 to 23
    // characters, and 2 for the line end added after the last line.
    const std::string before("Version=1\r\nName=a\0b\r\n[Notes]\r\n\0\0tail\0", 37);
    const std::string path = Patch("nul.pch", before);
    ConvertPatchFile(path);
    EXPECT_EQ(ReadFile(path),
              std::string(
                  "Version=Nord Modular patch 2.10\r\nName=a\0b\r\n[Notes]\r\n\0\0tail\0\r\n", 61));
}

TEST_F(PatchFileTest, dryRun_reportsTheConversionButWritesNothing) {
    const std::string path = Patch("old.pch", kOldPatch);
    bool told = false;
    // The second argument asks for the dry run. The callback must still fire and the outcome still
    // reads Converted, so a caller can't tell from the outcome alone that the disk was left as it
    // was.
    const ConvertResult result = ConvertPatchFile(path, true, [&told] { told = true; });
    EXPECT_EQ(result.outcome, ConvertResult::Outcome::Converted);
    EXPECT_TRUE(told);
    EXPECT_EQ(ReadFile(path), kOldPatch);
}

TEST_F(PatchFileTest, patchListNames_areNeverOpened) {
    // Neither exists: a load would fail, so no error means no attempt.
    EXPECT_EQ(ConvertPatchFile(dir_.File("list.pchlist")).outcome,
              ConvertResult::Outcome::SkippedPatchList);
    // The file name itself is an ordinary patch name; the directory above it is what gets the path
    // skipped. The match looks beyond the last part of the path.
    EXPECT_EQ(ConvertPatchFile(dir_.File("lists.pchlist/a.pch")).outcome,
              ConvertResult::Outcome::SkippedPatchList);
}

// The match on the list name heeds letter case: in capitals it does not count, and the file is
// converted.
TEST_F(PatchFileTest, patchListTextInCapitals_isConvertedLikeAPatch) {
    const std::string path = Patch("OLD.PCHLIST", kOldPatch);
    EXPECT_EQ(ConvertPatchFile(path).outcome, ConvertResult::Outcome::Converted);
    EXPECT_EQ(ReadFile(path), kConvertedPatch);
}

TEST_F(PatchFileTest, symbolicLink_staysALinkAndItsTargetIsRewritten) {
    ASSERT_EQ(::mkdir(dir_.File("store").c_str(), 0755), 0);
    const std::string target = Patch("store/real.pch", kOldPatch);
    const std::string link = dir_.File("link.pch");
    // The target is relative, so it resolves against the directory of the link and not against the
    // working directory of the test.
    ASSERT_EQ(::symlink("store/real.pch", link.c_str()), 0);

    EXPECT_EQ(ConvertPatchFile(link).outcome, ConvertResult::Outcome::Converted);

    struct stat status {};
    // lstat looks at the link itself, where stat would follow it. Had the new file been renamed
    // over the link, S_ISLNK would be false here and the target would still hold the old text.
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadFile(target), kConvertedPatch);
}

TEST_F(PatchFileTest, permissionBitsAreKept) {
    const std::string path = Patch("old.pch", kOldPatch);
    // 0604 is neither 0644 nor 0600, the modes a new file commonly gets, so it can only be found
    // again if the conversion carried it over.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ConvertPatchFile(path);
    EXPECT_EQ(test::ModeOf(path), 0604u);
}

TEST_F(PatchFileTest, missingFile_failsWithTheNameAsPassed) {
    const std::string path = dir_.File("missing.pch");
    try {
        ConvertPatchFile(path);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), ("Cannot open file " + path).c_str());
    }
    EXPECT_TRUE(dir_.Names().empty()) << "nothing is created";
}

TEST_F(PatchFileTest, readOnlyPatch_failsAndStaysAsItWas_thoughItsDirectoryIsWritable) {
    const std::string path = Patch("locked.pch", kOldPatch);
    // Renaming over a file needs write permission on its directory, not on the file. A conversion
    // that relied on the rename to fail would replace this read-only patch without complaint.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    bool told = false;
    // Root passes over permission bits, so the attempt has to run without privileges or the patch
    // would simply be converted. The returned string carries both the callback's flag and the
    // error.
    const std::string outcome = test::RunAsUnprivileged([&] {
        try {
            ConvertPatchFile(path, false, [&told] { told = true; });
            return std::string("converted");
        } catch (const Error& error) {
            return std::string(told ? "told, " : "not told, ") + error.what();
        }
    });
    EXPECT_EQ(outcome, "told, Cannot create file " + path);
    EXPECT_EQ(ReadFile(path), kOldPatch);
    EXPECT_EQ(test::ModeOf(path), 0444u);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"locked.pch"});
}

// Lets a few bytes through and then reports a full disk, or refuses the rename.
class FailingFileSystem : public FileSystem {
public:
    enum class Failure { DiskFullPartWay, RenameRefused };
    explicit FailingFileSystem(Failure failure)
        : failure_(failure), previous_(FileSystem::Install(this)) {}
    // Puts back whichever file system was installed before, so the object must not outlive the
    // scope it is meant to disturb.
    ~FailingFileSystem() override { FileSystem::Install(previous_); }

    long Write(int fd, const char* data, unsigned long size) override {
        if (failure_ == Failure::DiskFullPartWay) {
            // After 100 accepted bytes the next call fails. With one large buffer the first call
            // takes 100 bytes and returns a short count, and the writer meets ENOSPC when it tries
            // to write the rest.
            if (written_ >= 100) {
                errno = ENOSPC;
                return -1;
            }
            size = std::min<unsigned long>(size, 100);
            written_ += size;
        }
        return FileSystem::Write(fd, data, size);
    }

    int Rename(const char* from, const char* to) override {
        // Here the new file has been written in full, and the failure strikes at the last step,
        // when it should take the old one's place.
        if (failure_ == Failure::RenameRefused) {
            errno = EIO;
            return -1;
        }
        return FileSystem::Rename(from, to);
    }

private:
    Failure failure_;
    FileSystem* previous_;
    unsigned long written_ = 0;
};

class FailedWriteTest : public PatchFileTest,
                        public testing::WithParamInterface<FailingFileSystem::Failure> {};

TEST_P(FailedWriteTest, failedWrite_leavesTheOldPatchWhole) {
    const std::string old = LargeOldPatch();
    const std::string path = Patch("big.pch", old);
    bool told = false;
    {
        // The inner block ends the life of this object before the checks below, so they run with
        // the former file system in place.
        FailingFileSystem failing(GetParam());
        try {
            ConvertPatchFile(path, false, [&told] { told = true; });
            // ADD_FAILURE lets the test go on, where FAIL would return and leave the state of the
            // old patch unchecked.
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "Stream write error");
        }
    }
    EXPECT_TRUE(told) << "the new version is shown before the save";
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"big.pch"});
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedWriteTest,
                         testing::Values(FailingFileSystem::Failure::DiskFullPartWay,
                                         FailingFileSystem::Failure::RenameRefused));

// Our fixtures cover each form and oddity of real archives: every one passes the
// archive checks, and each old one converts to exactly its converted copy.
TEST(PatchFixtures, everyFixturePassesTheArchiveChecks) {
    TempDir dir;
    const test::SweepCounts counts =
        test::SweepPatches(test::PatchFilesUnder(test::PatchFixtures()), dir.Path());
    // These are the 5 rows marked "converts" and the 9 marked "current" in the fixture table of
    // PatchInfoTest.cpp. Adding a fixture means changing one of these counts as well.
    EXPECT_EQ(counts.converted, 5);
    EXPECT_EQ(counts.unchanged, 9);
}

TEST(PatchFixtures, oldFixturesConvertToTheirConvertedCopies) {
    TempDir dir;
    // The converted copies drive the loop, and each finds its old patch by having the same file
    // name. The conversion works on a copy, because it rewrites in place and would otherwise
    // change the fixture.
    for (const auto& expected : std::filesystem::directory_iterator(test::ConvertedFixtures())) {
        SCOPED_TRACE(expected.path().filename().string());
        const std::string copy = dir.File("copy.pch");
        WriteFile(copy, ReadFile(test::PatchFixtures() / expected.path().filename()));
        EXPECT_EQ(ConvertPatchFile(copy).outcome, ConvertResult::Outcome::Converted);
        EXPECT_EQ(ReadFile(copy), ReadFile(expected.path()));
    }
}

} // namespace
} // namespace kestrum
