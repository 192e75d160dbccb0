// The patch operations on files: converting a patch file (when it is written,
// how, and that a failure never costs the user the old patch), reading the
// version it shows, and writing a patch list file.

#include "common/FakeFileSystem.h"
#include "common/Fixtures.h"
#include "common/PatchSweep.h"
#include "common/TestFiles.h"
#include "core/PatchConversion.h"
#include "core/PatchVersion.h"
#include "platform/PatchFiles.h"
#include "support/Error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {
namespace {

using test::FakeFileSystem;
using test::MessageOf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Kind = test::FileSystemCall::Kind;

// The callback holds a reference to told, so the caller's bool must outlive the returned options.
// It turns true once the conversion reports a rewritten version, which a test can then compare
// with whether the save went through.
ConvertOptions Telling(bool& told, bool dryRun = false) {
    ConvertOptions options;
    options.dryRun = dryRun;
    options.onVersionRewritten = [&told] { told = true; };
    return options;
}

// Type=60 stands both under a module and under [Notes], so a conversion that ran on into the notes
// would change the second one and show up against kConvertedPatch.
const std::string kOldPatch = "[Header]\r\n"
                              "Version=Nord Modular patch 2.00\r\n"
                              "Voices=1\r\n"
                              "\r\n"
                              "[Voices]\r\n"
                              "[Module 1]\r\n"
                              "Type=60\r\n"
                              "[Notes]\r\n"
                              "Type=60\r\n";

// Three lines differ from kOldPatch: the version becomes 2.10, Retrig=0 comes in after the Voices
// line, and the module's Type=60 becomes 71. The same text in the notes stays 60.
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
    // The loop is bounded by size, not by a number of modules. One module takes 37 bytes with a
    // one-digit number and 40 with four digits, so about 5000 of them are made.
    for (int module = 1; text.size() < 200000; ++module)
        text += "[Module " + std::to_string(module) + "]\r\nType=51\r\nP7=1\r\nName=Osc\r\n";
    return text;
}

class PatchFileTest : public testing::Test {
protected:
    // Pointing XDG_STATE_HOME into the temporary folder keeps the recovery copies of an in-place
    // rewrite out of the real user's state folder, and lets a test find them under .state.
    PatchFileTest() : state_("XDG_STATE_HOME", dir_.File(".state").c_str()) {}

    std::string Patch(const std::string& name, const std::string& content) {
        const std::string path = dir_.File(name);
        WriteFile(path, content);
        return path;
    }
    // Leaves out .state, which the conversion may create for its recovery copies. What remains is
    // what lies beside the patch, so a leftover temporary file makes the comparison fail.
    std::vector<std::string> Names() const {
        std::vector<std::string> names = dir_.Names();
        names.erase(std::remove(names.begin(), names.end(), ".state"), names.end());
        return names;
    }

    // Must stay declared before state_: members are built in this order, and the constructor takes
    // the value for state_ from dir_. On the way out the environment is put away first, while the
    // folder still exists.
    TempDir dir_;

private:
    test::ScopedEnvironment state_;
};

TEST_F(PatchFileTest, oldPatch_isRewrittenInPlace) {
    const std::string path = Patch("old.pch", kOldPatch);
    const ConvertResult result = ConvertPatchFile(path);
    EXPECT_EQ(result.outcome, ConvertResult::Outcome::Converted);
    // The value reported is the one found in the file, not the 2.10 that was written in its place.
    EXPECT_EQ(result.versionValue, "Nord Modular patch 2.00");
    EXPECT_EQ(ReadFile(path), kConvertedPatch);
    EXPECT_EQ(Names(), std::vector<std::string>{"old.pch"}) << "no temporary file stays behind";
}

