// What the command-line programs share, each run as a user runs it: --help
// and -h, --version, and the usage errors with status 2, each option spelled
// as GNU programs let it be spelled.

#include "common/ProgramRun.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {
namespace {

using test::Conditions;
using test::ProgramRun;
using test::TempDir;

const std::string kOld = "[Header]\r\nVersion=Nord Modular patch 2.00\r\n[Module 1]\r\nType=60\r\n";
const char* const kPrograms[] = {"kestrum-convert", "kestrum-info"};

// The paths of a run's report lines: behind the tab for kestrum-convert,
// before it for kestrum-info (whose header line is left out).
std::vector<std::string> ReportedPaths(const std::string& program, const std::string& out) {
    std::vector<std::string> paths;
    for (const std::string& line : test::SplitLines(out)) {
        if (line.empty() || line.starts_with("path\t"))
            continue;
        const std::size_t tab = line.find('\t');
        paths.push_back(program == "kestrum-info" ? line.substr(0, tab) : line.substr(tab + 1));
    }
    return paths;
}

// Each program's first line of usage.
std::string UsageLine(const std::string& program) {
    return "Usage: " + program + " [OPTION]... PATH...\n";
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string error; // the first line on standard error, without the program's name
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageTest : public testing::TestWithParam<UsageCase> {};

// Help goes to standard output; a mistake is one line that names it, then
// where to find help, as coreutils say it, with status 2.
TEST_P(UsageTest, showsUsageOrOneLineMistakeWithItsStatus) {
    const UsageCase& c = GetParam();
    for (const std::string program : {"kestrum-convert", "kestrum-info"}) {
        SCOPED_TRACE(program);
        const ProgramRun run = test::RunProgram(program, c.arguments);
        EXPECT_EQ(run.status, c.status);
        if (c.error.empty()) {
            EXPECT_TRUE(run.out.starts_with(UsageLine(program))) << run.out;
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, program + ": " + c.error + "\nTry '" + program +
                                   " --help' for more information.\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Usage, UsageTest,
    testing::Values(
        UsageCase{"help", {"--help"}, 0, ""},
        UsageCase{"helpWinsOverPaths", {"/nonexistent.pch", "--help"}, 0, ""},
        UsageCase{"shortHelp", {"-h", "/nonexistent.pch"}, 0, ""},
        UsageCase{"beginningOfHelp", {"--he"}, 0, ""},
        UsageCase{"helpLeavesAMistakeAfterItUnread", {"--help", "--force"}, 0, ""},
        UsageCase{"noPath", {}, 2, "no file or directory given"},
        UsageCase{"onlyOptions", {"-r", "--follow-links"}, 2, "no file or directory given"},
        UsageCase{"unknownOption", {"--force", "/tmp"}, 2, "unknown option '--force'"},
        UsageCase{"unknownShortOption", {"-x", "/tmp"}, 2, "unknown option '-x'"},
        UsageCase{"mistakeBeforeHelp", {"--force", "--help"}, 2, "unknown option '--force'"},
        UsageCase{"ambiguousBeginning",
                  {"--f", "/tmp"},
                  2,
                  "option '--f' is ambiguous; possibilities: '--files0-from' '--follow-links'"},
        UsageCase{"valueToAFlag",
                  {"--recursive=yes", "/tmp"},
                  2,
                  "option '--recursive' doesn't allow an argument"},
        UsageCase{"listWithoutItsName",
                  {"--files0-from"},
                  2,
                  "option '--files0-from' requires an argument"},
        UsageCase{"listBesidePaths",
                  {"--files0-from=-", "/tmp"},
                  2,
                  "file operands cannot be combined with --files0-from"},
        UsageCase{
            "controlCharactersInTheMistake", {"--\x1b]0;x\a"}, 2, "unknown option '--?]0;x?'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The version and the licence, as GNU programs give them, from the version
// strings the program carries (as the window's About box reads them).
TEST(VersionTest, printedAloneWhateverElseIsGiven) {
    for (const std::string program : {"kestrum-convert", "kestrum-info", "kestrum-find"}) {
        for (const char* spelling : {"--version", "--vers"}) {
            const ProgramRun run = test::RunProgram(program, {"/nonexistent.pch", spelling});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, program + " (Kestrum) " KESTRUM_VERSION "\n" +
                                   "Copyright (C) 2026 The Kestrum developers\n"
                                   "License GPLv3+: GNU GPL version 3 or later "
                                   "<https://gnu.org/licenses/gpl.html>.\n"
                                   "This is free software: you are free to change and "
                                   "redistribute it.\n"
                                   "There is NO WARRANTY, to the extent permitted by law.\n");
            EXPECT_EQ(run.err, "");
        }
    }
}

// kestrum-find reads its options as the others do; its operands are terms of
// a query, and there may be none.
TEST(UsageTest, findReadsItsOptionsAsTheOthersDo) {
    const std::string usage = "Usage: kestrum-find [OPTION]... [QUERY]...\n";
    for (const std::vector<std::string>& help :
         {std::vector<std::string>{"--help"}, {"bass", "-h"}, {"--he", "--bogus"}}) {
        const ProgramRun run = test::RunProgram("kestrum-find", help);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.starts_with(usage)) << run.out;
    }
    const ProgramRun mistake = test::RunProgram("kestrum-find", {"--dup=x", "--help"});
    EXPECT_EQ(mistake.status, 2);
    EXPECT_EQ(mistake.err, "kestrum-find: option '--duplicates' doesn't allow an argument\n"
                           "Try 'kestrum-find --help' for more information.\n");
}

// Each program's own options are no options of the other.
TEST(UsageTest, anOptionOfTheOtherProgram_isAUsageError) {
    EXPECT_EQ(test::RunProgram("kestrum-info", {"--dry-run", "/tmp"}).status, 2);
    EXPECT_EQ(test::RunProgram("kestrum-convert", {"--json", "/tmp"}).status, 2);
}

// An old patch that only the given mode lets be read or written.
std::string PutWithMode(const TempDir& dir, mode_t mode) {
    const std::string path = dir.Put("a.pch", kOld);
    ::chmod(path.c_str(), mode);
    return path;
}

struct ReasonCase {
    const char* name;
    // Makes what the path names in `dir`; returns the path to give.
    std::string (*make)(const TempDir& dir);
    std::string reason;
    bool readsToo; // kestrum-info meets it as well, only reading
};

void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

class ReasonTest : public testing::TestWithParam<ReasonCase> {};

// An error says the path and the reason the system gave, as GNU programs do:
// "kestrum-convert: PATH: REASON". The programs run as an unprivileged user,
// so that permissions bite also for root.
TEST_P(ReasonTest, errorCarriesTheSystemsReason) {
    const ReasonCase& c = GetParam();
    for (const std::string program : kPrograms) {
        if (program == "kestrum-info" && !c.readsToo)
            continue;
        SCOPED_TRACE(program);
        TempDir dir;
        const std::string path = c.make(dir);
        const ProgramRun run = test::RunProgram(program, {path}, {.unprivileged = true});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(test::SplitLines(run.err).at(0), program + ": " + path + ": " + c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ReasonTest,
    testing::Values(ReasonCase{"missing", [](const TempDir& d) { return d.File("nope.pch"); },
                               "No such file or directory", true},
                    ReasonCase{"missingFolder",
                               [](const TempDir& d) { return d.File("gone/nope.pch"); },
                               "No such file or directory", true},
                    ReasonCase{"fileTakenForAFolder",
                               [](const TempDir& d) { return d.Put("a.pch", kOld) + "/b.pch"; },
                               "Not a directory", true},
                    ReasonCase{"unreadable", [](const TempDir& d) { return PutWithMode(d, 0); },
                               "Permission denied", true},
                    ReasonCase{"readOnly", [](const TempDir& d) { return PutWithMode(d, 0444); },
                               "Permission denied", false},
                    ReasonCase{"fifo",
                               [](const TempDir& d) {
                                   ::mkfifo(d.File("f.pch").c_str(), 0666);
                                   return d.File("f.pch");
                               },
                               "not a regular file", true},
                    ReasonCase{"linkLoop",
                               [](const TempDir& d) {
                                   ::symlink("loop.pch", d.File("loop.pch").c_str());
                                   return d.File("loop.pch");
                               },
                               "Too many levels of symbolic links", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A report that cannot be written is a failure, said on standard error, and
// ends the run, whatever the program.
TEST(OutputTest, reportThatCannotBeWritten_isAnError) {
    using Output = Conditions::Output;
    const std::pair<Output, std::string> outputs[] = {{Output::Full, "No space left on device"},
                                                      {Output::Closed, "Bad file descriptor"}};
    for (const std::string program : kPrograms) {
        for (const auto& [output, reason] : outputs) {
            SCOPED_TRACE(program + " " + reason);
            TempDir dir;
            dir.Put("a.pch", kOld);
            dir.Put("b.pch", kOld);
            const std::vector<std::string> arguments =
                program == "kestrum-convert" ? std::vector<std::string>{"--dry-run", dir.Path()}
                                             : std::vector<std::string>{dir.Path()};
            const ProgramRun run = test::RunProgram(program, arguments, {.output = output});
            EXPECT_EQ(run.status, 1);
            const std::vector<std::string> errors =
                test::SplitLines(run.err.substr(0, run.err.size() - 1));
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors[0], program + ": standard output: " + reason);
            if (program == "kestrum-convert") {
                EXPECT_EQ(errors.back(), "1 would be converted, 0 unchanged, 0 skipped, 1 failed")
                    << "the run ended after the first line";
            }
        }
    }
}

struct ListCase {
    const char* name;
    // Each file's name, and how the report shows it.
    std::vector<std::pair<std::string, std::string>> files;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class PathListTest : public testing::TestWithParam<ListCase> {
protected:
    // The names of a list are taken relative to the current folder, as on the
    // command line.
    PathListTest() { ::chdir(dir_.Path().c_str()); }
    ~PathListTest() override { ::chdir("/"); }

    TempDir dir_;
};

// --files0-from takes paths as find -print0 writes them, from a file or from
// standard input; any name a file can have comes through whole ("-" and names
// that begin with a dash are names, not options or standard input), and is
// reported as a path on the command line is.
TEST_P(PathListTest, namesOfTheList_areTakenWhole) {
    std::string list;
    std::vector<std::string> shown;
    for (const auto& [name, inReport] : GetParam().files) {
        dir_.Put(name, kOld);
        list += name + '\0';
        shown.push_back(inReport);
    }
    TempDir listDir;
    const std::string listFile = listDir.Put("list", list);
    for (const std::string program : kPrograms) {
        for (const bool fromInput : {false, true}) {
            SCOPED_TRACE(program + (fromInput ? " from standard input" : " from a file"));
            // Standard input holds no patch: a "-" of the list is no reading of it.
            std::vector<std::string> arguments = {"--files0-from=-"};
            if (!fromInput)
                arguments = {"--files0", listFile};
            if (program == "kestrum-convert")
                arguments.push_back("--dry-run"); // the files stay as the next run reads them
            const ProgramRun run = test::RunProgram(program, arguments,
                                                    {.input = fromInput ? list : std::string("x")});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReportedPaths(program, run.out), shown);
            if (program == "kestrum-info") {
                for (const std::string& line : test::SplitLines(run.out))
                    EXPECT_TRUE(line.empty() || line.starts_with("path\t") ||
                                line.find("\tNord Modular patch 2.00\t") != std::string::npos)
                        << line;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PathListTest,
    testing::Values(ListCase{"plain", {{"a.pch", "a.pch"}, {"b c.pch", "b c.pch"}}},
                    ListCase{"lineBreak", {{"two\nlines.pch", "$'two\\nlines.pch'"}}},
                    ListCase{"leadingDash", {{"-r", "-r"}, {"--json", "--json"}, {"-", "-"}}},
                    ListCase{"notUtf8", {{"\xe9t\xe9.pch", "$'\\351t\\351.pch'"}}},
                    ListCase{"tabAndQuote", {{"a\tb'c.pch", "$'a\\tb\\'c.pch'"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathListTest, emptyNameFails_unreadableListFailsAtOnce) {
    for (const std::string program : kPrograms) {
        SCOPED_TRACE(program);
        TempDir dir;
        const std::string patch = dir.Put("a.pch", kOld);
        const ProgramRun run =
            test::RunProgram(program, {"--files0-from=-"}, {.input = std::string("\0", 1) + patch});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(ReportedPaths(program, run.out), std::vector<std::string>{patch});
        EXPECT_EQ(test::SplitLines(run.err).at(0), program + ": $'': No such file or directory");

        const ProgramRun missing = test::RunProgram(program, {"--files0-from", dir.File("nope")});
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.out, "");
        EXPECT_EQ(missing.err, program + ": cannot read file names from " + dir.File("nope") +
                                   ": No such file or directory\n");
    }
}

} // namespace
} // namespace kestrum
