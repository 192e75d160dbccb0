// Patch list files: their bytes.

#include "core/PatchList.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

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

} // namespace
} // namespace kestrum
