#include "support/UpdatePacer.h"

#include <gtest/gtest.h>
#include <vector>

namespace kestrum {
namespace {

using std::chrono::milliseconds;

// Changes at the given times (ms after an arbitrary start), with a pacer of
// 33 ms, and which of them are shown.
struct PaceCase {
    const char* name;
    std::vector<int> changesAt;
    std::vector<bool> shown;
};

class UpdatePacerTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(UpdatePacerTest, showsTheFirstChange_thenNoSoonerThanAnIntervalAfterTheLastShown) {
    UpdatePacer pacer(milliseconds(33));
    const UpdatePacer::Clock::time_point start{std::chrono::hours(1)};
    std::vector<bool> shown;
    for (const int at : GetParam().changesAt)
        shown.push_back(pacer.Due(start + milliseconds(at)));
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UpdatePacerTest,
    ::testing::Values(
        PaceCase{"firstChangeAtOnce", {0}, {true}},
        PaceCase{"burstWithinOneInterval", {0, 1, 2, 32}, {true, false, false, false}},
        PaceCase{"exactlyOneIntervalLater", {0, 33, 66}, {true, true, true}},
        // The interval runs from the last change shown, not from the last change.
        PaceCase{"steadyFastChanges",
                 {0, 10, 20, 30, 40, 50, 60, 70},
                 {true, false, false, false, true, false, false, false}},
        PaceCase{"slowChangesAllShown", {0, 100, 250, 1000}, {true, true, true, true}},
        PaceCase{"clockStandingStill", {5, 5, 5}, {true, false, false}},
        PaceCase{"clockGoingBack", {100, 50, 120, 133}, {true, false, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrum
