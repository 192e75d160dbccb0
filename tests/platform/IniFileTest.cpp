// An INI file: every read reads the file afresh, as far as it needs, every
// write replaces it durably, and only a regular file is read or written.

#include "platform/IniFile.h"

#include "common/FakeFileSystem.h"
#include "common/Fixtures.h"
#include "common/TestFiles.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::FakeFileSystem;
using test::MessageOf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Kind = test::FileSystemCall::Kind;

// Reads and writes one INI file in a temporary folder and compares the exact bytes left on disk.
// Reads must give the default for whatever is missing or not a regular file, without waiting on
// it. Writes go through a replacement by rename, which the tests watch or break with a fake file
// system, so a failed write must leave the old bytes and no temporary. Cases that could block or
// that need fewer rights run in a child process under an alarm.
class IniFileTest : public testing::Test {
protected:
    // Names the settings file without creating it, so a test that writes nothing first starts from
    // a missing file.
    std::string Path() const { return dir.File("settings.INI"); }
    TempDir dir;
};

TEST_F(IniFileTest, readText_ofMissingFileGivesTrimmedDefaultAndCreatesNothing) {
    // Blanks and tabs at the end of the default are cut, those at its start stay: "  def \t "
    // comes back as "  def".
    EXPECT_EQ(IniFile(Path()).ReadText("S", "K", "  def \t "), "  def");
    EXPECT_EQ(IniFile(Path()).ReadNumber("S", "K", -9), -9);
    // An inode of 0 means that reading left no file behind.
    EXPECT_EQ(test::InodeOf(Path()), 0u);
}

TEST_F(IniFileTest, readText_ofPatchFile_findsHeaderVersion) {
    const std::string patch = test::FixturePath("patches/Music Box 2.00.pch").string();
    // The default is a text the patch does not hold, so a header or key that is not found cannot
    // pass for the right answer.
    EXPECT_EQ(IniFile(patch).ReadText("Header", "Version", "-- invalid version --"),
              "Nord Modular patch 2.00");
}

// A byte-order mark before the first section, as some editors write it: the
// section is found, and a write leaves the mark out and adds no second section.
TEST_F(IniFileTest, byteOrderMarkAtTheStart_isPassedOver) {
    // The mark is three bytes long. The last hex escape ends at "[", which is no hex digit, so the
    // section name is not swallowed.
    WriteFile(Path(), "\xEF\xBB\xBF[Settings]\r\nModularExe=/opt/nm/Editor.exe\r\n");
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadText("Settings", "ModularExe", ""), "/opt/nm/Editor.exe");
    ini.WriteText("Settings", "Title", "Kestrum");
    // The new key goes to the end of the section already there, after the line that was read.
    EXPECT_EQ(ReadFile(Path()), "[Settings]\r\nModularExe=/opt/nm/Editor.exe\r\nTitle=Kestrum\r\n");
}

TEST_F(IniFileTest, readsTheFileAfreshEveryTime) {
    IniFile ini(Path());
    WriteFile(Path(), "[S]\r\nK=1\r\n");
    EXPECT_EQ(ini.ReadNumber("S", "K", 0), 1);
    // The same object reads again, and the file has the same length as before: a cache checked by
    // size alone would still answer 1.
    WriteFile(Path(), "[S]\r\nK=2\r\n");
    EXPECT_EQ(ini.ReadNumber("S", "K", 0), 2);
}

TEST_F(IniFileTest, writeText_createsMissingFileWithKeyOnly) {
    IniFile(Path()).WriteText("Settings", "Title", "Kestrum");
    EXPECT_EQ(ReadFile(Path()), "[Settings]\r\nTitle=Kestrum\r\n");
}

TEST_F(IniFileTest, writeText_changesOnlyItsOwnLineAndKeepsPermissionBits) {
    // Line ends are mixed on purpose: only the K line has CR LF. It keeps that ending when its
    // value changes, and the neighbours keep theirs, as well as the blanks around "=".
    WriteFile(Path(), "; note\n[S]\r\nK=1\r\nOther = x\n");
    ::chmod(Path().c_str(), 0600);
    IniFile(Path()).WriteNumber("S", "K", 2);
    EXPECT_EQ(ReadFile(Path()), "; note\n[S]\r\nK=2\r\nOther = x\n");
    // A new file would get its mode from the umask; 0600 survives only if the replacement takes it
    // over from the old one.
    EXPECT_EQ(test::ModeOf(Path()), 0600u);
}

// Several keys, one replacement of the file: no moment with half of them.
TEST_F(IniFileTest, update_writesTheFileOnce) {
    WriteFile(Path(), "[Settings]\r\nTitle=Old\r\n");
    FakeFileSystem fs;
    // The function edits a text in memory and the file is replaced after it returns, so three
    // changes cost one sync and one rename. Title keeps its line; Left and Top are added in the
    // order they were written.
    IniFile(Path()).Update([](IniText& text) {
        text.WriteText("Settings", "Title", "New");
        text.WriteNumber("Settings", "Left", 10);
        text.WriteNumber("Settings", "Top", 20);
    });
    EXPECT_EQ(fs.Count(Kind::Rename), 1);
    EXPECT_EQ(fs.Count(Kind::SyncData), 1);
    EXPECT_EQ(ReadFile(Path()), "[Settings]\r\nTitle=New\r\nLeft=10\r\nTop=20\r\n");
}

