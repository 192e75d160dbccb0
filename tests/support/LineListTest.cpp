#include "support/LineList.h"

#include "TestFiles.h"
#include "common/Fixtures.h"
#include "common/LineEnds.h"
#include "support/Error.h"
#include "support/SafeFile.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::MessageOf;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;
using namespace std::string_literals;

std::vector<std::string> Lines(const LineList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.LineCount(); ++i)
        lines.push_back(list.LineAt(i));
    return lines;
}

LineList ListOf(std::initializer_list<std::string> lines) {
    LineList list;
    for (const std::string& line : lines)
        list.InsertLine(list.LineCount(), line);
    return list;
}

struct CutCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class LineListCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(LineListCutTest, text_isCutIntoLines) {
    LineList list;
    list.SetText(GetParam().text);
    EXPECT_EQ(Lines(list), GetParam().lines);
}

// Saving writes CR LF after every line, so loading it again gives the same lines.
TEST_P(LineListCutTest, savedText_loadsAsTheSameLines) {
    LineList list;
    list.SetText(GetParam().text);
    LineList again;
    again.SetText(list.Text());
    EXPECT_EQ(Lines(again), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, LineListCutTest,
    ::testing::Values(CutCase{"empty", "", {}}, CutCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
                      CutCase{"lf", "a\nb\n", {"a", "b"}}, CutCase{"loneCr", "a\rb\r", {"a", "b"}},
                      CutCase{"lfCrEndsTwoLines", "a\n\rb", {"a", "", "b"}},
                      CutCase{"crCrEndsTwoLines", "a\r\rb", {"a", "", "b"}},
                      CutCase{"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                      CutCase{"lastLineWithoutEnd", "a\r\nlast", {"a", "last"}},
                      CutCase{"onlyLineEnd", "\r\n", {""}},
                      CutCase{"blankLines", "\n\n\r\n", {"", "", ""}},
                      CutCase{"trailingBlankLine", "a\r\n\r\n", {"a", ""}},
                      CutCase{"blanksKept", "  a  \t\r\n", {"  a  \t"}},
                      CutCase{"nulIsAByte", "a\0b\r\n\0\r\nc\0"s, {"a\0b"s, "\0"s, "c\0"s}},
                      CutCase{"highBytes", "\xe4\xff\x80\n", {"\xe4\xff\x80"}},
                      CutCase{"crOnlyManyLines", "1\r2\r3\r4\r5", {"1", "2", "3", "4", "5"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Line ends are looked for several bytes at a time: a CR or LF must be found at
// every place within and across those, between bytes of every kind.
TEST(LineListTest, lineEndsAreFoundAtEveryPlaceOfALongLine) {
    for (const char fill : {'x', '\0', '\x0b', '\x0c', '\x0e', '\x8a', '\x8d', '\xff'}) {
        for (const char* lineEnd : {"\r", "\n", "\r\n"}) {
            for (std::size_t before = 0; before < 20; ++before) {
                const std::string first(before, fill);
                const std::string second(19 - before, fill);
                LineList list;
                list.SetText(first + lineEnd + second);
                std::vector<std::string> expected{first};
                if (!second.empty())
                    expected.push_back(second);
                EXPECT_EQ(Lines(list), expected)
                    << "fill " << int(fill) << ", end after " << before << " bytes";
            }
        }
    }
}

TEST(LineListTest, text_endsEveryLineWithCrLf) {
    EXPECT_EQ(ListOf({"a", "", "b\0c"s}).Text(), "a\r\n\r\nb\0c\r\n"s);
    EXPECT_EQ(LineList().Text(), "");
}

TEST(LineListTest, insertLine_atCountAppendsAndInsideMovesLinesUp) {
    LineList list = ListOf({"a", "c"});
    list.InsertLine(1, "b");
    list.InsertLine(3, "d");
    list.InsertLine(0, "start");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"start", "a", "b", "c", "d"}));
    list.ReplaceLine(4, "end");
    EXPECT_EQ(list.LineAt(4), "end");
}

struct IndexCase {
    const char* name;
    std::function<void(LineList&)> action;
    const char* message;
};

class LineListIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(LineListIndexTest, indexOutsideRange_failsAndLeavesListUnchanged) {
    LineList list = ListOf({"a", "b"});
    EXPECT_EQ(MessageOf([&] { GetParam().action(list); }), GetParam().message);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, LineListIndexTest,
    ::testing::Values(IndexCase{"lineAtMinusOne", [](LineList& l) { l.LineAt(-1); },
                                "List index out of bounds (-1)"},
                      IndexCase{"lineAtCount", [](LineList& l) { l.LineAt(2); },
                                "List index out of bounds (2)"},
                      IndexCase{"replaceAtCount", [](LineList& l) { l.ReplaceLine(2, "x"); },
                                "List index out of bounds (2)"},
                      IndexCase{"replaceNegative", [](LineList& l) { l.ReplaceLine(-5, "x"); },
                                "List index out of bounds (-5)"},
                      IndexCase{"insertBeyondCount", [](LineList& l) { l.InsertLine(3, "x"); },
                                "List index out of bounds (3)"},
                      IndexCase{"insertNegative", [](LineList& l) { l.InsertLine(-1, "x"); },
                                "List index out of bounds (-1)"}),
    [](const auto& info) { return std::string(info.param.name); });

class LineListFileTest : public ::testing::Test {
protected:
    void TearDown() override { FileSystem::Install(nullptr); }
    TempDir dir;
};

TEST_F(LineListFileTest, loadThenSave_keepsBytesAndMakesEveryLineEndCrLf) {
    const std::string path = dir.File("patch.pch");
    WriteAll(path, "[Header]\nVersion=Nord Modular patch 2.00\r\n\n\rname\0x\rlast"s);
    LineList list;
    list.LoadFromTextFile(path);
    list.SaveToTextFile(path);
    EXPECT_EQ(ReadAll(path),
              "[Header]\r\nVersion=Nord Modular patch 2.00\r\n\r\n\r\nname\0x\r\nlast\r\n"s);
}

TEST_F(LineListFileTest, saveEmptyList_writesZeroBytes) {
    const std::string path = dir.File("patch.pch");
    WriteAll(path, "old content\r\n");
    LineList().SaveToTextFile(path);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadAll(path), "");
}

TEST_F(LineListFileTest, loadEmptyFile_givesEmptyList) {
    WriteAll(dir.File("empty.pch"), "");
    LineList list = ListOf({"old"});
    list.LoadFromTextFile(dir.File("empty.pch"));
    EXPECT_EQ(list.LineCount(), 0);
}

TEST_F(LineListFileTest, relativeName_isTakenAgainstCurrentDirectory) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    WriteAll("rel.pch", "a\nb");
    LineList list;
    list.LoadFromTextFile("rel.pch");
    list.SaveToTextFile("rel.pch");
    std::filesystem::current_path(previous);
    EXPECT_EQ(ReadAll(dir.File("rel.pch")), "a\r\nb\r\n");
}

TEST_F(LineListFileTest, loadFailure_namesFileAsPassedAndKeepsList) {
    std::filesystem::create_directory(dir.Path() / "folder.pch");
    for (const std::string& name :
         {dir.File("missing.pch"), dir.File("folder.pch"), std::string()}) {
        LineList list = ListOf({"kept"});
        EXPECT_EQ(MessageOf([&] { list.LoadFromTextFile(name); }), "Cannot open file " + name);
        EXPECT_EQ(Lines(list), std::vector<std::string>{"kept"});
    }
}

// A file that opens but fails to read (this one fails at its first byte) is
// not taken as empty.
TEST_F(LineListFileTest, readFailingAfterOpen_isStreamReadErrorAndKeepsList) {
    LineList list = ListOf({"kept"});
    EXPECT_EQ(MessageOf([&] { list.LoadFromTextFile("/proc/self/mem"); }), "Stream read error");
    EXPECT_EQ(Lines(list), std::vector<std::string>{"kept"});
}

TEST_F(LineListFileTest, loadWithoutReadPermission_cannotOpen) {
    const std::string path = dir.File("secret.pch");
    WriteAll(path, "x");
    ::chmod(path.c_str(), 0200);
    const int outcome = test::RunAsNobody([&] {
        LineList list;
        return MessageOf([&] { list.LoadFromTextFile(path); }) == "Cannot open file " + path ? 1
                                                                                             : 0;
    });
    EXPECT_EQ(outcome, 1);
}

TEST_F(LineListFileTest, saveIntoMissingDirectory_cannotCreate) {
    const std::string path = dir.File("missing/patch.pch");
    EXPECT_EQ(MessageOf([&] { ListOf({"a"}).SaveToTextFile(path); }), "Cannot create file " + path);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

TEST_F(LineListFileTest, saveOverReadOnlyFile_cannotCreateAndKeepsOldContent) {
    const std::string path = dir.File("readonly.pch");
    WriteAll(path, "old\r\n");
    ::chmod(path.c_str(), 0444);
    const int outcome = test::RunAsNobody([&] {
        return MessageOf([&] { ListOf({"new"}).SaveToTextFile(path); }) ==
                       "Cannot create file " + path
                   ? 1
                   : 0;
    });
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(ReadAll(path), "old\r\n");
}

class FullDisk : public FileSystem {
public:
    long Write(int, const char*, unsigned long) override {
        errno = ENOSPC;
        return -1;
    }
};

TEST_F(LineListFileTest, writeStoppingShort_isStreamWriteErrorAndOldFileStays) {
    const std::string path = dir.File("patch.pch");
    WriteAll(path, "old\r\n");
    FullDisk full;
    FileSystem::Install(&full);
    EXPECT_EQ(MessageOf([&] {
                  ListOf({"new", "lines"}).SaveToTextFile(path);
              }),
              "Stream write error");
    EXPECT_EQ(ReadAll(path), "old\r\n");
}

// Every fixture patch survives loading and saving with all its bytes; only its
// line ends become CR LF. (The archive sweep checks the same on real patches.)
TEST(LineListPatchTest, everyFixture_savesBackWithOnlyLineEndsChanged) {
    const auto patches = test::PatchFilesUnder(test::PatchFixtures());
    ASSERT_FALSE(patches.empty());
    for (const auto& patch : patches) {
        LineList list;
        list.LoadFromTextFile(patch.string());
        EXPECT_EQ(list.Text(), test::WithCrLfEnds(ReadAll(patch.string()))) << patch;
    }
}

} // namespace
} // namespace kestrum
