// kestrum-convert as a user runs it: its report, its errors, its exit status.

#include "common/ProgramRun.h"
#include "common/TestFiles.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {
namespace {

using test::HiddenFileCount;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The conversion changes two values of this patch: the version 2.00 becomes 2.10 and the module
// type 60 becomes 71. Both texts have the same length, so the tests compare whole contents; a
// file's size would not tell the old one from the converted one.
const std::string kOld = "[Header]\r\nVersion=Nord Modular patch 2.00\r\n[Module 1]\r\nType=60\r\n";
const std::string kConverted =
    "[Header]\r\nVersion=Nord Modular patch 2.10\r\n[Module 1]\r\nType=71\r\n";
// Type=60 is in here on purpose: the same line is rewritten in kOld, so a conversion that ignored
// the version would show up as a changed file.
const std::string kNew = "[Header]\r\nVersion=Nord Modular patch 3.0\r\nType=60\r\n";

using test::Conditions;
using test::ProgramRun;

// Conditions left empty give an ordinary run. Tests that need a limit or an unprivileged user pass
// them as designated initialisers, such as {.fileSizeLimit = 16 * 1024}.
ProgramRun RunConvert(const std::vector<std::string>& arguments, Conditions conditions = {}) {
    return test::RunProgram("kestrum-convert", arguments, conditions);
}

// Every run keeps its recovery copies in a folder of its own, open to the
// unprivileged user.
class ConvertCliTest : public testing::Test {
protected:
    // state_ is declared before stateHome_, so its folder exists by the time its path goes into
    // the variable, and on destruction the variable's guard goes first. Moving stateHome_ above
    // state_ would read the path of an object not yet constructed.
    ConvertCliTest() : stateHome_("XDG_STATE_HOME", state_.Path().c_str()) {}

    // Returns the full path, which is what the program prints for a file found in dir_. The name
    // may hold a subfolder, as in "sub/d.pch"; the tests create that folder with Dir first.
    std::string Put(const std::string& name, const std::string& content) {
        const std::string path = dir_.File(name);
        WriteFile(path, content);
        return path;
    }
    // The mode is still cut down by the process's umask, so a test that depends on exact
    // permissions sets them with chmod afterwards.
    std::string Dir(const std::string& name) {
        const std::string path = dir_.File(name);
        ::mkdir(path.c_str(), 0777);
        return path;
    }

    TempDir state_;
    TempDir dir_;

private:
    test::ScopedEnvironment stateHome_;
};

// The ending .pch is matched in any mix of capitals, so A.PCH and c.Pch are both taken up. Files
// with another ending are passed over without a line in the report and without being counted.
TEST_F(ConvertCliTest, directory_convertsItsPatchesInOrderOfNameWithoutRegardToCase) {
    const std::string d = dir_.Path();
    Put("b.pch", kOld);
    Put("A.PCH", kNew);
    Put("c.Pch", "[Module 1]\r\nType=60\r\n");
    // This name ends in .pch, so the scan picks it up, yet it is reported as skipped although its
    // content is an old patch. list.pchlist below holds the same content but does not end in .pch,
    // so it is not mentioned at all.
    Put("y.pchlist.pch", kOld);
    Put("notes.txt", kOld);
    Put("list.pchlist", kOld);
    Dir("sub");
    Put("sub/d.pch", kOld);

    const ProgramRun run = RunConvert({d});

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "unchanged (Nord Modular patch 3.0)\t" + d +
                           "/A.PCH\n"
                           "converted\t" +
                           d +
                           "/b.pch\n"
                           "unchanged (no version line)\t" +
                           d +
                           "/c.Pch\n"
                           "skipped\t" +
                           d + "/y.pchlist.pch\n");
    // The summary goes to standard error, which leaves standard output with one line per file, a
    // tab between the verdict and the path.
    EXPECT_EQ(run.err, "1 converted, 2 unchanged, 1 skipped, 0 failed\n");
    EXPECT_EQ(ReadFile(d + "/b.pch"), kConverted);
    EXPECT_EQ(ReadFile(d + "/notes.txt"), kOld);
    EXPECT_EQ(ReadFile(d + "/sub/d.pch"), kOld) << "subdirectories only with --recursive";
}

