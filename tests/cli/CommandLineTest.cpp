// What the command-line programs share, each run as a user runs it: --help
// and -h, --version, and the usage errors with status 2.

#include "common/ProgramRun.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::ProgramRun;

// Each program's first line of usage.
std::string UsageLine(const std::string& program) {
    if (program == "kestrum-convert")
        return "Usage: kestrum-convert [--dry-run] [--recursive] [--follow-links] [--quiet] "
               "PATH...";
    return "Usage: kestrum-info [--recursive] [--follow-links] [--json] PATH...";
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    bool usageOnStdout;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, showsUsageAndExitsWithItsStatus) {
    for (const std::string program : {"kestrum-convert", "kestrum-info"}) {
        SCOPED_TRACE(program);
        const ProgramRun run = test::RunProgram(program, GetParam().arguments);
        EXPECT_EQ(run.status, GetParam().status);
        const std::string& usageStream = GetParam().usageOnStdout ? run.out : run.err;
        EXPECT_NE(usageStream.find(UsageLine(program)), std::string::npos);
        if (!GetParam().usageOnStdout) {
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(run.err.starts_with(program + ": ")) << run.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Usage, UsageTest,
    testing::Values(UsageCase{"help", {"--help"}, 0, true},
                    UsageCase{"helpWinsOverPaths", {"/nonexistent.pch", "--help"}, 0, true},
                    UsageCase{"shortHelp", {"-h", "/nonexistent.pch"}, 0, true},
                    UsageCase{"noPath", {}, 2, false},
                    UsageCase{"onlyOptions", {"-r", "--follow-links"}, 2, false},
                    UsageCase{"unknownOption", {"--force", "/tmp"}, 2, false},
                    UsageCase{"unknownShortOption", {"-x", "/tmp"}, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionTest, printedAloneWhateverElseIsGiven) {
    for (const std::string program : {"kestrum-convert", "kestrum-info"}) {
        const ProgramRun run = test::RunProgram(program, {"/nonexistent.pch", "--version"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, program + " " KESTRUM_VERSION "\n");
        EXPECT_EQ(run.err, "");
    }
}

// Each program's own options are no options of the other.
TEST(UsageTest, anOptionOfTheOtherProgram_isAUsageError) {
    EXPECT_EQ(test::RunProgram("kestrum-info", {"--dry-run", "/tmp"}).status, 2);
    EXPECT_EQ(test::RunProgram("kestrum-convert", {"--json", "/tmp"}).status, 2);
}

} // namespace
} // namespace kestrum
