/*
 * Checks how a caption and a mask of patterns parted by semicolons become one Qt name filter: the
 * caption as given, then the patterns in parentheses, parted by blanks.
 */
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

TEST_P(NameFilterTest, patternsFollowTheCaptionInParentheses) {
    EXPECT_EQ(QtNameFilter(GetParam().caption, GetParam().mask), GetParam().filter);
}

// Read as a wildcard, *.* would ask for a dot in the name, so it becomes *. A mask without
// patterns, such as ;;, gives * too.
INSTANTIATE_TEST_SUITE_P(
    Filters, NameFilterTest,
    testing::Values(
        // The caption shows patterns of its own; the dialog shows the caption alone.
        NameFilterCase{"patch lists (*.pchlist)", "*.pchlist",
                       "patch lists (*.pchlist) (*.pchlist)"},
        NameFilterCase{"exe files (*.exe)", "*.exe", "exe files (*.exe) (*.exe)"},
        NameFilterCase{"all files (*.*)", "*.*", "all files (*.*) (*)"},
        NameFilterCase{"all files *.*)", "*.*", "all files *.*) (*)"},
        NameFilterCase{"All files", "*.*", "All files (*)"},
        NameFilterCase{"Patches and lists", "*.pch;*.pchlist",
                       "Patches and lists (*.pch *.pchlist)"},
        NameFilterCase{"Odd", ";;", "Odd (*)"}));

} // namespace
} // namespace kestrum