// Within a folder its files and links are reported first and its subfolders are entered
// afterwards, so b.pch, link.pch and linked come before anything in a, and a/x.pch before
// a/deeper/y.pch.
TEST_F(ConvertCliTest, recursive_descendsIntoSubdirectoriesButNotThroughLinks) {
    const std::string d = dir_.Path();
    Put("b.pch", kOld);
    Dir("a");
    Put("a/x.pch", kOld);
    Dir("a/deeper");
    Put("a/deeper/y.pch", kOld);
    Dir("dir.pch"); // a directory is no patch, whatever its name
    Put("dir.pch/z.pch", kOld);
    // This folder holds no patch, so the expected report has no line for it: folders entered are
    // not reported themselves.
    Dir("elsewhere");
    // Both link targets are relative and resolve from the folder that holds the link, so they stay
    // inside the tree being converted. One leads to a folder and is skipped, the other to a patch
    // and is followed.
    ASSERT_EQ(::symlink("a", dir_.File("linked").c_str()), 0);
    ASSERT_EQ(::symlink("a/x.pch", dir_.File("link.pch").c_str()), 0);
    Put("elsewhere/w.txt", "");

    const ProgramRun run = RunConvert({"--recursive", d});

    EXPECT_EQ(run.status, 0) << run.err;
    // link.pch is reached before its target a/x.pch. Converting through the link rewrites a/x.pch,
    // so when the scan gets there the file already says 2.10 and counts as unchanged. That gives
    // four converted (b, link, y, z), one unchanged and one skipped.
    EXPECT_EQ(run.out, "converted\t" + d + "/b.pch\n" +        //
                           "converted\t" + d + "/link.pch\n" + // its target is inside
                           "skipped (link to a folder)\t" + d + "/linked\n" +
                           "unchanged (Nord Modular patch 2.10)\t" + d + "/a/x.pch\n" +
                           "converted\t" + d + "/a/deeper/y.pch\n" + //
                           "converted\t" + d + "/dir.pch/z.pch\n");
    EXPECT_EQ(run.err, "4 converted, 1 unchanged, 1 skipped, 0 failed\n");
    // lstat looks at the link itself, where stat would look at its target. A rewrite that renamed
    // a new file over the link's name would leave a regular file here and the target unconverted.
    struct stat status {};
    ASSERT_EQ(::lstat(dir_.File("link.pch").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
}

// Someone else's link in a folder being converted must not lead the run to a
// file elsewhere on the system; --follow-links says the user wants it.
TEST_F(ConvertCliTest, linkLeadingOutOfTheFolder_isSkippedUnlessLinksAreFollowed) {
    // A second temporary folder, so the target lies outside the folder given on the command line.
    TempDir elsewhere;
    const std::string victim = elsewhere.File("victim.pch");
    WriteFile(victim, kOld);
    ASSERT_EQ(::symlink(victim.c_str(), dir_.File("innocent.pch").c_str()), 0);
    const std::string path = dir_.File("innocent.pch");

    // The run without the option has to come first: the one below converts the victim, after which
    // there would be no old content left to protect.
    const ProgramRun run = RunConvert({dir_.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "skipped (link leads outside the folders named)\t" + path + "\n");
    EXPECT_EQ(ReadFile(victim), kOld);

    const ProgramRun followed = RunConvert({"--follow-links", dir_.Path()});
    EXPECT_EQ(followed.out, "converted\t" + path + "\n");
    EXPECT_EQ(ReadFile(victim), kConverted);
}

// The target is outside any folder named, as in the test before, but here the user typed the
// link's own path, and that is enough without --follow-links.
TEST_F(ConvertCliTest, linkNamedOnTheCommandLine_isFollowed) {
    TempDir elsewhere;
    const std::string target = elsewhere.File("target.pch");
    WriteFile(target, kOld);
    ASSERT_EQ(::symlink(target.c_str(), dir_.File("link.pch").c_str()), 0);
    const ProgramRun run = RunConvert({"--quiet", dir_.File("link.pch")});
    EXPECT_EQ(run.out, "converted\t" + dir_.File("link.pch") + "\n");
    EXPECT_EQ(ReadFile(target), kConverted);
}

// A file named directly is taken whatever its ending, hence one.txt. The .pchlist file holds the
// same bytes and is still skipped, so there it is the name that decides.
TEST_F(ConvertCliTest, file_isConvertedAsTheWindowConvertsIt) {
    const std::string patch = Put("one.txt", kOld);
    const std::string list = Put("old.pchlist", kOld);
    const ProgramRun run = RunConvert({"--quiet", patch, list});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "converted\t" + patch + "\nskipped\t" + list + "\n");
    EXPECT_EQ(run.err, "") << "--quiet leaves out the summary";
    EXPECT_EQ(ReadFile(patch), kConverted);
    EXPECT_EQ(ReadFile(list), kOld);
}

TEST_F(ConvertCliTest, dryRun_reportsButWritesNothing) {
    const std::string patch = Put("old.pch", kOld);
    // Comparing contents alone would miss a file replaced by an identical copy; a replacement made
    // by renaming would have another inode number.
    const ino_t inode = test::InodeOf(patch);
    const ProgramRun run = RunConvert({"--dry-run", dir_.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "would convert\t" + patch + "\n");
    EXPECT_EQ(run.err, "1 would be converted, 0 unchanged, 0 skipped, 0 failed\n");
    EXPECT_EQ(ReadFile(patch), kOld);
    EXPECT_EQ(test::InodeOf(patch), inode);
}

// The missing file is named first, so the conversion of the second shows that the error did not
// end the run. One failure is enough for exit status 1, even though another file was converted.
TEST_F(ConvertCliTest, failure_isReportedAndTheRunGoesOn) {
    const std::string missing = dir_.File("missing.pch");
    const std::string patch = Put("old.pch", kOld);
    const ProgramRun run = RunConvert({missing, patch});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "converted\t" + patch + "\n");
    EXPECT_EQ(run.err, "kestrum-convert: " + missing +
                           ": No such file or directory\n"
                           "1 converted, 0 unchanged, 0 skipped, 1 failed\n");
}

TEST_F(ConvertCliTest, readOnlyPatch_failsAndStaysWhole_whileTheOthersConvert) {
    const std::string locked = Put("a.pch", kOld);
    const std::string open = Put("b.pch", kOld);
    // Mode 0444 takes away the right to write and 0666 grants it to everybody, whatever the umask
    // left when the files were made. The program has to run unprivileged because root is not held
    // back by permission bits.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0666), 0);

    const ProgramRun run = RunConvert({dir_.Path()}, {.unprivileged = true});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "converted\t" + open + "\n");
    EXPECT_EQ(run.err, "kestrum-convert: " + locked +
                           ": Permission denied\n"
                           "1 converted, 0 unchanged, 0 skipped, 1 failed\n");
    EXPECT_EQ(ReadFile(locked), kOld);
    EXPECT_EQ(ReadFile(open), kConverted);
    // The test process created the patch and is its owner. If the program, running as another
    // user, had put a new file in its place, the owner would have changed with it.
    struct stat status {};
    ASSERT_EQ(::stat(open.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid()) << "the patch keeps its owner";
}

TEST_F(ConvertCliTest, unreadableDirectory_isReportedAndTheRunGoesOn) {
    const std::string closed = Dir("closed");
    Put("closed/a.pch", kOld);
    // With mode 0 the folder can be neither listed nor entered by an ordinary user. The mode is
    // put back right after the run, before anything is checked, so that the temporary folder can
    // be cleared away even if an expectation fails.
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    const std::string patch = Put("b.pch", kOld);
    ASSERT_EQ(::chmod(patch.c_str(), 0666), 0);

    const ProgramRun run =
        RunConvert({"--recursive", "--quiet", dir_.Path()}, {.unprivileged = true});
    ::chmod(closed.c_str(), 0777);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "converted\t" + patch + "\n");
    // --quiet drops the summary but not the errors, so the one error line is all that is left on
    // standard error.
    EXPECT_EQ(run.err, "kestrum-convert: " + closed + ": Permission denied\n");
}

// A write that stops part way (here at the file-size limit, as on a full disk)
// must leave the old patch as it was, and no temporary file beside it; the
// limit's signal does not end the run, which goes on with the next file.
TEST_F(ConvertCliTest, writeStoppedAtTheFileSizeLimit_failsThatFileAndTheRunGoesOn) {
    // Whole modules are added until the text reaches at least 64 KiB, four times the 16 KiB limit
    // set below, so the write is bound to hit it. small.pch is far below the limit and sorts after
    // big.pch, which makes it the file that shows the run going on.
    std::string big = kOld;
    while (big.size() < 64 * 1024)
        big += "[Module]\r\nType=60\r\nName=Filler\r\n";
    const std::string patch = Put("big.pch", big);
    const std::string small = Put("small.pch", kOld);

    const ProgramRun run = RunConvert({dir_.Path()}, {.fileSizeLimit = 16 * 1024});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "converted\t" + small + "\n");
    EXPECT_EQ(run.err, "kestrum-convert: " + patch +
                           ": File too large\n"
                           "1 converted, 0 unchanged, 0 skipped, 1 failed\n");
    // The old content has to be there in full, not cut off at 16 KiB as it would be had the patch
    // been overwritten directly and abandoned.
    EXPECT_EQ(ReadFile(patch), big);
    EXPECT_EQ(ReadFile(small), kConverted);
    EXPECT_EQ(HiddenFileCount(dir_.Path()), 0);
}

