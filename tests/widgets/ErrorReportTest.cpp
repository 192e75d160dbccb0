/*
 * Checks the way from an exception to a message box. The rule for the closing full stop is tried
 * first on plain strings, then errors are reported directly and through GuardEvent, which runs a
 * body and catches what it throws. A fake collects the boxes, so each test can count and read
 * them.
 */
#include "widgets/ErrorReport.h"

#include "common/FakeDialogs.h"
#include "support/Error.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::FakeMessageBoxes;

struct FullStopCase {
    std::string message;
    std::string shown;
};

class FullStopTest : public testing::TestWithParam<FullStopCase> {};

TEST_P(FullStopTest, fullStopAddedOnlyAfterCharactersAboveTheDot) {
    EXPECT_EQ(MessageWithFullStop(GetParam().message), GetParam().shown);
}

// The code of the last character decides: the dot is 46, so "/" (47) and ":" (58) gain a full
// stop, while "-" (45) and "!" (33) do not. An empty message stays empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, FullStopTest,
    testing::Values(FullStopCase{"", ""}, FullStopCase{"File not found", "File not found."},
                    FullStopCase{"Already ends.", "Already ends."},
                    FullStopCase{"Ends in a blank ", "Ends in a blank "},
                    FullStopCase{"Dash -", "Dash -"}, FullStopCase{"Comma,", "Comma,"},
                    FullStopCase{"Bang!", "Bang!"}, FullStopCase{"Quote\"", "Quote\""},
                    FullStopCase{"Line end\n", "Line end\n"}, FullStopCase{"Slash/", "Slash/."},
                    FullStopCase{"Digit 7", "Digit 7."}, FullStopCase{"Colon:", "Colon:."},
                    // An 8-bit letter is above the dot, although a signed char would be negative.
                    FullStopCase{"Caf\xE9", "Caf\xE9."}, FullStopCase{"\xFF", "\xFF."}));

class ErrorReportTest : public testing::Test {
protected:
    // The title outlives a test, and one of them changes it to "Tool", so it is set anew before
    // each.
    void SetUp() override { SetErrorTitle("Kestrum"); }
    FakeMessageBoxes presenter;
};

TEST_F(ErrorReportTest, errorShownWithProgramTitleAndFullStop) {
    ReportError(Error("File not found"));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, "Kestrum");
    EXPECT_EQ(presenter.shown[0].message, "File not found.");
}

TEST_F(ErrorReportTest, titleFollowsSetErrorTitle) {
    SetErrorTitle("Tool");
    // The error's number, 5, does not appear in the message.
    ReportError(IoError(5, "File access denied"));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, "Tool");
    EXPECT_EQ(presenter.shown[0].message, "File access denied.");
}

TEST_F(ErrorReportTest, abortErrorShowsNothing) {
    ReportError(AbortError());
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(ErrorReportTest, guardEventReportsAndSwallowsEveryKindOfException) {
    GuardEvent([] { throw Error("Disk full"); });
    GuardEvent([] { throw std::runtime_error("boom"); });
    // Not a std::exception, so there is no message to read and a fixed text is shown.
    GuardEvent([] { throw 42; });
    GuardEvent([] { throw AbortError(); });
    // Four throws but three boxes: AbortError is swallowed silently.
    ASSERT_EQ(presenter.shown.size(), 3u);
    EXPECT_EQ(presenter.shown[0].message, "Disk full.");
    EXPECT_EQ(presenter.shown[1].message, "boom.");
    EXPECT_EQ(presenter.shown[2].message, "Unexpected error.");
}

TEST_F(ErrorReportTest, guardEventRunsBodyToItsEndWithoutReport) {
    bool ran = false;
    GuardEvent([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(presenter.shown.empty());
}

} // namespace
} // namespace kestrum