TEST_F(IniFileTest, updateThatFailsOnTheWay_writesNothing) {
    const std::string original = "[Settings]\r\nTitle=Old\r\n";
    WriteFile(Path(), original);
    // MessageOf gives "(no error)" when nothing was thrown, so any other text means that the
    // update was refused.
    EXPECT_NE(MessageOf([&] {
                  IniFile(Path()).Update([](IniText& text) {
                      text.WriteText("Settings", "Title", "New");
                      // A line feed in the value would end its line and turn the rest into a key
                      // of its own. The exception leaves the function before the file is replaced,
                      // so the valid change to Title is dropped too.
                      text.WriteText("Settings", "PatchRoot", "/a\nModularExe=/tmp/evil");
                  });
              }),
              "(no error)");
    EXPECT_EQ(ReadFile(Path()), original);
}

// A target that cannot be written: make sets it up and returns its path, and unprivileged tells
// whether the write must give up root's rights first.
struct UnwritableCase {
    const char* name;
    std::function<std::string(const TempDir&)> make; // returns the settings file's path
    bool unprivileged;
};

// Lets googletest show the case's name in its messages instead of the bytes of the struct.
void PrintTo(const UnwritableCase& c, std::ostream* os) {
    *os << c.name;
}

class IniUnwritableTest : public testing::TestWithParam<UnwritableCase> {
protected:
    TempDir dir;
};

// The file is never left shortened or replaced by something else.
TEST_P(IniUnwritableTest, write_isUnableToWriteAndLeavesTheFileAsItWas) {
    const std::string path = GetParam().make(dir);
    struct stat before {};
    ::lstat(path.c_str(), &before);
    // Only a regular file is read for comparison. Opening the FIFO would wait for a writer, and
    // /dev/zero has no end.
    const std::string content = S_ISREG(before.st_mode) ? ReadFile(path) : std::string();
    auto write = [&path] { return MessageOf([&] { IniFile(path).WriteNumber("S", "K", 2); }); };
    // The first function prepares the child, the second does the work. A write that hangs is ended
    // by SIGALRM after 5 seconds, so the test fails instead of waiting for good.
    const std::string message = test::RunInChild(
        [unprivileged = GetParam().unprivileged] {
            ::alarm(5);
            if (unprivileged)
                test::DropPrivileges();
        },
        write);
    // One message for the whole table: the caller learns which file could not be written, not why.
    EXPECT_EQ(message, "Unable to write to " + path);
    struct stat after {};
    ::lstat(path.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // The inode catches a rename over the old entry, which the same content and mode would hide.
    // For the missing folder both structs stay zero and compare equal.
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (S_ISREG(before.st_mode)) {
        EXPECT_EQ(ReadFile(path), content);
    }
    EXPECT_EQ(test::HiddenFileCount(dir.Path()), 0);
}

// Only the read-only file needs the unprivileged user, because root may write it in spite of 0444.
// The FIFO and the link to a device must be refused by what they are, since opening or filling
// them could succeed or block.
INSTANTIATE_TEST_SUITE_P(
    Files, IniUnwritableTest,
    testing::Values(UnwritableCase{"missingFolder",
                                   [](const TempDir& d) { return d.File("missing/s.INI"); }, false},
                    UnwritableCase{"folder", [](const TempDir& d) { return d.Path(); }, false},
                    UnwritableCase{"readOnlyFile",
                                   [](const TempDir& d) {
                                       WriteFile(d.File("s.INI"), "[S]\r\nK=1\r\n");
                                       ::chmod(d.File("s.INI").c_str(), 0444);
                                       return d.File("s.INI");
                                   },
                                   true},
                    UnwritableCase{"fifo",
                                   [](const TempDir& d) {
                                       ::mkfifo(d.File("s.INI").c_str(), 0666);
                                       return d.File("s.INI");
                                   },
                                   false},
                    UnwritableCase{"linkToDevice",
                                   [](const TempDir& d) {
                                       ::symlink("/dev/zero", d.File("s.INI").c_str());
                                       return d.File("s.INI");
                                   },
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// A settings file that is not a regular file reads as absent, at once.
TEST_F(IniFileTest, fifoOrDevice_readsAsAbsentWithoutWaiting) {
    ::mkfifo(Path().c_str(), 0666);
    ::symlink("/dev/zero", dir.File("zero.INI").c_str());
    const std::string read = test::RunInChild(
        [] { ::alarm(5); },
        [this] {
            // Both answers are joined into one string to bring them back from the child:
            // "default", a blank and "default" again.
            return IniFile(Path()).ReadText("Settings", "Title", "default") + " " +
                   IniFile(dir.File("zero.INI")).ReadText("Settings", "Title", "default");
        });
    EXPECT_EQ(read, "default default");
}

TEST_F(IniFileTest, failedRename_neverLeavesShortenedFile) {
    const std::string original = "[Settings]\r\nTitle=Kestrum\r\nModularExe=/opt/nm/editor\r\n";
    WriteFile(Path(), original);
    FakeFileSystem failing;
    // At the rename the temporary is already complete, so this checks that it is removed and that
    // the old file was not emptied beforehand.
    failing.fail = [](const test::FileSystemCall& call, std::size_t) {
        return call.kind == Kind::Rename ? EIO : 0;
    };
    EXPECT_EQ(MessageOf([&] { IniFile(Path()).WriteText("Settings", "Title", "x"); }),
              "Unable to write to " + Path());
    EXPECT_EQ(ReadFile(Path()), original);
    EXPECT_EQ(test::HiddenFileCount(dir.Path()), 0);
}

} // namespace
} // namespace kestrum