// The scan reads the file a block at a time: a patch much larger than the
// memory the process may use converts all the same.
TEST_F(ConvertCliTest, patchLargerThanTheMemoryAllowed_isConverted) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
    // 24 << 20 is 25,165,824 lone line feeds. Each comes out as CR LF, so the result is about 48
    // MiB, more than the 32 MiB of memory allowed: the program cannot hold the whole output at
    // once.
    std::string blankLines(24 << 20, '\n');
    const std::string patch = Put("huge.pch", "Version=Nord Modular patch 1.10\r\n" + blankLines);
    const ProgramRun run = RunConvert({"--quiet", patch}, {.memoryLimit = 32 << 20});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "converted\t" + patch + "\n");
    // The size is asked of the file system instead of reading the file back. It has to be the 33
    // bytes of the new version line plus two bytes for each blank line, 33 + 2 * 25,165,824 =
    // 50,331,681.
    struct stat status {};
    ASSERT_EQ(::stat(patch.c_str(), &status), 0);
    EXPECT_EQ(static_cast<std::size_t>(status.st_size),
              std::string("Version=Nord Modular patch 2.10\r\n").size() + 2 * blankLines.size());
}

// Only a patch is rewritten: the deciding version line must be of the form the
// older editors write. Any other file keeps every byte, whatever it holds.
struct PatchOrNotCase {
    // Becomes part of the test's name through the lambda at the end of the instantiation.
    // GoogleTest accepts letters, digits and underscores there, which is why a case is called
    // version2_0 and not version2.0.
    const char* name;
    std::string content;
    std::string report; // the report's word for the file, before the tab
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name when
// a test fails; without it, it would fall back on dumping the object's raw bytes.
void PrintTo(const PatchOrNotCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertPatchOrNotTest : public ConvertCliTest,
                              public testing::WithParamInterface<PatchOrNotCase> {};

// The expected report also chooses the checks: a converted file is examined for its new version
// line, any other verdict demands the same bytes and the same inode.
TEST_P(ConvertPatchOrNotTest, onlyAPatchIsRewritten_anythingElseKeepsEveryByte) {
    const PatchOrNotCase& c = GetParam();
    const std::string file = Put("file.pch", c.content);
    const ino_t inode = test::InodeOf(file);
    const ProgramRun run = RunConvert({file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.report + "\t" + file + "\n");
    if (c.report == "converted") {
        // The line is searched for in its exact final form. The cases that come in with small
        // letters, with bare LF or with bare CR must therefore all end up with the standard
        // spelling and with CR LF.
        EXPECT_NE(ReadFile(file).find("Version=Nord Modular patch 2.10\r\n"), std::string::npos);
        return;
    }
    // The comparison is wrapped in EXPECT_TRUE so that a mismatch prints the message alone;
    // EXPECT_EQ would print both contents, which in one case run to ten megabytes.
    EXPECT_TRUE(ReadFile(file) == c.content) << "the file keeps every byte";
    EXPECT_EQ(test::InodeOf(file), inode) << "and is not written at all";
    // A file that is no patch counts as skipped and not as failed, which fits the exit status of 0
    // demanded above.
    if (c.report == "skipped (not a patch)") {
        EXPECT_EQ(run.err, "0 converted, 0 unchanged, 1 skipped, 0 failed\n");
    }
}

// Builds a file of mostly arbitrary bytes with something close to a version line in the middle, so
// that finding that line is not enough to make the file a patch.
std::string Binary() {
    // The length is given because the text holds zero bytes, at the first of which the string
    // would otherwise end. The literal is split after \x7f because E is a hexadecimal digit and
    // would be read as part of the escape.
    std::string bytes("\x7f"
                      "ELF\x02\x01\x01\0\0\0",
                      10);
    // 37 is odd, so i * 37 % 256 goes through all 256 byte values before it repeats, 16 times in
    // 4096 steps. Zero bytes, CR and LF are therefore among them. The loop below does the same in
    // another order with 91.
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>(i * 37 % 256);
    // The line feed in front puts this text on a line of its own, and the words behind the number
    // keep it from having the form of a patch's version line.
    bytes += "\nVersion=Nord Modular patch 2.00 (linked in)\n";
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>(i * 91 % 256);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Contents, ConvertPatchOrNotTest,
    testing::Values(
        PatchOrNotCase{"oldPatch", kOld, "converted"},
        PatchOrNotCase{"smallLetters",
                       "[header]\r\nversion=nord modular patch 2.00\r\n[module 1]\r\ntype=60\r\n",
                       "converted"},
        PatchOrNotCase{"trailingBlanks", "[Header]\r\nVersion=Nord Modular patch 2.00 \t \r\n",
                       "converted"},
        PatchOrNotCase{"version2_0", "[Header]\nVersion=Nord Modular patch 2.0\n", "converted"},
        PatchOrNotCase{"version1_10", "[Header]\rVersion=Nord Modular patch 1.10\r", "converted"},
        PatchOrNotCase{"patch3_0", kNew, "unchanged (Nord Modular patch 3.0)"},
        PatchOrNotCase{"patch2_10WithTextBehind",
                       "[Header]\r\nVersion=Nord Modular patch 2.10 beta\r\n",
                       "unchanged (Nord Modular patch 2.10 beta)"},
        PatchOrNotCase{"noVersionLine", "[Header]\r\nName=x\r\n", "unchanged (no version line)"},
        PatchOrNotCase{"textWithAVersionLine", "Notes\nVersion=0.9 beta\nlone CR\rend\n",
                       "skipped (not a patch)"},
        PatchOrNotCase{"textBehindTheNumber",
                       "[Header]\r\nVersion=Nord Modular patch 2.00 beta\r\nType=60\r\n",
                       "skipped (not a patch)"},
        PatchOrNotCase{"anotherProgramsVersion", "[Header]\r\nVersion=Some Editor 1.0\r\n",
                       "skipped (not a patch)"},
        PatchOrNotCase{"noNumber", "[Header]\r\nVersion=Nord Modular patch \r\n",
                       "skipped (not a patch)"},
        PatchOrNotCase{"blankBeforeTheValue", "[Header]\r\nVersion= Nord Modular patch 2.00\r\n",
                       "skipped (not a patch)"},
        PatchOrNotCase{"lineOfMegabytes",
                       "Version=Nord Modular patch 2.00" + std::string(10 << 20, 'x'),
                       "skipped (not a patch)"},
        PatchOrNotCase{"binary", Binary(), "skipped (not a patch)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening a FIFO for reading normally waits until somebody opens it for writing, and nobody does
// here; /dev/zero can be read without end. Both must be turned away by their file type, or this
// test would hang.
TEST_F(ConvertCliTest, fifoNamedAsAFile_failsAtOnce) {
    const std::string fifo = dir_.File("fifo.pch");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const ProgramRun run = RunConvert({"--quiet", fifo, "/dev/zero"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kestrum-convert: " + fifo +
                           ": not a regular file\n"
                           "kestrum-convert: /dev/zero: not a regular file\n");
}

// The version comes from the file and lands in the report, where a tab separates the fields and an
// escape sequence would reach the terminal. Each control character is shown as a question mark, so
// the tab and the escape byte give "3.0?beta?[31m".
TEST_F(ConvertCliTest, versionShownSafely_whenItHoldsControlCharacters) {
    const std::string patch = Put("odd.pch", "Version=3.0\tbeta\x1b[31m\r\n");
    const ProgramRun run = RunConvert({"--quiet", patch});
    EXPECT_EQ(run.out, "unchanged (3.0?beta?[31m)\t" + patch + "\n");
}

struct QuotingCase {
    const char* name;
    std::string fileName;
    std::string shown; // the file name as the report shows it, in place of NAME
};

void PrintTo(const QuotingCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertQuotingTest : public ConvertCliTest,
                           public testing::WithParamInterface<QuotingCase> {};

// A name can neither break the one line a file gets nor drive the terminal:
// it is printed in the shell's $'...' form, in the report and in errors alike.
TEST_P(ConvertQuotingTest, pathIsShownSafely) {
    const QuotingCase& c = GetParam();
    const std::string patch = Put(c.fileName, kNew);
    const std::string missing = patch + ".gone";
    const ProgramRun run = RunConvert({"--quiet", patch, missing});
    // Puts the folder in place of NAME and the suffix inside the closing quote, if there is one.
    // With folder /t, "$'NAMEtwo\nlines.pch'" and ".gone" become "$'/t/two\nlines.pch.gone'",
    // while an unquoted name simply gets the suffix at its end. Each case's text must contain
    // NAME, or replace would throw.
    auto shown = [&](const std::string& suffix) {
        std::string text = c.shown;
        text.replace(text.find("NAME"), 4, dir_.Path() + "/");
        return text.substr(0, text.size() - (text.ends_with("'") ? 1 : 0)) + suffix +
               (text.ends_with("'") ? "'" : "");
    };
    EXPECT_EQ(run.out, "unchanged (Nord Modular patch 3.0)\t" + shown("") + "\n");
    EXPECT_EQ(run.err, "kestrum-convert: " + shown(".gone") + ": No such file or directory\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, ConvertQuotingTest,
    testing::Values(QuotingCase{"plain", "Pad 2.pch", "NAMEPad 2.pch"},
                    QuotingCase{"lineBreak", "two\nlines.pch", "$'NAMEtwo\\nlines.pch'"},
                    QuotingCase{"tabAndReturn", "a\tb\r.pch", "$'NAMEa\\tb\\r.pch'"},
                    QuotingCase{"escapeSequence", "\x1b[2Jclear.pch", "$'NAME\\033[2Jclear.pch'"},
                    QuotingCase{"quoteAndBackslashBesideAControl", "it's\\\x01.pch",
                                "$'NAMEit\\'s\\\\\\001.pch'"},
                    QuotingCase{"utf8", "\xc3\xa9t\xc3\xa9.pch", "NAME\xc3\xa9t\xc3\xa9.pch"},
                    QuotingCase{"latin1", "\xe9t\xe9.pch", "$'NAME\\351t\\351.pch'"},
                    QuotingCase{"rightToLeftOverride", "\xe2\x80\xaehcp.exe",
                                "$'NAME\\342\\200\\256hcp.exe'"},
                    QuotingCase{"c1ControlInUtf8",
                                "\xc2\x9b"
                                "1m.pch",
                                "$'NAME\\302\\233"
                                "1m.pch'"},
                    QuotingCase{"c1ControlByte",
                                "\x9b"
                                "1m.pch",
                                "$'NAME\\233"
                                "1m.pch'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Stopped by a signal, the run finishes what it has in hand, leaves no
// temporary file, reports every file it converted and ends with 128 plus the
// signal's number. The report goes into a pipe of which only the first line
// is read before the signal is sent: the run has begun (a slow start, as under
// the sanitizers on a busy machine, cannot take the signal before the run
// handles it), and it cannot end before the signal, its report being larger
// than the pipe holds.
TEST_F(ConvertCliTest, signal_endsTheRunInOrder) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        // A fresh folder for each signal, since the first round leaves part of its patches
        // converted.
        TempDir patches;
        // Each report line takes 26 bytes besides the folder's path, so 3000 of them make at least
        // 78,000 bytes, more than the 65,536 a Linux pipe holds by default. A much smaller count
        // would let the program finish before the signal.
        constexpr int kCount = 3000;
        // Counting from 10000 gives all names the same width, so their order by name is also their
        // order by number.
        for (int i = 0; i < kCount; ++i)
            WriteFile(patches.File("patch" + std::to_string(10000 + i) + ".pch"), kOld);
        // The errors go to a file, so there is no second pipe to empty while the first is being
        // read. err.txt lies in the folder being converted but does not end in .pch, so it is not
        // taken for a patch.
        const std::string errPath = patches.File("err.txt");
        const test::PipedProgram program =
            test::StartPiped("kestrum-convert", {patches.Path()}, errPath);
        std::string out;
        // One byte is read at a time so that nothing beyond the first line is taken from the pipe.
        // The loop also ends if the program closes its output early or the read fails.
        for (char c = 0; c != '\n' && ::read(program.output, &c, 1) == 1;)
            out += c;
        ::kill(program.pid, signalNumber);
        // The pipe has to be emptied before waiting for the exit: a program blocked on a full pipe
        // could not finish, and both sides would wait for each other.
        out += test::ReadToEnd(program.output);
        const int status = test::WaitForExit(program.pid);

        // 130 for SIGINT and 143 for SIGTERM. The program must exit by itself with this number,
        // after its cleaning up.
        EXPECT_EQ(status, 128 + signalNumber);
        // The last line feed is cut off first, so that no empty line can be counted behind the
        // last file.
        const std::vector<std::string> lines = test::SplitLines(out.substr(0, out.size() - 1));
        // Fewer lines than patches show that the signal really cut the run short.
        EXPECT_LT(lines.size(), static_cast<std::size_t>(kCount));
        EXPECT_EQ(ReadFile(errPath),
                  std::to_string(lines.size()) + " converted, 0 unchanged, 0 skipped, 0 failed\n");
        // Counts the patches that are converted on disk and holds that against the report. A file
        // converted but not reported and one reported but not converted would both upset the
        // number.
        int converted = 0;
        for (int i = 0; i < kCount; ++i)
            converted +=
                ReadFile(patches.File("patch" + std::to_string(10000 + i) + ".pch")) == kConverted
                    ? 1
                    : 0;
        EXPECT_EQ(converted, static_cast<int>(lines.size())) << "every converted file reported";
        EXPECT_EQ(HiddenFileCount(patches.Path()), 0);
    }
}

TEST(ConvertHelpTest, namesTheQuotingFormAndTheNewOption) {
    const ProgramRun run = RunConvert({"--help"});
    EXPECT_NE(run.out.find("$'...' form"), std::string::npos);
    EXPECT_NE(run.out.find("--follow-links"), std::string::npos);
    EXPECT_NE(run.out.find("130 for SIGINT"), std::string::npos);
}

TEST_F(ConvertCliTest, doubleDash_endsTheOptions) {
    const std::string patch = Put("-odd.pch", kOld);
    // The patch has to be named relative to the current folder, because a full path begins with a
    // slash and could not be mistaken for an option. The report then shows the name as it was
    // typed.
    ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
    const ProgramRun run = RunConvert({"--quiet", "--", "-odd.pch"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "converted\t-odd.pch\n");
    EXPECT_EQ(ReadFile(patch), kConverted);
}

// The option stands behind the patch, so the program has to look at the whole command line before
// it converts anything.
TEST_F(ConvertCliTest, version_printedAlone_nothingConverted) {
    const std::string patch = Put("Old.pch", kOld);
    const ProgramRun run = RunConvert({patch, "--version"});
    EXPECT_EQ(run.status, 0);
    // KESTRUM_VERSION must be a string literal, as it is joined to its neighbours when compiling.
    // Text after the first line is allowed.
    EXPECT_TRUE(run.out.starts_with("kestrum-convert (Kestrum) " KESTRUM_VERSION "\n")) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(patch), kOld);
}

struct SpellingCase {
    const char* name;
    std::vector<std::string> options;
    // What the options should add up to; the test works out the expected report, summary and file
    // content from these three.
    bool recursive, quiet, dryRun;
};

void PrintTo(const SpellingCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertSpellingTest : public ConvertCliTest,
                            public testing::WithParamInterface<SpellingCase> {};

// Every spelling a GNU user may type means what the option means.
TEST_P(ConvertSpellingTest, optionMeansTheSameHoweverSpelled) {
    const SpellingCase& c = GetParam();
    const std::string top = Put("a.pch", kOld);
    Dir("sub");
    const std::string deep = Put("sub/b.pch", kOld);
    std::vector<std::string> arguments = c.options;
    // Puts the folder in the middle of the options: two options get it between them (2 / 2 = 1), a
    // single one gets it in front (1 / 2 = 0). Options that follow an operand must therefore still
    // be recognised.
    arguments.insert(arguments.begin() + static_cast<long>(arguments.size() / 2), dir_.Path());

    const ProgramRun run = RunConvert(arguments);

    EXPECT_EQ(run.status, 0) << run.err;
    const std::string word = c.dryRun ? "would convert\t" : "converted\t";
    // The file in the folder itself comes before the one in sub, in keeping with the order of a
    // recursive run.
    EXPECT_EQ(run.out, word + top + "\n" + (c.recursive ? word + deep + "\n" : ""));
    const std::string count = c.recursive ? "2" : "1";
    EXPECT_EQ(run.err, c.quiet ? ""
                       : c.dryRun
                           ? count + " would be converted, 0 unchanged, 0 skipped, 0 failed\n"
                           : count + " converted, 0 unchanged, 0 skipped, 0 failed\n");
    // Compares two truth values: the patch is converted exactly when this was no dry run.
    EXPECT_EQ(ReadFile(top) == kConverted, !c.dryRun);
}

// The shortened forms work as long as they fit one long option. A new option beginning with --d,
// --rec or --qu would make the form ambiguous and break the case that uses it.
INSTANTIATE_TEST_SUITE_P(
    Spellings, ConvertSpellingTest,
    testing::Values(SpellingCase{"none", {}, false, false, false},
                    SpellingCase{"recursiveWhole", {"--recursive"}, true, false, false},
                    SpellingCase{"recursiveBeginning", {"--rec"}, true, false, false},
                    SpellingCase{"recursiveLetter", {"-r"}, true, false, false},
                    SpellingCase{"quietLetter", {"-q"}, false, true, false},
                    SpellingCase{"quietBeginning", {"--qu"}, false, true, false},
                    SpellingCase{"lettersTogether", {"-rq"}, true, true, false},
                    SpellingCase{"lettersAfterThePath", {"--dry", "-qr"}, true, true, true},
                    SpellingCase{"dryRunBeginning", {"--d"}, false, false, true},
                    SpellingCase{"optionsOnBothSides", {"--dry-run", "-r"}, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A patch on standard input cannot be converted in place: the command line is
// refused before anything is read or written.
TEST_F(ConvertCliTest, standardInput_isAUsageError) {
    // The good patch is named before the "-", so a program that converted operands while still
    // reading the command line would be caught. Status 2 stands for a wrong command line, 1 for
    // files that failed.
    const std::string patch = Put("a.pch", kOld);
    const ProgramRun run = test::RunProgram("kestrum-convert", {patch, "-"}, {.input = kOld});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kestrum-convert: standard input (-) cannot be converted in place\n"
                       "Try 'kestrum-convert --help' for more information.\n");
    EXPECT_EQ(ReadFile(patch), kOld);
}

// Started with its standard output closed, the program's report cannot go
// into a file it opens meanwhile: the patches convert whole, and the report's
// failure is said.
TEST_F(ConvertCliTest, closedStandardOutput_reachesNoFile) {
    const std::string a = Put("a.pch", kOld);
    const std::string b = Put("b.pch", kOld);
    // A newly opened file gets the lowest free descriptor, which is 1 when standard output is
    // closed. Without a precaution, the first patch opened would receive the report's lines.
    const ProgramRun run =
        test::RunProgram("kestrum-convert", {dir_.Path()}, {.output = Conditions::Output::Closed});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("kestrum-convert: standard output: Bad file descriptor\n"))
        << run.err;
    EXPECT_EQ(ReadFile(a), kConverted);
    // The run may stop once its report has failed, so the second patch may be old or converted,
    // but not anything in between.
    EXPECT_TRUE(ReadFile(b) == kOld || ReadFile(b) == kConverted) << ReadFile(b);
}

// A run can be listed and undone from the command line: each patch still as
// the run left it is put back, one changed since is named and left alone, and
// a run is undone once.
TEST_F(ConvertCliTest, runIsListedAndUndone_aChangedPatchIsLeftAlone_andASecondUndoSaysSo) {
    const std::string a = Put("a.pch", kOld);
    const std::string b = Put("b.pch", kOld);
    ASSERT_EQ(RunConvert({"--quiet", dir_.Path()}).status, 0);
    // Edited after the run, so b no longer matches what the conversion left there. Putting it back
    // would throw the user's edit away.
    WriteFile(b, "edited since");

    const ProgramRun list = RunConvert({"--list-runs"});
    EXPECT_EQ(list.status, 0);
    // One line feed means one run listed. The checks below pin the run's number at the start and
    // the file count, state and command at the end, and leave what stands between them open.
    ASSERT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1) << list.out;
    EXPECT_TRUE(list.out.starts_with("1\t")) << list.out;
    EXPECT_TRUE(list.out.ends_with("\t2 files\tundoable\tkestrum-convert " + dir_.Path() + "\n"))
        << list.out;

    const ProgramRun undo = RunConvert({"--undo"});
    // A patch left alone because it changed is no failure, so the status is still 0 and the
    // summary counts it separately.
    EXPECT_EQ(undo.status, 0);
    // Each file in the order of the run's, one put back only once durable.
    EXPECT_EQ(undo.out,
              "put back\t" + a + "\nleft as it is (changed since it was converted)\t" + b + "\n");
    EXPECT_EQ(undo.err, "Run 1: 1 put back, 1 left as they are, 0 failed\n");
    EXPECT_EQ(ReadFile(a), kOld);
    EXPECT_EQ(ReadFile(b), "edited since");

    // The same run, now named by its number. It stays in the list, marked as undone, so the second
    // attempt can say why it is refused.
    const ProgramRun again = RunConvert({"--undo", "1"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "kestrum-convert: Run 1 was undone already.\n");
    EXPECT_TRUE(RunConvert({"--list-runs"}).out.find("\tundone\t") != std::string::npos);
}

TEST_F(ConvertCliTest, dryRunAndRunsThatRewriteNothing_leaveNothingToUndo) {
    Put("a.pch", kOld);
    Put("new.pch", kNew);
    ASSERT_EQ(RunConvert({"--quiet", "--dry-run", dir_.Path()}).status, 0);
    // new.pch is named by itself. Giving the folder would convert a.pch too and so leave a run
    // that can be undone.
    ASSERT_EQ(RunConvert({"--quiet", dir_.File("new.pch")}).status, 0);
    EXPECT_EQ(RunConvert({"--list-runs"}).out, "");
    const ProgramRun undo = RunConvert({"--undo"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.err, "kestrum-convert: There is no run to undo.\n");
}

// Where the old content cannot be kept for undo, no patch is converted: each
// fails with the reason, and keeps its bytes.
TEST_F(ConvertCliTest, stateFolderThatCannotBeWritten_failsEachPatchWithTheReason) {
    const std::string a = Put("a.pch", kOld);
    // A file stands where the program needs a folder, so creating anything beneath it fails with
    // "Not a directory". This works for root too, whom permission bits would not stop.
    const std::string blocked = state_.Path() + "/kestrum";
    WriteFile(blocked, "a file where a folder should be");
    const ProgramRun run = RunConvert({a});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "kestrum-convert: " + a + ": cannot keep a copy of it in " + blocked +
                  "/undo: Not a directory\n0 converted, 0 unchanged, 0 skipped, 1 failed\n");
    EXPECT_EQ(ReadFile(a), kOld);
    EXPECT_EQ(HiddenFileCount(dir_.Path()), 0);
}

struct UndoUsageCase {
    const char* name;
    std::vector<std::string> arguments;
    // The message without the program's name in front and without the hint to --help behind; the
    // test adds both.
    std::string error;
};

void PrintTo(const UndoUsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UndoUsageTest : public ConvertCliTest, public testing::WithParamInterface<UndoUsageCase> {};

TEST_P(UndoUsageTest, isAUsageErrorThatChangesNothing) {
    const std::string a = Put("a.pch", kOld);
    const ProgramRun run = RunConvert(GetParam().arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kestrum-convert: " + GetParam().error +
                           "\nTry 'kestrum-convert --help' for more information.\n");
    EXPECT_EQ(ReadFile(a), kOld);
}

// The run to undo is an operand, as in "--undo 1", and not the option's value, which is why
// --undo=1 is refused. Options of a conversion are refused next to --undo and --list-runs in
// either order.
INSTANTIATE_TEST_SUITE_P(
    Usage, UndoUsageTest,
    testing::Values(
        UndoUsageCase{
            "bothAtOnce", {"--undo", "--list-runs"}, "--undo and --list-runs cannot be combined"},
        UndoUsageCase{"twoRuns", {"--undo", "1", "2"}, "--undo takes one run at most"},
        UndoUsageCase{"listWithAnOperand", {"--list-runs", "1"}, "--list-runs takes no operand"},
        UndoUsageCase{"undoWithADryRun",
                      {"--undo", "--dry-run"},
                      "--undo cannot be combined with the options of a conversion"},
        UndoUsageCase{"listWithRecursive",
                      {"-r", "--list-runs"},
                      "--list-runs cannot be combined with the options of a conversion"},
        UndoUsageCase{"undoWithAValue", {"--undo=1"}, "option '--undo' doesn't allow an argument"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrum

namespace kestrum {
namespace {

// A rewrite in place that an earlier run was killed in is made whole before
// anything else, and the user is told once which file and what was done.
TEST_F(ConvertCliTest, rewriteLeftHalfDoneByAKilledRun_isPutBackAtTheNextStart) {
    const std::string patch = Put("big.pch", kOld);
    struct stat status {};
    // Device and inode are taken from the file itself, because the intent record written below
    // names it by these two numbers as well as by its path.
    ASSERT_EQ(::stat(patch.c_str(), &status), 0);
    const std::string recovery = state_.Path() + "/kestrum/recovery";
    ::mkdir((state_.Path() + "/kestrum").c_str(), 0700);
    ::mkdir(recovery.c_str(), 0700);
    // The three files of one rewrite share this stem: .old and .new hold the content before and
    // after, .intent says which file was being rewritten.
    const std::string stem = recovery + "/big.pch.q1w2e3";
    WriteFile(stem + ".old", kOld);
    WriteFile(stem + ".new", kConverted);
    // A heading line, then path, device and inode number separated by tabs. It must match what the
    // program reads, so a change to that format has to be made here too.
    WriteFile(stem + ".intent", "Kestrum rewrite in place 1\n" + patch + "\t" +
                                    std::to_string(status.st_dev) + "\t" +
                                    std::to_string(status.st_ino) + "\n");
    // The first 30 bytes end after "Version=Nord Modular", so the patch is neither the old nor the
    // converted text.
    WriteFile(patch, kConverted.substr(0, 30)); // the kill came part way

    // The file named is of a new version and needs no conversion, so whatever happens to big.pch
    // comes from the recovery. The dry run goes first, while the half-written patch is still there
    // to be left alone.
    const ProgramRun dry = RunConvert({"--dry-run", "--quiet", Put("other.pch", kNew)});
    EXPECT_EQ(ReadFile(patch), kConverted.substr(0, 30)) << "a dry run writes nothing";

    const ProgramRun run = RunConvert({"--quiet", Put("other.pch", kNew)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "kestrum-convert: " + patch +
                           " was being rewritten when Kestrum was stopped: its old content was "
                           "put back.\n");
    EXPECT_EQ(ReadFile(patch), kOld);
    // The record and both copies must be gone once the patch is whole, or the next start would
    // find them and tell the user again.
    EXPECT_TRUE(std::filesystem::is_empty(recovery));
    EXPECT_EQ(RunConvert({"--quiet", patch}).err, "") << "told once";
}

} // namespace
} // namespace kestrum
