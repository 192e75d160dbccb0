/*
 * Drives ReplaceFileContents and ReadFileContents against real files in a fresh TempDir and checks
 * the bytes, permission bits, links and leftover hidden files on disk. Faults come from a
 * FaultyFileSystem, which a test sets up and passes to FileSystem::Install before the replacement;
 * the fixture takes it out again in TearDown. Expected failures go through ExpectFailure, which
 * hands the caught FileReplaceFailure back so that its stage and error can be compared.
 */
#include "support/SafeFile.h"

#include "TestFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::HiddenFileCount;
using test::PermissionBits;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;
using Stage = FileReplaceFailure::Stage;

// A file system that hands out writes in small pieces, or fails at a chosen step.
class FaultyFileSystem : public FileSystem {
public:
    long maxChunk = 0;        // > 0: never write more than this at once
    // Compared with `written` before a write, not used to cut one: with 8 and a maxChunk of 4, two
    // writes pass and the third fails. Without maxChunk a large first write would go through
    // whole.
    long failWriteAfter = -1; // >= 0: after this many bytes, fail the write
    long failResult = -1;     // what the failing write returns (0 or -1)
    int failErrno = EIO;
    int renameErrno = 0; // != 0: rename fails with this errno
    long written = 0;

    long Write(int fd, const char* data, unsigned long size) override {
        if (failWriteAfter >= 0 && written >= failWriteAfter) {
            errno = failErrno;
            return failResult;
        }
        if (maxChunk > 0 && size > static_cast<unsigned long>(maxChunk))
            size = static_cast<unsigned long>(maxChunk);
        // The real write may also be short or fail, so only what it reports as written is counted.
        long result = FileSystem::Write(fd, data, size);
        if (result > 0)
            written += result;
        return result;
    }
    int Rename(const char* from, const char* to) override {
        // Fails before the real rename is called, so both names are still on disk as they were.
        if (renameErrno != 0) {
            errno = renameErrno;
            return -1;
        }
        return FileSystem::Rename(from, to);
    }
};

class SafeFileTest : public ::testing::Test {
protected:
    // Runs after the test body, whose local FaultyFileSystem is gone by then; left installed, the
    // pointer would dangle into the next test.
    void TearDown() override { FileSystem::Install(nullptr); }

    FileReplaceFailure ExpectFailure(const std::string& path, std::string_view content) {
        try {
            ReplaceFileContents(path, content);
        } catch (const FileReplaceFailure& failure) {
            return failure;
        }
        // Not fatal, so the caller still gets a value to compare; error 0 matches none of the
        // errors the tests expect.
        ADD_FAILURE() << "replacing " << path << " did not fail";
        return {Stage::Commit, 0};
    }

    TempDir dir;
};

TEST_F(SafeFileTest, replace_existingFile_holdsExactlyTheNewBytes) {
    const std::string path = dir.File("patch.pch");
    WriteAll(path, std::string(10000, 'x'));
    // The length is given because a plain literal would end at the first NUL, after 5 bytes. 17
    // takes in the 16 characters and the literal's own closing NUL. The old 10000 bytes would show
    // up behind them if the file were not cut.
    const std::string content("short\0with NUL\r\n", 17);
    ReplaceFileContents(path, content);
    EXPECT_EQ(ReadAll(path), content);
    EXPECT_EQ(HiddenFileCount(dir.Path()), 0);
}

TEST_F(SafeFileTest, replace_withEmptyContent_leavesEmptyFile) {
    const std::string path = dir.File("empty.pch");
    WriteAll(path, "old");
    ReplaceFileContents(path, "");
    // ReadAll also gives "" for a missing file, so existence is checked on its own.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadAll(path), "");
}

TEST_F(SafeFileTest, replace_keepsPermissionBitsOfTheOldFile) {
    const std::string path = dir.File("kept.pch");
    WriteAll(path, "old");
    ::chmod(path.c_str(), 0640);
    ReplaceFileContents(path, "new");
    EXPECT_EQ(PermissionBits(path), 0640u);
}