TEST_F(PatchFileTest, convertedPatch_isLeftAloneTheSecondTime) {
    const std::string path = Patch("old.pch", kOldPatch);
    ConvertPatchFile(path);
    // Equal bytes would not show whether the file was written again. A replacement exists beside
    // the old file until it is renamed over it, so it has another inode number, and an unchanged
    // number rules that out.
    const ino_t inode = test::InodeOf(path);
    const ConvertResult again = ConvertPatchFile(path);
    EXPECT_EQ(again.outcome, ConvertResult::Outcome::Unchanged);
    EXPECT_EQ(again.versionValue, "Nord Modular patch 2.10");
    EXPECT_EQ(test::InodeOf(path), inode);
}

struct UnwrittenCase {
    const char* name;
    std::string content;
    // Empty when the scan meets no version line before the notes; a Version= line that stands only
    // under [Notes] does not count.
    std::optional<std::string> versionValue;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then show the case's name instead of its raw fields.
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

// Each text holds something that a rewrite would alter. In version3 these are the bare \n line
// ends and, in a module, a Type=60; in version210 it is the last line without a line end;
// noVersionLine has module types but no version to rewrite.
const UnwrittenCase kUnwritten[] = {
    {"version3", "[Header]\nVersion=Nord Modular patch 3.0\nType=60\n", "Nord Modular patch 3.0"},
    {"version210", "Version=Nord Modular patch 2.10\r\n[Voices]", "Nord Modular patch 2.10"},
    {"noVersionLine", "[Module 1]\nType=60\nType=93\nRow=1\n[Voices]\n", std::nullopt},
    {"versionOnlyInNotes", "[Notes]\nVersion=2.00\n", std::nullopt},
    {"empty", "", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Unwritten, UnwrittenPatchTest, testing::ValuesIn(kUnwritten),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatchFileTest, writtenPatch_getsCrLfAfterEveryLine) {
    // The input mixes the forms of line end: \n, a lone \r, and \n\r. The last counts as two ends,
    // not one, which gives the empty line before [Notes]. The final "end" has no line end and
    // gains one.
    const std::string path =
        Patch("lf.pch", "[Header]\nVersion=Nord Modular patch 1.0\rName=a\n\r[Notes]\nend");
    ConvertPatchFile(path);
    EXPECT_EQ(ReadFile(path),
              "[Header]\r\nVersion=Nord Modular patch 2.10\r\nName=a\r\n\r\n[Notes]\r\nend\r\n");
}

// A large patch is read twice rather than held: the second reading must write
// exactly what the conversion of the whole text gives.
TEST_F(PatchFileTest, largePatch_isConvertedByteForByteAsItsWholeText) {
    std::string old = "[Header]\nVersion=Nord Modular patch 2.00\n";
    // The limit is 3 MiB, 3145728 bytes. The bare \n line ends and the last line without an end
    // make the output differ from the input in length all the way through, so any slip where two
    // blocks meet shifts the rest.
    for (int module = 1; old.size() < (3u << 20); ++module)
        old += "[Module " + std::to_string(module) + "]\nType=93\nRow=1\n\n";
    old += "[VOICES]\n[Notes]\nend";
    const std::string path = Patch("large.pch", old);
    std::string expected;
    // Stops the test here if the text does not count as rewritten: the file would then not be
    // written at all, and comparing it with the expected text would prove nothing.
    ASSERT_TRUE(ConvertPatchText(old, expected).versionRewritten);
    EXPECT_EQ(ConvertPatchFile(path).outcome, ConvertResult::Outcome::Converted);
    // Compared as a plain bool because EXPECT_EQ would print both texts, each of several
    // megabytes, when they differ.
    EXPECT_TRUE(ReadFile(path) == expected);
}

TEST_F(PatchFileTest, nulBytesSurviveTheRewrite) {
    // The length is passed because a string built from the literal alone would end at its first
    // NUL. The lines are 30, 10 and 9 bytes with their line ends, and the unfinished last one has
    // 7, together 56. Any edit to the text has to change this number too.
    const std::string before("Version=Nord Modular patch 1\r\nName=a\0b\r\n[Notes]\r\n\0\0tail\0",
                             56);
    const std::string path = Patch("nul.pch", before);
    ConvertPatchFile(path);
    // 61 is the 56 bytes from before, plus 3 because the version grows from "1" to "2.10", plus 2
    // for the line end added after the last NUL.
    EXPECT_EQ(ReadFile(path),
              std::string(
                  "Version=Nord Modular patch 2.10\r\nName=a\0b\r\n[Notes]\r\n\0\0tail\0\r\n", 61));
}

TEST_F(PatchFileTest, dryRun_reportsTheConversionButWritesNothing) {
    const std::string path = Patch("old.pch", kOldPatch);
    bool told = false;
    const ConvertResult result = ConvertPatchFile(path, Telling(told, true));
    // A dry run gives the same outcome and the same callback as a real one, so a caller cannot
    // tell from the result alone that nothing was written.
    EXPECT_EQ(result.outcome, ConvertResult::Outcome::Converted);
    EXPECT_TRUE(told);
    EXPECT_EQ(ReadFile(path), kOldPatch);
}

TEST_F(PatchFileTest, patchListNames_areNeverOpened) {
    // Neither exists: a load would fail, so no error means no attempt.
    EXPECT_EQ(ConvertPatchFile(dir_.File("list.pchlist")).outcome,
              ConvertResult::Outcome::SkippedPatchList);
    // The match is on the whole path, not just the file name: here .pchlist stands only in the
    // folder's name, and a.pch inside it is still skipped.
    EXPECT_EQ(ConvertPatchFile(dir_.File("lists.pchlist/a.pch")).outcome,
              ConvertResult::Outcome::SkippedPatchList);
}

// The skip goes by small letters only. In capitals the same ending does not mark a list, so the
// file is opened and converted.
TEST_F(PatchFileTest, patchListTextInCapitals_isConvertedLikeAPatch) {
    const std::string path = Patch("OLD.PCHLIST", kOldPatch);
    EXPECT_EQ(ConvertPatchFile(path).outcome, ConvertResult::Outcome::Converted);
    EXPECT_EQ(ReadFile(path), kConvertedPatch);
}

TEST_F(PatchFileTest, symbolicLink_staysALinkAndItsTargetIsRewritten) {
    ASSERT_EQ(::mkdir(dir_.File("store").c_str(), 0755), 0);
    const std::string target = Patch("store/real.pch", kOldPatch);
    const std::string link = dir_.File("link.pch");
    // A relative target is resolved from the link's own folder, so store/real.pch leads to the
    // file made above whatever the working directory is.
    ASSERT_EQ(::symlink("store/real.pch", link.c_str()), 0);

    EXPECT_EQ(ConvertPatchFile(link).outcome, ConvertResult::Outcome::Converted);

    // lstat describes the link itself, where stat would follow it. A rename onto the link's path
    // would have left a regular file here and the target unconverted, so the conversion has to
    // work on the file the link leads to.
    struct stat status {};
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadFile(target), kConvertedPatch);
}

TEST_F(PatchFileTest, permissionBitsAreKept) {
    const std::string path = Patch("old.pch", kOldPatch);
    // 0604 is a mode that creating a file under a usual umask does not give, so finding it
    // afterwards means the bits were carried over to the new file.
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
    // The failure comes before anything is written, so not even a temporary file may appear in the
    // folder.
    EXPECT_TRUE(Names().empty()) << "nothing is created";
}

// Renaming a new file over an old one needs write permission on the folder, not on the file. A
// conversion that relied on the rename alone would replace a 0444 patch, so it has to respect the
// file's own permission first.
TEST_F(PatchFileTest, readOnlyPatch_failsAndStaysAsItWas_thoughItsDirectoryIsWritable) {
    const std::string path = Patch("locked.pch", kOldPatch);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    bool told = false;
    // Root is not held back by mode bits, so the work must run without that privilege for the
    // refusal to happen. The flag is read inside the work and comes back as part of the text, so
    // the test does not need the variable itself to be shared.
    const std::string outcome = test::RunAsUnprivileged([&] {
        try {
            ConvertPatchFile(path, Telling(told));
            return std::string("converted");
        } catch (const Error& error) {
            return std::string(told ? "told, " : "not told, ") + error.what();
        }
    });
    EXPECT_EQ(outcome, "told, Cannot create file " + path);
    EXPECT_EQ(ReadFile(path), kOldPatch);
    EXPECT_EQ(test::ModeOf(path), 0444u);
    EXPECT_EQ(Names(), std::vector<std::string>{"locked.pch"});
}

struct WriteFailureCase {
    const char* name;
    // The kind of call that is refused. A refused write strikes only after some data has gone out;
    // the other kinds fail the first time they are tried.
    Kind call;
    int error;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedWriteTest : public PatchFileTest,
                        public testing::WithParamInterface<WriteFailureCase> {};

// Refuses one step of the save at a time, from the first data to the final rename. Whichever it
// is, the message is the same, the old bytes are still under the patch's name and the temporary
// file is gone.
TEST_P(FailedWriteTest, failedWrite_leavesTheOldPatchWhole) {
    const std::string old = LargeOldPatch();
    const std::string path = Patch("big.pch", old);
    bool told = false;
    {
        // The fake is not handed to ConvertPatchFile; it acts for as long as it exists. The inner
        // block ends it before the checks, which then look at the real files.
        FakeFileSystem fs;
        fs.chunk = 100;
        // Returns the errno to fail with, or 0 to let the call through. With chunk at 100 the
        // first write sees 0 bytes written and passes; a later one sees at least 100 and fails,
        // leaving a partly written file to deal with.
        fs.fail = [c = GetParam()](const test::FileSystemCall& call, std::size_t written) {
            return call.kind == c.call && (call.kind != Kind::Write || written >= 100) ? c.error
                                                                                       : 0;
        };
        EXPECT_EQ(MessageOf([&] { ConvertPatchFile(path, Telling(told)); }), "Stream write error");
    }
    // The callback fires before the first write, so a caller that shows the new version has to
    // expect an error after it and must not take the callback as proof of a saved file.
    EXPECT_TRUE(told) << "the new version is shown before the save";
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"big.pch"});
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedWriteTest,
                         testing::Values(WriteFailureCase{"diskFullPartWay", Kind::Write, ENOSPC},
                                         WriteFailureCase{"tooLargePartWay", Kind::Write, EFBIG},
                                         WriteFailureCase{"syncRefused", Kind::SyncData, EIO},
                                         WriteFailureCase{"renameRefused", Kind::Rename, EIO}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatchFileTest, fifo_cannotBeOpened_atOnce) {
    const std::string path = dir_.File("fifo.pch");
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    // Opening a FIFO for reading normally waits until a writer comes. If the conversion did wait,
    // the alarm would end the child after five seconds instead of leaving the whole test run
    // hanging.
    const std::string message = test::RunInChild(
        [] { ::alarm(5); }, [&path] { return MessageOf([&] { ConvertPatchFile(path); }); });
    EXPECT_EQ(message, "Cannot open file " + path);
}

// A rename would give a.pch a new inode and leave b.pch with the old text. A patch with more than
// one name is therefore rewritten in place, which the shared inode number and the converted text
// under the other name both show.
TEST_F(PatchFileTest, hardLinkedPatch_staysOneFileUnderBothNames) {
    const std::string path = Patch("a.pch", kOldPatch);
    ASSERT_EQ(::link(path.c_str(), dir_.File("b.pch").c_str()), 0);
    EXPECT_EQ(ConvertPatchFile(path).outcome, ConvertResult::Outcome::Converted);
    EXPECT_EQ(ReadFile(dir_.File("b.pch")), kConvertedPatch);
    EXPECT_EQ(test::InodeOf(dir_.File("b.pch")), test::InodeOf(path));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.pch", "b.pch"}));
}

// Another program appends to the patch while it is being converted: its
// bytes must not be lost in a replaced file.
TEST_F(PatchFileTest, patchChangedWhileConverted_isNotWritten) {
    const std::string path = Patch("old.pch", kOldPatch);
    ConvertOptions options;
    // The callback runs between the reading of the patch and its save, which makes it the point
    // where another program's write can be played out without threads or timing.
    options.onVersionRewritten = [&path] {
        std::ofstream(path, std::ios::app) << "Appended=1\r\n";
    };
    EXPECT_EQ(MessageOf([&] { ConvertPatchFile(path, options); }),
              path + " changed while it was being converted");
    // The patch stays unconverted, old version and all, with the appended line intact. Converting
    // it again would start from the new contents.
    EXPECT_EQ(ReadFile(path), kOldPatch + "Appended=1\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"old.pch"});
}

// A rewrite in place that fails part way says where the old patch is kept.
TEST_F(PatchFileTest, inPlaceRewriteFailingPartWay_namesTheRecoveryCopy) {
    const std::string path = Patch("a.pch", kOldPatch);
    // The second name is what forces the rewrite in place; with a single name the patch would be
    // replaced by a rename and no recovery copy would be needed.
    ASSERT_EQ(::link(path.c_str(), dir_.File("b.pch").c_str()), 0);
    FakeFileSystem fs;
    fs.chunk = 16;
    // Only writes to the patch itself fail, and only once 16 bytes are out. The recovery copy is
    // written to another path, so it is complete by the time the patch is damaged.
    fs.fail = [&path](const test::FileSystemCall& call, std::size_t written) {
        return call.kind == Kind::Write && call.path == path && written >= 16 ? EIO : 0;
    };
    const std::string message = MessageOf([&] { ConvertPatchFile(path); });
    // Only the start of the copy's name is fixed: the patch's name and a dot. What follows is left
    // open, so the test compares a prefix and takes the full path from the message.
    const std::string prefix = "Stream write error; the original is kept in " +
                               dir_.File(".state/kestrum/recovery/a.pch.");
    // An assertion, not an expectation, because the next line cuts the path out of the message.
    // Without the folder in it, find would give npos and substr would throw.
    ASSERT_TRUE(message.starts_with(prefix)) << message;
    EXPECT_EQ(ReadFile(message.substr(message.find(dir_.File(".state")))), kOldPatch);
}

// ---------------------------------------------------------------- version

TEST(PatchVersionFileTest, onlyExistingRegularFilesCount) {
    TempDir dir;
    WriteFile(dir.File("a.pch"), "");
    ASSERT_EQ(::mkdir(dir.File("sub.pch").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("a.pch", dir.File("link.pch").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo.pch").c_str(), 0666), 0);
    EXPECT_TRUE(IsRegularFile(dir.File("a.pch")));
    // Links are followed, so it is the target's type that decides: a link to a regular file counts
    // as one.
    EXPECT_TRUE(IsRegularFile(dir.File("link.pch")));
    EXPECT_FALSE(IsRegularFile(dir.File("sub.pch")));
    EXPECT_FALSE(IsRegularFile(dir.File("fifo.pch")));
    EXPECT_FALSE(IsRegularFile(dir.File("missing.pch")));
}

TEST(PatchVersionFileTest, readsTheHeadersVersion_orTellsItIsInvalid) {
    TempDir dir;
    WriteFile(dir.File("old.pch"), "[Header]\r\nVersion=Nord Modular patch 2.00\r\n[Notes]\r\n");
    ::mkfifo(dir.File("fifo.pch").c_str(), 0666);
    EXPECT_EQ(ReadPatchVersion(dir.File("old.pch")), "Nord Modular patch 2.00");
    // Failure is told by the return value, not by an exception: a missing file, a FIFO and a
    // device all give kInvalidVersion.
    EXPECT_EQ(ReadPatchVersion(dir.File("missing.pch")), kInvalidVersion);
    EXPECT_EQ(test::RunInChild([] { ::alarm(5); },
                               [&dir] { return ReadPatchVersion(dir.File("fifo.pch")); }),
              kInvalidVersion);
    // This device never reaches an end and never gives a line end, so a reader that did not turn
    // it away by its type would go on reading.
    EXPECT_EQ(ReadPatchVersion("/dev/zero"), kInvalidVersion);
    for (const auto& patch : test::PatchFilesUnder(test::PatchFixtures())) {
        EXPECT_EQ(ReadPatchVersion(patch.string()), PatchVersionOfText(ReadFile(patch.string())))
            << patch;
    }
}

// The version is read only as far as its answer needs: a file whose header
// comes first is not read to its end.
TEST(PatchVersionFileTest, readsNoFurtherThanTheVersion) {
    TempDir dir;
    const std::string path = dir.File("big.pch");
    WriteFile(path, "[Header]\r\nVersion=Nord Modular patch 2.00\r\n" +
                        std::string(4 * RegularFile::kBlockSize, '\n'));
    // The second header lies four blocks of empty lines behind the first. An answer taken from the
    // later text would show as "never read".
    std::ofstream(path, std::ios::app) << "[Header]\r\nVersion=never read\r\n";
    EXPECT_EQ(ReadPatchVersion(path), "Nord Modular patch 2.00");
}

// Whether a file needs converting, as the file list's mark asks it: the same
// answer as the whole text gives, read only until a line settles it.
TEST(PatchNeedsConversionFileTest, agreesWithTheWholeText_forEveryFixture) {
    for (const auto& patch : test::PatchFilesUnder(test::PatchFixtures())) {
        // The expected bool is wrapped in an optional, so an answer left open, std::nullopt,
        // counts as a mismatch and not as false.
        EXPECT_EQ(PatchFileNeedsConversion(RegularFile::Open(patch.string())),
                  std::optional(PatchTextNeedsConversion(ReadFile(patch.string()))))
            << patch;
    }
}

TEST(PatchNeedsConversionFileTest, readsNoFurtherThanItsLimit) {
    TempDir dir;
    const std::string old = "Version=Nord Modular patch 2.00\r\n";
    // Settled by the version line within the limit.
    const std::string settled = dir.File("settled.pch");
    // The version line starts at byte 1002 and takes 33 bytes, so it ends at 1035. A limit of 2048
    // covers it; one of 1024 cuts it after 22 bytes, in the middle of the word "patch", and half a
    // version line must not settle anything.
    WriteFile(settled, std::string(1000, 'x') + "\r\n" + old);
    EXPECT_EQ(PatchFileNeedsConversion(RegularFile::Open(settled), 2048), true);
    // The version line runs past the limit: the answer stays open.
    EXPECT_EQ(PatchFileNeedsConversion(RegularFile::Open(settled), 1024), std::nullopt);
    const std::string tooLate = dir.File("toolate.pch");
    // Here the limit ends among the empty lines, long before the version line at byte 3000. Not
    // having seen one yet is no reason to answer false.
    WriteFile(tooLate, std::string(3000, '\n') + old);
    EXPECT_EQ(PatchFileNeedsConversion(RegularFile::Open(tooLate), 1024), std::nullopt);
    // A whole file that names no version would not be rewritten.
    const std::string none = dir.File("none.pch");
    // 1000 line ends and the 8 bytes of [Header] make exactly 1008, the limit used below. Reaching
    // the limit and the end of the file together counts as having read it whole, so the answer is
    // false and not open.
    WriteFile(none, std::string(1000, '\n') + "[Header]");
    EXPECT_EQ(PatchFileNeedsConversion(RegularFile::Open(none), 1008), false);
    WriteFile(dir.File("empty.pch"), "");
    EXPECT_EQ(PatchFileNeedsConversion(RegularFile::Open(dir.File("empty.pch"))), false);
}

// A conversion asked for the version finds what ReadPatchVersion finds, in
// its own single reading of the file.
struct HeaderVersionCase {
    const char* name;
    std::string content;
    // What both readers must give for the content; kInvalidVersion where no [Header] section
    // supplies a version.
    std::string version;
};

class HeaderVersionTest : public ::testing::TestWithParam<HeaderVersionCase> {};

TEST_P(HeaderVersionTest, conversionFindsTheHeaderVersionInItsOneReading) {
    TempDir dir;
    const std::string path = dir.File("patch.pch");
    WriteFile(path, GetParam().content);
    EXPECT_EQ(ReadPatchVersion(path), GetParam().version);
    ConvertOptions options;
    options.findHeaderVersion = true;
    // Created only after ReadPatchVersion has run, so that the reading done there is not counted
    // with the conversion's own.
    FakeFileSystem fs;
    const ConvertResult result = ConvertPatchFile(path, options);
    EXPECT_EQ(result.headerVersion, GetParam().version);
    // One entry with a count of 1: a single file was read, and a single time. Looking up the
    // header version through a separate reading would raise one of the two numbers.
    ASSERT_EQ(fs.reads.size(), 1u);
    EXPECT_EQ(fs.reads.begin()->second, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Patches, HeaderVersionTest,
    ::testing::Values(
        HeaderVersionCase{"oldPatch", kOldPatch, "Nord Modular patch 2.00"},
        HeaderVersionCase{"newPatch", "[Header]\r\nVersion=Nord Modular patch 3.0\r\n[Notes]\r\n",
                          "Nord Modular patch 3.0"},
        // The conversion stops at the first version line; the header's comes later.
        HeaderVersionCase{"headerAfterAnotherVersionLine",
                          "Version=3.0\r\n[Header]\r\nVersion=Nord Modular patch 2.00\r\n",
                          "Nord Modular patch 2.00"},
        HeaderVersionCase{"noHeader", "[Module 1]\r\nVersion=Nord Modular patch 3.0\r\n",
                          kInvalidVersion},
        HeaderVersionCase{"lastLineWithoutLineEnd", "[Header]\r\nVersion=Nord Modular patch 3.0",
                          "Nord Modular patch 3.0"},
        HeaderVersionCase{"emptyFile", "", kInvalidVersion}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderVersionFileTest, fixturesGiveTheVersionReadPatchVersionGives) {
    for (const auto& patch : test::PatchFilesUnder(test::PatchFixtures())) {
        TempDir dir;
        const std::string path = dir.File("patch.pch");
        WriteFile(path, ReadFile(patch.string()));
        // Has to be read before the conversion, which may rewrite the file to 2.10, while
        // headerVersion reports what the file said beforehand. The fixture is copied first for the
        // same reason: converting it directly would change it.
        const std::string version = ReadPatchVersion(path);
        ConvertOptions options;
        options.findHeaderVersion = true;
        EXPECT_EQ(ConvertPatchFile(path, options).headerVersion, version) << patch;
    }
}

TEST(HeaderVersionFileTest, notAskedFor_isNotLookedUp) {
    TempDir dir;
    const std::string path = dir.File("patch.pch");
    WriteFile(path, kOldPatch);
    // Empty means the version was not asked for. That differs from kInvalidVersion, which says it
    // was looked for and not found.
    EXPECT_EQ(ConvertPatchFile(path).headerVersion, std::nullopt);
}

// ---------------------------------------------------------------- patch list

TEST(PatchListFileTest, savingOverAnOldList_replacesItWhole) {
    TempDir dir;
    const std::string path = dir.File("Old.pchlist");
    // The old list is longer than the new one, so writing over it without cutting it off would
    // leave the tail of the old names behind the new text.
    WriteFile(path, "1\r\nmany.pch\r\nmore.pch\r\nstill more.pch\r\n");
    WritePatchList(path, {"a.pch"});
    EXPECT_EQ(ReadFile(path), "1\r\na.pch\r\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Old.pchlist"});
}

// Checks the type of the error as well as its text: another exception with the right words gets a
// prefix and fails the comparison. The IoError handler comes first because handlers are tried in
// order and the general one could otherwise take it.
std::string IoMessageOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const IoError& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("not an I/O error: ") + error.what();
    }
    return "no error";
}

TEST(PatchListFileTest, missingFolder_isAnInvalidFilename) {
    TempDir dir;
    EXPECT_EQ(IoMessageOf([&] { WritePatchList(dir.File("nowhere/x.pchlist"), {"a.pch"}); }),
              "Invalid filename");
}

// The folder may be written to, so as with a read-only patch a bare rename would succeed. The
// list's own mode has to be respected, and that shows only without root's privileges.
TEST(PatchListFileTest, readOnlyList_isNotReplaced) {
    TempDir dir;
    const std::string path = dir.File("kept.pchlist");
    WriteFile(path, "1\r\nold.pch\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string message = test::RunAsUnprivileged(
        [&] { return IoMessageOf([&] { WritePatchList(path, {"new.pch"}); }); });
    EXPECT_EQ(message, "File access denied");
    EXPECT_EQ(ReadFile(path), "1\r\nold.pch\r\n");
}

TEST(PatchListFileTest, failedWrite_leavesTheOldListWhole) {
    TempDir dir;
    const std::string path = dir.File("kept.pchlist");
    WriteFile(path, "1\r\nold.pch\r\n");
    {
        FakeFileSystem full;
        full.chunk = 5;
        // The new list has 23 bytes: its count and two names, each with a line end. In chunks of 5
        // it needs several writes; the first passes and the next finds the disk full, with the old
        // list still in place.
        full.fail = [](const test::FileSystemCall& call, std::size_t written) {
            return call.kind == Kind::Write && written > 0 ? ENOSPC : 0;
        };
        EXPECT_EQ(IoMessageOf([&] {
                      WritePatchList(path, {"new.pch", "newer.pch"});
                  }),
                  "Disk full");
    }
    EXPECT_EQ(ReadFile(path), "1\r\nold.pch\r\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.pchlist"});
}

// Our fixtures cover each form and oddity of real archives: every one passes the
// archive checks, and each old one converts to exactly its converted copy.
TEST(PatchFixtures, everyFixturePassesTheArchiveChecks) {
    TempDir dir;
    const test::SweepCounts counts =
        test::SweepPatches(test::PatchFilesUnder(test::PatchFixtures()), dir.Path());
    // These totals are tied to the set of fixtures, 14 in all. Adding or removing one means
    // changing the number it belongs to.
    EXPECT_EQ(counts.converted, 5);
    EXPECT_EQ(counts.unchanged, 9);
}

TEST(PatchFixtures, oldFixturesConvertToTheirConvertedCopies) {
    TempDir dir;
    for (const auto& expected : std::filesystem::directory_iterator(test::ConvertedFixtures())) {
        // Each round works on the same copy.pch, so without this trace a failure would not tell
        // which fixture it came from.
        SCOPED_TRACE(expected.path().filename().string());
        const std::string copy = dir.File("copy.pch");
        // The pairing is by file name: each converted file must have an original of the same name.
        // An old fixture without a converted copy is not visited by this loop.
        WriteFile(copy, ReadFile(test::PatchFixtures() / expected.path().filename()));
        EXPECT_EQ(ConvertPatchFile(copy).outcome, ConvertResult::Outcome::Converted);
        EXPECT_EQ(ReadFile(copy), ReadFile(expected.path()));
    }
}

} // namespace
} // namespace kestrum
