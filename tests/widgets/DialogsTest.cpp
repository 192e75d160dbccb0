#include "widgets/Dialogs.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

struct NameFilterCase {
    std::string caption;
    std::string mask;
    std::string filter;
};

class NameFilterTest : public testing::TestWithParam<NameFilterCase> {};

TEST_P(NameFilterTest, captionKeptAndPatternsGivenInParentheses) {
    EXPECT_EQ(QtNameFilter(GetParam().caption, GetParam().mask), GetParam().filter);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, NameFilterTest,
    testing::Values(NameFilterCase{"patch lists (*.pchlist)", "*.pchlist",
                                   "patch lists (*.pchlist)"},
                    NameFilterCase{"exe files (*.exe)", "*.exe", "exe files (*.exe)"},
                    // A caption whose parentheses do not hold the mask still filters by the mask.
                    NameFilterCase{"all files *.*)", "*.*", "all files *.*) (*)"},
                    NameFilterCase{"All files", "*.*", "All files (*)"},
                    NameFilterCase{"Patches and lists", "*.pch;*.pchlist",
                                   "Patches and lists (*.pch *.pchlist)"},
                    NameFilterCase{"Odd", ";;", "Odd (*)"}));

} // namespace
} // namespace kestrum