TEST_F(SafeFileTest, newFile_getsDefaultModeLessUmask) {
    // 0666 less 027 is 0640. The umask belongs to the whole process, so it is put back before the
    // checks.
    const mode_t old = ::umask(027);
    ReplaceFileContents(dir.File("new.pch"), "new");
    ::umask(old);
    EXPECT_EQ(PermissionBits(dir.File("new.pch")), 0640u);
    EXPECT_EQ(ReadAll(dir.File("new.pch")), "new");
}

TEST_F(SafeFileTest, symbolicLink_staysLinkWhileTargetIsReplaced) {
    std::filesystem::create_directory(dir.Path() / "real");
    WriteAll(dir.File("real/patch.pch"), "old");
    // The link's text is relative and resolves from the link's folder, not from the working
    // directory.
    std::filesystem::create_symlink("real/patch.pch", dir.Path() / "link.pch");
    ReplaceFileContents(dir.File("link.pch"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.pch"));
    EXPECT_EQ(ReadAll(dir.File("real/patch.pch")), "new");
    // A temporary could be left beside the link or beside its target, so both folders are
    // searched.
    EXPECT_EQ(HiddenFileCount(dir.Path()), 0);
    EXPECT_EQ(HiddenFileCount(dir.Path() / "real"), 0);
}

TEST_F(SafeFileTest, danglingLink_createsItsTarget) {
    std::filesystem::create_symlink("target.pch", dir.Path() / "link.pch");
    ReplaceFileContents(dir.File("link.pch"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.pch"));
    EXPECT_EQ(ReadAll(dir.File("target.pch")), "new");
}

TEST_F(SafeFileTest, nameOfMaximumLength_canBeReplaced) {
    // 251 + 4 = 255 bytes, the usual limit for one name on Linux; a temporary named by adding to
    // this name would be too long to create.
    const std::string path = dir.File(std::string(251, 'n') + ".pch");
    WriteAll(path, "old");
    ReplaceFileContents(path, "new");
    EXPECT_EQ(ReadAll(path), "new");
}

TEST_F(SafeFileTest, shortWrites_areContinuedUntilEverythingIsWritten) {
    FaultyFileSystem faulty;
    // 1000 bytes in pieces of 7 take 142 full writes and a last one of 6.
    faulty.maxChunk = 7;
    FileSystem::Install(&faulty);
    const std::string content(1000, 'a');
    ReplaceFileContents(dir.File("chunks.pch"), content);
    EXPECT_EQ(ReadAll(dir.File("chunks.pch")), content);
}

// One row: the first four fields name the case and set up the fault, the last two are the failure
// expected. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct InjectedFailure {
    const char* name;
    long failResult;
    int failErrno;
    int renameErrno;
    Stage stage;
    int error;
};

class SafeFileFailureTest : public SafeFileTest,
                            public ::testing::WithParamInterface<InjectedFailure> {};

TEST_P(SafeFileFailureTest, failure_leavesOldFileWholeAndNoTemporary) {
    const InjectedFailure& c = GetParam();
    const std::string path = dir.File("patch.pch");
    WriteAll(path, "the old content\r\n");
    FaultyFileSystem faulty;
    faulty.maxChunk = 4;
    // A row fails either the write or the rename. For a write, 4 + 4 bytes reach the disk first,
    // so a partly written temporary exists when the error comes; for a rename, -1 lets the whole
    // content through.
    faulty.failWriteAfter = c.renameErrno ? -1 : 8;
    faulty.failResult = c.failResult;
    faulty.failErrno = c.failErrno;
    faulty.renameErrno = c.renameErrno;
    FileSystem::Install(&faulty);

    const FileReplaceFailure failure =
        ExpectFailure(path, "a longer new content that will not fit\r\n");
    EXPECT_EQ(failure.stage, c.stage);
    EXPECT_EQ(failure.error, c.error);
    EXPECT_EQ(ReadAll(path), "the old content\r\n");
    EXPECT_EQ(HiddenFileCount(dir.Path()), 0);
}

// In "zeroBytesWritten" the write returns 0 with errno 0, so the expected ENOSPC has to come from
// the replacement itself, not from errno.
INSTANTIATE_TEST_SUITE_P(
    Injected, SafeFileFailureTest,
    ::testing::Values(InjectedFailure{"diskFull", -1, ENOSPC, 0, Stage::Write, ENOSPC},
                      InjectedFailure{"ioError", -1, EIO, 0, Stage::Write, EIO},
                      InjectedFailure{"zeroBytesWritten", 0, 0, 0, Stage::Write, ENOSPC},
                      InjectedFailure{"renameRefused", -1, 0, EXDEV, Stage::Commit, EXDEV}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafeFileTest, missingDirectory_failsAtCreate) {
    const FileReplaceFailure failure = ExpectFailure(dir.File("missing/patch.pch"), "x");
    EXPECT_EQ(failure.stage, Stage::Create);
    EXPECT_EQ(failure.error, ENOENT);
}

TEST_F(SafeFileTest, directoryAsTarget_failsAtCheckAndStaysDirectory) {
    std::filesystem::create_directory(dir.Path() / "folder.pch");
    const FileReplaceFailure failure = ExpectFailure(dir.File("folder.pch"), "x");
    EXPECT_EQ(failure.stage, Stage::CheckTarget);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "folder.pch"));
}

// An empty name passes the target check like a file that does not exist yet, and fails only when
// something is to be created.
TEST_F(SafeFileTest, emptyName_failsAtCreate) {
    EXPECT_EQ(ExpectFailure("", "x").stage, Stage::Create);
}

// The folder is open to everyone, so only the file's own bits can stop the
// replacement; renaming over it would otherwise succeed.
TEST_F(SafeFileTest, readOnlyFile_isNotReplacedByUnprivilegedUser) {
    const std::string path = dir.File("readonly.pch");
    WriteAll(path, "old");
    ::chmod(path.c_str(), 0444);
    // The step runs in a forked child, where a failed EXPECT would not reach this process, so the
    // result travels as an exit code: 0 replaced, 1 refused as expected, 2 failed in another way.
    const int outcome = test::RunAsNobody([&] {
        try {
            ReplaceFileContents(path, "new");
            return 0;
        } catch (const FileReplaceFailure& failure) {
            return failure.stage == Stage::CheckTarget && failure.error == EACCES ? 1 : 2;
        }
    });
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(HiddenFileCount(dir.Path()), 0);
}

TEST_F(SafeFileTest, readWholeFile_returnsEveryByte) {
    std::string content;
    // 390 full rounds of the 256 byte values and 160 more, so NUL, CR and LF are among them.
    for (int i = 0; i < 100000; ++i)
        content += static_cast<char>(i % 256);
    WriteAll(dir.File("bytes.bin"), content);
    EXPECT_EQ(ReadFileContents(dir.File("bytes.bin")), content);
    WriteAll(dir.File("empty.bin"), "");
    EXPECT_EQ(ReadFileContents(dir.File("empty.bin")), "");
}

TEST_F(SafeFileTest, readWholeFile_ofNonRegularFileWithoutSize_readsToTheEnd) {
    // Linux reports size 0 for this file although it has text, so a reader that trusted the size
    // would return nothing.
    const std::string status = ReadFileContents("/proc/self/status");
    EXPECT_NE(status.find("Umask:"), std::string::npos);
}

TEST_F(SafeFileTest, readWholeFile_failsToOpenMissingFileDirectoryAndEmptyName) {
    // Linux lets a directory be opened for reading and fails only the read, yet the stage expected
    // for it is Open too.
    for (const std::string& path : {dir.File("missing.pch"), dir.Path().string(), std::string()}) {
        try {
            ReadFileContents(path);
            ADD_FAILURE() << "reading '" << path << "' did not fail";
        } catch (const FileReadFailure& failure) {
            EXPECT_EQ(failure.stage, FileReadFailure::Stage::Open) << path;
        }
    }
}

} // namespace
} // namespace kestrum
