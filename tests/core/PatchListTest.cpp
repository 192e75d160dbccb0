// Patch list files: their bytes.

#include "core/PatchList.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

// The name becomes part of the test's name through the lambda at the end of the table, so it may
// hold only ASCII letters, digits and underscores and must differ from the other rows'.
struct ListCase {
    const char* name;
    std::vector<std::string> names;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ListCase's namespace.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchListTextTest : public testing::TestWithParam<ListCase> {};

TEST_P(PatchListTextTest, writesOneOnTheFirstLineThenTheNames) {
    EXPECT_EQ(PatchListText(GetParam().names), GetParam().text);
}

// A name is dropped when it holds the exact text .pchlist, wherever it stands: x.pchlist.bak goes,
// while A.PCHLIST and y.PchList stay because letter case counts.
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

struct ReadCase {
    const char* name;
    std::string text;
    // False does not stop the reading: for a.pch then b.pch, the first line is still used up as
    // the header and names holds just b.pch.
    bool opensWithOne;
    std::vector<std::string> names;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchListReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(PatchListReadTest, givesTheNamesBehindTheFirstLine) {
    const PatchListContent content = ReadPatchList(GetParam().text);
    EXPECT_EQ(content.opensWithOne, GetParam().opensWithOne);
    EXPECT_EQ(content.names, GetParam().names);
}

// The asWritten row takes its input from PatchListText, which ties reader to writer. CR LF, a lone
// LF and a lone CR each end a line, so "1\na.pch\rb.pch" gives two names.
INSTANTIATE_TEST_SUITE_P(
    Lists, PatchListReadTest,
    testing::Values(ReadCase{"asWritten",
                             PatchListText({"a.pch", " b .pch", "\xe9.pch"}),
                             true,
                             {"a.pch", " b .pch", "\xe9.pch"}},
                    ReadCase{"emptyList", "1\r\n", true, {}}, ReadCase{"emptyText", "", false, {}},
                    ReadCase{
                        "otherLineEndsAndNoLastOne", "1\na.pch\rb.pch", true, {"a.pch", "b.pch"}},
                    ReadCase{"emptyLinesNameNothing", "1\r\n\r\na.pch\r\n\r\n", true, {"a.pch"}},
                    ReadCase{"firstLineIsAlwaysTheHeader", "a.pch\r\nb.pch\r\n", false, {"b.pch"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrum
