// A LineList loaded from a file and saved to one (common/LineListFiles.h), with
// the messages of each failure, which are the file layer's (platform/TextFiles.h).

#include "common/FakeFileSystem.h"
#include "common/Fixtures.h"
#include "common/LineEnds.h"
#include "common/LineListFiles.h"
#include "common/LineLists.h"
#include "common/TestFiles.h"
#include "support/Error.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::ListOf;
using test::MessageOf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using namespace std::string_literals;

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and may
// reuse names such as patch.pch.
class TextFilesTest : public testing::Test {
protected:
    TempDir dir;
};

TEST_F(TextFilesTest, loadThenSave_keepsBytesAndMakesEveryLineEndCrLf) {
    const std::string path = dir.File("patch.pch");
    // LF, CR LF and a lone CR each end a line, but LF CR is two ends: after the Version line, "\n"
    // and "\r" give two empty lines. That makes six lines, and the last one gains an end it did
    // not have. The s suffix keeps the length of the literal, so the text is not cut at the zero
    // byte.
    WriteFile(path, "[Header]\nVersion=Nord Modular patch 2.00\r\n\n\rname\0x\rlast"s);
    LineList list;
    LoadFromTextFile(list, path);
    SaveToTextFile(list, path);
    EXPECT_EQ(ReadFile(path),
              "[Header]\r\nVersion=Nord Modular patch 2.00\r\n\r\n\r\nname\0x\r\nlast\r\n"s);
}

TEST_F(TextFilesTest, saveEmptyList_writesZeroBytes) {
    const std::string path = dir.File("patch.pch");
    WriteFile(path, "old content\r\n");
    SaveToTextFile(LineList(), path);
    // Saving nothing must leave a file of zero bytes, not take the file away.
    EXPECT_NE(test::InodeOf(path), 0u);
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(TextFilesTest, loadEmptyFile_givesEmptyList) {
    WriteFile(dir.File("empty.pch"), "");
    // The list starts with a line so that a load which appended, or did nothing for an empty file,
    // would be caught.
    LineList list = ListOf({"old"});
    LoadFromTextFile(list, dir.File("empty.pch"));
    EXPECT_EQ(list.LineCount(), 0);
}

TEST_F(TextFilesTest, relativeName_isTakenAgainstCurrentDirectory) {
    const std::string previous = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is set back before the folder goes
    // away and other tests run. The result is then read by its full path, which proves where the
    // relative name led.
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    WriteFile("rel.pch", "a\nb");
    LineList list;
    LoadFromTextFile(list, "rel.pch");
    SaveToTextFile(list, "rel.pch");
    ASSERT_EQ(::chdir(previous.c_str()), 0);
    EXPECT_EQ(ReadFile(dir.File("rel.pch")), "a\r\nb\r\n");
}

TEST_F(TextFilesTest, loadFailure_namesFileAsPassedAndKeepsList) {
    ::mkdir(dir.File("folder.pch").c_str(), 0777);
    ::mkfifo(dir.File("fifo.pch").c_str(), 0666);
    // The fifo has no writer and /dev/zero has no end, so a load that simply opened and read them
    // would hang. The empty name is refused as well, with nothing after "Cannot open file ".
    for (const std::string& name :
         {dir.File("missing.pch"), dir.File("folder.pch"), dir.File("fifo.pch"),
          std::string("/dev/zero"), std::string()}) {
        LineList list = ListOf({"kept"});
        EXPECT_EQ(MessageOf([&] { LoadFromTextFile(list, name); }), "Cannot open file " + name);
        EXPECT_EQ(test::LinesOf(list), std::vector<std::string>{"kept"});
    }
}

// A file that opens but fails to read (this one fails at its first byte) is
// not taken as empty.
TEST_F(TextFilesTest, readFailingAfterOpen_isStreamReadErrorAndKeepsList) {
    LineList list = ListOf({"kept"});
    // The kernel shows this entry as a regular file and lets the process open its own memory, but
    // nothing is mapped at address 0, so the error comes from the first read and not from the
    // open.
    EXPECT_EQ(MessageOf([&] { LoadFromTextFile(list, "/proc/self/mem"); }), "Stream read error");
    EXPECT_EQ(test::LinesOf(list), std::vector<std::string>{"kept"});
}

TEST_F(TextFilesTest, loadWithoutReadPermission_cannotOpen) {
    const std::string path = dir.File("secret.pch");
    WriteFile(path, "x");
    ::chmod(path.c_str(), 0200);
    // Root reads files whatever their mode, so the load has to run as another user for mode 0200
    // to refuse it.
    EXPECT_EQ(test::RunAsUnprivileged([&] {
                  LineList list;
                  return MessageOf([&] { LoadFromTextFile(list, path); });
              }),
              "Cannot open file " + path);
}

// Saving does not make missing folders on the way to the file.
TEST_F(TextFilesTest, saveIntoMissingFolder_cannotCreate) {
    const std::string path = dir.File("missing/patch.pch");
    EXPECT_EQ(MessageOf([&] { SaveToTextFile(ListOf({"a"}), path); }),
              "Cannot create file " + path);
}

TEST_F(TextFilesTest, saveOverReadOnlyFile_cannotCreateAndKeepsOldContent) {
    const std::string path = dir.File("readonly.pch");
    WriteFile(path, "old\r\n");
    ::chmod(path.c_str(), 0444);
    // Mode 0444 would not stop root either. A rename over the file needs no write permission on
    // the file itself, so a save that replaces files that way has to respect the mode by other
    // means.
    EXPECT_EQ(test::RunAsUnprivileged(
                  [&] { return MessageOf([&] { SaveToTextFile(ListOf({"new"}), path); }); }),
              "Cannot create file " + path);
    EXPECT_EQ(ReadFile(path), "old\r\n");
}

TEST_F(TextFilesTest, writeStoppingShort_isStreamWriteErrorAndOldFileStays) {
    const std::string path = dir.File("patch.pch");
    WriteFile(path, "old\r\n");
    test::FakeFileSystem full;
    // Only writes fail, as on a full disk; returning 0 lets every other call through. The save
    // thus gets past creating its output, which is why the message is the write error and not
    // "Cannot create file".
    full.fail = [](const test::FileSystemCall& call, std::size_t) {
        return call.kind == test::FileSystemCall::Kind::Write ? ENOSPC : 0;
    };
    EXPECT_EQ(MessageOf([&] {
                  SaveToTextFile(ListOf({"new", "lines"}), path);
              }),
              "Stream write error");
    EXPECT_EQ(ReadFile(path), "old\r\n");
}

// Every fixture patch survives loading and saving with all its bytes; only its
// line ends become CR LF. (The archive sweep checks the same on real patches.)
TEST(TextFilesPatchTest, everyFixture_savesBackWithOnlyLineEndsChanged) {
    const auto patches = test::PatchFilesUnder(test::PatchFixtures());
    // Without this, a fixture folder that was not found would pass with nothing compared.
    ASSERT_FALSE(patches.empty());
    for (const auto& patch : patches) {
        LineList list;
        LoadFromTextFile(list, patch.string());
        // The text is compared in memory and nothing is saved, so the fixtures themselves stay
        // unchanged.
        EXPECT_EQ(list.Text(), test::WithCrLfEnds(ReadFile(patch.string()))) << patch;
    }
}

} // namespace
} // namespace kestrum
