/*
 * Checks that JoinPath adds a slash only where the directory part lacks one, and none after an
 * empty directory.
 */
#include "support/Paths.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

TEST(Paths, joinPutsOneSlashBetween) {
    EXPECT_EQ(JoinPath("/", "a.pch"), "/a.pch");
    EXPECT_EQ(JoinPath("/x", "a.pch"), "/x/a.pch");
    EXPECT_EQ(JoinPath("/x/", "a.pch"), "/x/a.pch");
    EXPECT_EQ(JoinPath("x", "a.pch"), "x/a.pch");
    EXPECT_EQ(JoinPath("", "a.pch"), "a.pch");
}

} // namespace
} // namespace kestrum
