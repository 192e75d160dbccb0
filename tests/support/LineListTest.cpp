/*
 * Checks how text is cut into lines and put together again. LineList holds the lines and converts
 * from and to a whole text, while LineCutter takes the text in pieces through Feed and needs a
 * closing Finish to hand out a last line that has no line end. ForEachLine does the cutting for a
 * text that is there as a whole. One table of texts drives the whole-text, save-and-load and
 * piecewise tests, so these ways are held to the same rules.
 */
#include "common/LineList.h"

#include "common/LineLists.h"
#include "common/TestFiles.h"
#include "support/Error.h"
#include "support/TextLines.h"

#include <functional>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::ListOf;
using test::MessageOf;
using namespace std::string_literals;

struct CutCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class LineListCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(LineListCutTest, text_isCutIntoLines) {
    LineList list;
    list.SetText(GetParam().text);
    EXPECT_EQ(test::LinesOf(list), GetParam().lines);
}

// Saving writes CR LF after every line, so loading it again gives the same lines.
TEST_P(LineListCutTest, savedText_loadsAsTheSameLines) {
    LineList list;
    list.SetText(GetParam().text);
    LineList again;
    again.SetText(list.Text());
    EXPECT_EQ(test::LinesOf(again), GetParam().lines);
}

// A text read a block at a time gives the same lines wherever the blocks end,
// between the CR and the LF of one line end too.
TEST_P(LineListCutTest, textInPieces_isCutIntoTheSameLines) {
    const std::string& text = GetParam().text;
    // Runs one past the length, so the largest size feeds the text in a single piece. It also
    // gives the empty text one round, in which nothing is fed and Finish must not produce a line.
    for (std::size_t pieceSize = 1; pieceSize <= text.size() + 1; ++pieceSize) {
        std::vector<std::string> lines;
        LineCutter cutter;
        // Returns nothing, so the cutting runs to the end; a visitor that returns bool can stop
        // it.
        auto keep = [&lines](std::string_view line) { lines.emplace_back(line); };
        for (std::size_t at = 0; at < text.size(); at += pieceSize)
            cutter.Feed(std::string_view(text).substr(at, pieceSize), keep);
        // Without this the "last" in "a\r\nlast" would be missing, since no line end follows that
        // would complete it.
        cutter.Finish(keep);
        EXPECT_EQ(lines, GetParam().lines) << "pieces of " << pieceSize;
    }
}

// A line end closes a line and does not open another: "a\r\n" is one line, "\r\n" is one empty
// line, and "" is none. CR LF counts as one end, but LF CR as two, so "a\n\rb" has an empty line
// in the middle. Texts with a NUL need the s suffix, because a plain literal would be cut off at
// the first NUL on becoming a std::string.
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
    // Most of these fills are close to a line end in value or bits: 0x0b, 0x0c and 0x0e lie next
    // to LF (0x0a) and CR (0x0d), and 0x8a and 0x8d are those two with the top bit set. A search
    // over several bytes at once must not mistake them.
    for (const char fill : {'x', '\0', '\x0b', '\x0c', '\x0e', '\x8a', '\x8d', '\xff'}) {
        for (const char* lineEnd : {"\r", "\n", "\r\n"}) {
            for (std::size_t before = 0; before < 20; ++before) {
                const std::string first(before, fill);
                // Both parts always add up to 19 bytes, so only the place of the line end moves.
                const std::string second(19 - before, fill);
                LineList list;
                list.SetText(first + lineEnd + second);
                std::vector<std::string> expected{first};
                // With 19 bytes before it, the line end closes the text and no second line
                // follows. An empty first part is still a line.
                if (!second.empty())
                    expected.push_back(second);
                EXPECT_EQ(test::LinesOf(list), expected)
                    << "fill " << int(fill) << ", end after " << before << " bytes";
            }
        }
    }
}

TEST(LineListTest, text_endsEveryLineWithCrLf) {
    // Every line gets its CR LF, the last and the empty one too, and a NUL inside a line is
    // written like any other byte.
    EXPECT_EQ(ListOf({"a", "", "b\0c"s}).Text(), "a\r\n\r\nb\0c\r\n"s);
    EXPECT_EQ(LineList().Text(), "");
}

TEST(LineListTest, insertLine_atCountAppendsAndInsideMovesLinesUp) {
    LineList list = ListOf({"a", "c"});
    list.InsertLine(1, "b");
    // After the first insert the list is a, b, c, so 3 equals the count and appends.
    list.InsertLine(3, "d");
    list.InsertLine(0, "start");
    EXPECT_EQ(test::LinesOf(list), (std::vector<std::string>{"start", "a", "b", "c", "d"}));
    list.ReplaceLine(4, "end");
    EXPECT_EQ(list.LineAt(4), "end");
}

struct IndexCase {
    const char* name;
    std::function<void(LineList&)> action;
    // The complete message, which names the index as the caller passed it, negative ones included.
    const char* message;
};

class LineListIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(LineListIndexTest, indexOutsideRange_failsAndLeavesListUnchanged) {
    LineList list = ListOf({"a", "b"});
    EXPECT_EQ(MessageOf([&] { GetParam().action(list); }), GetParam().message);
    EXPECT_EQ(test::LinesOf(list), (std::vector<std::string>{"a", "b"}));
}

// Reading and replacing allow 0 to count - 1, so with two lines index 2 is refused. Inserting also
// allows the count itself, which appends, so there the first index refused is 3.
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

TEST(LineCutterTest, visitorThatStops_endsTheCutting) {
    LineCutter cutter;
    int seen = 0;
    // Counts before it compares: the first line gives 1 < 2 and goes on, the second gives 2 < 2
    // and stops. The line "c" must never arrive, and the false result tells the caller that the
    // visitor ended it.
    auto upToTwo = [&seen](std::string_view) { return ++seen < 2; };
    EXPECT_FALSE(cutter.Feed("a\nb\nc\n", upToTwo));
    EXPECT_EQ(seen, 2);
    seen = 0;
    EXPECT_FALSE(ForEachLine("a\r\nb\r\nc", upToTwo));
    EXPECT_EQ(seen, 2);
}

// A line longer than any piece is put together whole.
TEST(LineCutterTest, lineLongerThanThePieces_comesOutWhole) {
    const std::string longLine(100000, 'x');
    const std::string text = "a\r" + longLine + "\r\nb";
    std::vector<std::string> lines;
    LineCutter cutter;
    auto keep = [&lines](std::string_view line) { lines.emplace_back(line); };
    // The long line starts at byte 2 and spreads over 25 pieces of 4096 bytes, so its parts must
    // be kept from one Feed to the next until the CR LF arrives.
    for (std::size_t at = 0; at < text.size(); at += 4096)
        cutter.Feed(std::string_view(text).substr(at, 4096), keep);
    cutter.Finish(keep);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", longLine, "b"}));
}

} // namespace
} // namespace kestrum
