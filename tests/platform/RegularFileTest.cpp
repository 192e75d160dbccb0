// Reading files: regular files only, refused at once otherwise, and read a
// block at a time as far as the reader wants.

#include "platform/RegularFile.h"

#include "common/TestFiles.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace kestrum {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Stage = FileReadFailure::Stage;

// One thing that cannot be opened as a regular file, with the stage and errno value its refusal
// must carry.
struct OpenCase {
    const char* name;
    // Returns the path to open.
    std::function<std::string(const TempDir&)> make;
    Stage stage;
    int error;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of OpenCase; without
// it a failing case would be printed as raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class RegularFileOpenTest : public testing::TestWithParam<OpenCase> {
protected:
    TempDir dir;
};

// Each is refused without a byte read; in a child with an alarm, so that a
// FIFO that made the open wait fails the test instead of hanging it.
TEST_P(RegularFileOpenTest, anythingButARegularFile_isRefusedAtOnce) {
    // Made before the child starts, so the five seconds of the alarm cover the open alone.
    const std::string path = GetParam().make(dir);
    const std::string outcome =
        test::RunInChild([] { ::alarm(5); },
                         [&path] {
                             // An exception cannot cross from the child to the parent, so the
                             // result travels as text: the stage's number, a space and the errno
                             // value. "opened" can never equal such a text, so an open that
                             // succeeds fails the test.
                             try {
                                 RegularFile::Open(path);
                                 return std::string("opened");
                             } catch (const FileReadFailure& failure) {
                                 return std::to_string(static_cast<int>(failure.stage)) + " " +
                                        std::to_string(failure.error);
                             }
                         });
    EXPECT_EQ(outcome, std::to_string(static_cast<int>(GetParam().stage)) + " " +
                           std::to_string(GetParam().error));
}

// Binding is what creates the socket's entry in the folder; nothing has to listen on it for the
// open to be refused.
int BoundSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the array is copied into an address that starts zeroed, so the path stays
    // null-terminated. A longer path would be cut short, and the socket would appear under another
    // name.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
}

// The stage tells who refuses. A socket, a missing file and an empty name fail in the open itself;
// a FIFO, a device and a folder are turned down for their kind, the folder with an errno value of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RegularFileOpenTest,
    testing::Values(
        OpenCase{"fifo",
                 [](const TempDir& d) {
                     ::mkfifo(d.File("fifo.pch").c_str(), 0666);
                     return d.File("fifo.pch");
                 },
                 Stage::NotRegular, ENODEV},
        OpenCase{"device", [](const TempDir&) { return std::string("/dev/zero"); },
                 Stage::NotRegular, ENODEV},
        OpenCase{"folder", [](const TempDir& d) { return d.Path(); }, Stage::NotRegular, EISDIR},
        OpenCase{"socket",
                 [](const TempDir& d) {
                     BoundSocket(d.File("socket.pch"));
                     return d.File("socket.pch");
                 },
                 Stage::Open, ENXIO},
        OpenCase{"missing", [](const TempDir& d) { return d.File("missing.pch"); }, Stage::Open,
                 ENOENT},
        OpenCase{"emptyName", [](const TempDir&) { return std::string(); }, Stage::Open, ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegularFileTest, linkAsLastComponent_isRefusedWhenAsked) {
    TempDir dir;
    WriteFile(dir.File("a.pch"), "a");
    ASSERT_EQ(::symlink("a.pch", dir.File("link.pch").c_str()), 0);
    // The link's target is relative and is resolved from the link's own folder. Without the second
    // argument to Open, links are followed.
    EXPECT_EQ(RegularFile::Open(dir.File("link.pch")).ReadAll(), "a");
    try {
        RegularFile::Open(dir.File("link.pch"), FinalLink::Refuse);
        // Reached only if Open did not throw; without it a followed link would pass unnoticed.
        ADD_FAILURE() << "a link was followed";
    } catch (const FileReadFailure& failure) {
        EXPECT_EQ(failure.error, ELOOP);
    }
}

// The content runs through all 256 byte values, so null bytes and line ends must come back
// untouched. The second read uses the same object and must start again from the first byte.
TEST(RegularFileTest, readAll_returnsEveryByte_andCanReadAgain) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 700000; ++i)
        content += static_cast<char>(i % 256);
    WriteFile(dir.File("bytes.bin"), content);
    const RegularFile file = RegularFile::Open(dir.File("bytes.bin"));
    EXPECT_EQ(file.ReadAll(), content);
    EXPECT_EQ(file.ReadAll(), content);
    WriteFile(dir.File("empty.bin"), "");
    EXPECT_EQ(ReadRegularFile(dir.File("empty.bin")), "");
}

