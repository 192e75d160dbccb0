// What is kept of a file stays good only while the file is as it was read.

#include "platform/PerFileCache.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

FileIdentity Identity(off_t size, time_t modified) {
    FileIdentity identity;
    identity.device = 1;
    identity.inode = 2;
    identity.size = size;
    identity.modified.tv_sec = modified;
    return identity;
}

TEST(PerFileCacheTest, keptValue_isFoundOnlyWhileTheFileIsAsItWasRead) {
    PerFileCache<int> cache(10);
    cache.Keep("/a.pch", Identity(100, 5), 1);
    ASSERT_NE(cache.Find("/a.pch", Identity(100, 5)), nullptr);
    EXPECT_EQ(*cache.Find("/a.pch", Identity(100, 5)), 1);
    EXPECT_EQ(cache.Find("/a.pch", Identity(101, 5)), nullptr); // grown
    EXPECT_EQ(cache.Find("/a.pch", Identity(100, 6)), nullptr); // written again
    EXPECT_EQ(cache.Find("/b.pch", Identity(100, 5)), nullptr);
    // What was kept is still there for whoever asks what the file was.
    ASSERT_NE(cache.FindEntry("/a.pch"), nullptr);
    EXPECT_EQ(cache.FindEntry("/a.pch")->identity, Identity(100, 5));

    cache.Keep("/a.pch", Identity(101, 6), 2);
    EXPECT_EQ(*cache.Find("/a.pch", Identity(101, 6)), 2);
    cache.Forget("/a.pch");
    EXPECT_EQ(cache.FindEntry("/a.pch"), nullptr);
}

TEST(PerFileCacheTest, fullCache_startsAfresh_butTakesANewValueForAKeptFile) {
    PerFileCache<int> cache(2);
    cache.Keep("/a", Identity(1, 1), 1);
    cache.Keep("/b", Identity(1, 1), 2);
    cache.Keep("/b", Identity(2, 2), 3); // the same file again: nothing is dropped
    EXPECT_EQ(cache.Size(), 2u);
    cache.Keep("/c", Identity(1, 1), 4);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_NE(cache.Find("/c", Identity(1, 1)), nullptr);
}

} // namespace
} // namespace kestrum
