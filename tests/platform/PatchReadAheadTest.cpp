// The readings of many files come in the order of their paths however the
// readers run ahead, and a read-ahead dropped halfway stops its readers.

#include "platform/PatchReadAhead.h"

#include "common/Fixtures.h"
#include "common/TestFiles.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace kestrum {
namespace {

// Files that tell their place by their size (path i holds i + 1 bytes), every
// fifth a real patch (larger than the others) and every seventh gone before
// it is read.
class NumberedFiles {
public:
    explicit NumberedFiles(std::size_t count) {
        const std::string patch =
            test::ReadFile(test::FixturePath("sound/Pluck 2.10.pch").string());
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = "File " + std::to_string(i) + ".pch";
            if (i % 7 == 3)
                paths_.push_back(dir_.File(name));
            else if (i % 5 == 1)
                paths_.push_back(dir_.Put(name, patch));
            else
                paths_.push_back(dir_.Put(name, std::string(i + 1, 'x')));
        }
        patchSize_ = patch.size();
    }

    const std::vector<std::string>& Paths() const { return paths_; }

    // What the reading of path i should be, in a word.
    std::string Expected(std::size_t i) const {
        if (i % 7 == 3)
            return "gone";
        return std::to_string(i % 5 == 1 ? patchSize_ : i + 1) + " bytes";
    }

    static std::string Seen(const PatchReading& reading) {
        if (!reading.stamp)
            return "gone";
        return std::to_string(reading.stamp->size) + " bytes";
    }

private:
    test::TempDir dir_{"kestrum-read-ahead"};
    std::vector<std::string> paths_;
    std::size_t patchSize_ = 0;
};

// Takes every reading; checks each against its file.
void ExpectEveryReadingInOrder(PatchReadAhead& reader, const NumberedFiles& files,
                               std::size_t ahead) {
    std::vector<std::string> seen;
    for (std::vector<PatchReading> some; !(some = reader.Next()).empty();) {
        EXPECT_LE(some.size(), ahead);
        for (const PatchReading& reading : some)
            seen.push_back(NumberedFiles::Seen(reading));
    }
    ASSERT_EQ(seen.size(), files.Paths().size());
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], files.Expected(i)) << "path " << i;
    EXPECT_TRUE(reader.Next().empty());
}

TEST(PatchReadAhead, givesEveryReadingInTheOrderOfThePathsWhateverTheBoundAhead) {
    const NumberedFiles files(300);
    for (std::size_t ahead : {1u, 3u, 64u, 1000u}) {
        SCOPED_TRACE("ahead " + std::to_string(ahead));
        PatchReadAhead reader(files.Paths(), ahead);
        ExpectEveryReadingInOrder(reader, files, ahead);
    }
}

// Paths given a few at a time, as a refresh lists its folders, while the
// readers go through those given before.
TEST(PatchReadAhead, pathsGivenInRunsAreReadInTheirOrderAsTheyCome) {
    const NumberedFiles files(300);
    for (std::size_t ahead : {1u, 3u, 64u, 1000u}) {
        SCOPED_TRACE("ahead " + std::to_string(ahead));
        PatchReadAhead reader(PatchReadAhead::PathsComeLater{}, ahead);
        const std::vector<std::string>& paths = files.Paths();
        for (std::size_t at = 0; at < paths.size(); at += 17) {
            const auto end =
                paths.begin() + static_cast<std::ptrdiff_t>(std::min(at + 17, paths.size()));
            reader.Add({paths.begin() + static_cast<std::ptrdiff_t>(at), end});
            std::this_thread::yield();
        }
        reader.Close();
        ExpectEveryReadingInOrder(reader, files, ahead);
    }
}

TEST(PatchReadAhead, withNoPathsGivesNothing) {
    PatchReadAhead reader(std::vector<std::string>{});
    EXPECT_TRUE(reader.Next().empty());
    EXPECT_TRUE(reader.Next().empty());
    PatchReadAhead none(PatchReadAhead::PathsComeLater{});
    none.Close();
    EXPECT_TRUE(none.Next().empty());
}

// A reader left waiting for room ahead, or never asked at all, must still end
// when the read-ahead is dropped (a hang here is the fault).
TEST(PatchReadAhead, droppedHalfwayStopsItsReaders) {
    const NumberedFiles files(200);
    for (int taken : {0, 1, 5}) {
        SCOPED_TRACE(std::to_string(taken) + " taken");
        PatchReadAhead reader(files.Paths(), 4);
        for (int i = 0; i < taken; ++i) {
            const std::vector<PatchReading> some = reader.Next();
            ASSERT_FALSE(some.empty());
        }
    }
    // Readers waiting for paths that never come, too.
    PatchReadAhead waiting(PatchReadAhead::PathsComeLater{}, 4);
    waiting.Add({files.Paths().front()});
}

} // namespace
} // namespace kestrum
