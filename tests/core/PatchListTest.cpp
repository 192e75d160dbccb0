// Patch list files: their bytes, and that saving over an old list is safe.

#include "core/PatchList.h"

#include "TestFiles.h"
#include "support/Error.h"
#include "support/SafeFile.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kestrum {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct ListCase {
    const char* name;
    std::vector<std::string> names;
    std::string text;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchListTextTest : public testing::TestWithParam<ListCase> {};

TEST_P(PatchListTextTest, writesOneOnTheFirstLineThenTheNames) {
    EXPECT_EQ(PatchListText(GetParam().names), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PatchListTextTest,
    testing::Values(
        ListCase{"empty", {}, "1\r\n"},
        ListCase{"patchListsLeftOut", {"a.pch", "b.pchlist", "c.pch"}, "1\r\na.pch\r\nc.pch\r\n"},
        ListCase{"onlyTheExactTextIsLeftOut",
                 {"A.PCHLIST", "x.pchlist.bak", "y.PchList"},
                 "1\r\nA.PCHLIST\r\ny.PchList\r\n"},
        ListCase{"namesWrittenByteForByte",
                 {" blank .pch ", "\"q\".pch", "\xe9t\xe9.pch"},
                 "1\r\n blank .pch \r\n\"q\".pch\r\n\xe9t\xe9.pch\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PatchList, savingOverAnOldList_replacesItWhole) {
    TempDir dir;
    const std::string path = dir.File("Old.pchlist");
    WriteFile(path, "1\r\nmany.pch\r\nmore.pch\r\nstill more.pch\r\n");
    WritePatchList(path, {"a.pch"});
    EXPECT_EQ(ReadFile(path), "1\r\na.pch\r\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Old.pchlist"});
}

std::string MessageOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const IoError& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("not an I/O error: ") + error.what();
    }
    return "no error";
}

TEST(PatchList, missingDirectory_isAnInvalidFilename) {
    TempDir dir;
    EXPECT_EQ(MessageOf([&] { WritePatchList(dir.File("nowhere/x.pchlist"), {"a.pch"}); }),
              "Invalid filename");
}

TEST(PatchList, readOnlyList_isNotReplaced) {
    TempDir dir;
    const std::string path = dir.File("kept.pchlist");
    WriteFile(path, "1\r\nold.pch\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string message = test::RunAsUnprivileged(
        [&] { return MessageOf([&] { WritePatchList(path, {"new.pch"}); }); });
    EXPECT_EQ(message, "File access denied");
    EXPECT_EQ(ReadFile(path), "1\r\nold.pch\r\n");
}

// Reports a full disk after the first few bytes.
class DiskFullAfterFewBytes : public FileSystem {
public:
    DiskFullAfterFewBytes() : previous_(FileSystem::Install(this)) {}
    ~DiskFullAfterFewBytes() override { FileSystem::Install(previous_); }
    long Write(int fd, const char* data, unsigned long size) override {
        if (written_ > 0) {
            errno = ENOSPC;
            return -1;
        }
        written_ = std::min<unsigned long>(size, 5);
        return FileSystem::Write(fd, data, written_);
    }

private:
    FileSystem* previous_;
    unsigned long written_ = 0;
};

TEST(PatchList, failedWrite_leavesTheOldListWhole) {
    TempDir dir;
    const std::string path = dir.File("kept.pchlist");
    WriteFile(path, "1\r\nold.pch\r\n");
    {
        DiskFullAfterFewBytes full;
        EXPECT_EQ(MessageOf([&] { WritePatchList(path, {"new.pch", "newer.pch"}); }), "Disk full");
    }
    EXPECT_EQ(ReadFile(path), "1\r\nold.pch\r\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.pchlist"});
}

} // namespace
} // namespace kestrum