TEST(RegularFileTest, readBlocks_stopsWhereTheReaderWants) {
    TempDir dir;
    WriteFile(dir.File("big.bin"), std::string(3 * RegularFile::kBlockSize, 'x'));
    int blocks = 0;
    // The reader returns true to go on. With three blocks' worth of data, the first call counts 1
    // and goes on, the second counts 2 and returns false, and a third call would make the count
    // wrong.
    RegularFile::Open(dir.File("big.bin")).ReadBlocks([&blocks](std::string_view block) {
        EXPECT_LE(block.size(), RegularFile::kBlockSize);
        return ++blocks < 2;
    });
    EXPECT_EQ(blocks, 2);
}

// Files in /proc say they are empty; they are read to their end.
TEST(RegularFileTest, fileThatTellsNoSize_isReadToItsEnd) {
    // A reader that trusted the reported size of 0 would return an empty text, and the search
    // would find nothing.
    EXPECT_NE(ReadRegularFile("/proc/self/status").find("Umask:"), std::string::npos);
}

TEST(RegularFileTest, readFailingAfterTheOpen_isAReadFailure) {
    try {
        // This file opens as a regular one, but its offsets are addresses in the process, and
        // nothing is mapped at address 0, so the first read fails.
        RegularFile::Open("/proc/self/mem").ReadAll();
        ADD_FAILURE() << "read";
    } catch (const FileReadFailure& failure) {
        EXPECT_EQ(failure.stage, Stage::Read);
    }
}

TEST(RegularFileTest, identity_changesWithTheContent) {
    TempDir dir;
    WriteFile(dir.File("a.pch"), "a");
    const FileIdentity first = RegularFile::Open(dir.File("a.pch")).Identity();
    EXPECT_EQ(RegularFile::Open(dir.File("a.pch")).Identity(), first);
    // The size goes from 1 to 2 bytes, so the identities differ even if both writes fall within
    // one tick of the file system's clock.
    WriteFile(dir.File("a.pch"), "ab");
    EXPECT_FALSE(RegularFile::Open(dir.File("a.pch")).Identity() == first);
}

TEST(RegularFileTest, isRegularFile_followsLinksAndCountsNothingElse) {
    TempDir dir;
    WriteFile(dir.File("a.pch"), "");
    ::mkdir(dir.File("sub.pch").c_str(), 0755);
    ::symlink("a.pch", dir.File("link.pch").c_str());
    ::symlink("gone.pch", dir.File("dangling.pch").c_str());
    ::mkfifo(dir.File("fifo.pch").c_str(), 0666);
    EXPECT_TRUE(IsRegularFile(dir.File("a.pch")));
    EXPECT_TRUE(IsRegularFile(dir.File("link.pch")));
    // The dangling link has an entry in the folder but no file behind it, so following it must end
    // in false just as for a missing name.
    for (const char* name : {"sub.pch", "dangling.pch", "fifo.pch", "missing.pch"})
        EXPECT_FALSE(IsRegularFile(dir.File(name))) << name;
    EXPECT_FALSE(IsRegularFile(""));
}

TEST(RegularFileTest, readsTheWholeFileOnlyWithinTheLimit) {
    TempDir dir;
    const std::string path = dir.File("a.pch");
    WriteFile(path, std::string(100, 'a'));
    const RegularFile file = RegularFile::Open(path);
    // The limit is inclusive: 100 bytes fit within 100. At 99 the result is no value at all, not
    // the first 99 bytes, so a caller cannot mistake a cut text for the whole file.
    EXPECT_EQ(file.ReadAllWithin(100), std::string(100, 'a'));
    EXPECT_EQ(file.ReadAllWithin(99), std::nullopt);
    // A file of the kind that tells no size is read up to the limit only.
    EXPECT_EQ(RegularFile::Open("/proc/self/status").ReadAllWithin(10), std::nullopt);
}

} // namespace
} // namespace kestrum
