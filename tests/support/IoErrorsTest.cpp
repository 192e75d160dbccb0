/*
 * Checks that an errno value and the operation that failed together decide the message of an I/O
 * error. The table asks IoErrorMessage directly; the later tests go through ThrowIoError and
 * MakeIoError, which put the same message into an IoError. The last test uses errno values left by
 * system calls that really fail.
 */
#include "support/IoErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kestrum {
namespace {

struct MessageCase {
    const char* name;
    IoOperation operation;
    int error;
    std::string message;
};

class IoErrorMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(IoErrorMessageTest, message_isChosenByMeaning) {
    EXPECT_EQ(IoErrorMessage(GetParam().operation, GetParam().error), GetParam().message);
}

// ENOENT and ENOTDIR depend on the operation: "File not found" when entering a directory, "Invalid
// filename" when creating a file. Errors without a wording of their own show their number, built
// here from the constant because errno numbers differ between platforms.
INSTANTIATE_TEST_SUITE_P(
    Meanings, IoErrorMessageTest,
    ::testing::Values(
        MessageCase{"missingDirectoryEntered", IoOperation::EnterDirectory, ENOENT,
                    "File not found"},
        MessageCase{"missingFileOpened", IoOperation::OpenFile, ENOENT, "File not found"},
        MessageCase{"missingDirectoryOfNewFile", IoOperation::CreateFile, ENOENT,
                    "Invalid filename"},
        MessageCase{"fileInPathOfNewFile", IoOperation::CreateFile, ENOTDIR, "Invalid filename"},
        MessageCase{"fileEnteredAsDirectory", IoOperation::EnterDirectory, ENOTDIR,
                    "File not found"},
        MessageCase{"nameTooLong", IoOperation::EnterDirectory, ENAMETOOLONG, "Invalid filename"},
        MessageCase{"tooManyOpenFiles", IoOperation::OpenFile, EMFILE, "Too many open files"},
        MessageCase{"tooManyInSystem", IoOperation::CreateFile, ENFILE, "Too many open files"},
        MessageCase{"permissionDenied", IoOperation::EnterDirectory, EACCES, "File access denied"},
        MessageCase{"notPermitted", IoOperation::CreateFile, EPERM, "File access denied"},
        MessageCase{"readOnlyFileSystem", IoOperation::CreateFile, EROFS, "File access denied"},
        MessageCase{"directoryInTheWay", IoOperation::CreateFile, EISDIR, "File access denied"},
        MessageCase{"noSpace", IoOperation::CreateFile, ENOSPC, "Disk full"},
        MessageCase{"quotaExceeded", IoOperation::Other, EDQUOT, "Disk full"},
        MessageCase{"otherErrorShowsItsNumber", IoOperation::Other, EIO,
                    "I/O error " + std::to_string(EIO)},
        MessageCase{"loopShowsItsNumber", IoOperation::EnterDirectory, ELOOP,
                    "I/O error " + std::to_string(ELOOP)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IoErrorTest, thrownError_carriesErrnoAndMessage) {
    try {
        ThrowIoError(IoOperation::CreateFile, ENOSPC);
        // Reached only if ThrowIoError returns, which it must not do.
        FAIL() << "nothing thrown";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), ENOSPC);
        EXPECT_STREQ(error.what(), "Disk full");
    }
}

// The same errno from real system calls reads differently by what was done.
TEST(IoErrorTest, realFailures_readByOperation) {
    // ASSERT rather than EXPECT: errno means something only after a call that failed, so the test
    // must stop if this one succeeds.
    ASSERT_NE(::chdir("/nonexistent-kestrum-dir"), 0);
    // The std::string on one side makes this compare the text, not two char pointers.
    EXPECT_EQ(MakeIoError(IoOperation::EnterDirectory, errno).what(),
              std::string("File not found"));
    // O_CREAT creates the file but not its parent directory, so this fails with ENOENT, the same
    // errno as the chdir above.
    ASSERT_LT(::open("/nonexistent-kestrum-dir/new.pchlist", O_WRONLY | O_CREAT, 0666), 0);
    EXPECT_EQ(MakeIoError(IoOperation::CreateFile, errno).what(), std::string("Invalid filename"));
}

} // namespace
} // namespace kestrum
