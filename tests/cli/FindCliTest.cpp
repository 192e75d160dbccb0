// kestrum-find as a user runs it: the roots it keeps, a line per patch found
// in a table or as JSON, the groups of duplicates, its messages and exit
// statuses, a damaged index, a progress line only on a terminal, and two runs
// at once.

#include "common/Fixtures.h"
#include "common/ProgramRun.h"
#include "common/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;

// Runs the program as a separate process on a small temporary archive and compares its exit
// status, output and messages, mostly as exact text. The fixture points the cache at a temporary
// folder too, so the index carries over from run to run within a test but starts empty in the
// next. A run given --root records that folder in the index, and later runs in the same test rely
// on it, so the order of the runs matters.
const std::string kHeader = "path\tversion\tneeds_converting\tvoices\tpoly_modules\tcommon_modules"
                            "\tpoly_cables\tcommon_cables\tmodule_types\tname\tfingerprint"
                            "\tunreadable";

std::string Fixture(const std::string& relative) {
    return test::ReadFile(test::FixturePath(relative).string());
}

// An archive of three patches, two of one sound, and a cache folder of its
// own for the index.
class FindCliTest : public testing::Test {
protected:
    FindCliTest() {
        Put("Leads/Pluck.pch", Fixture("sound/Pluck 2.10.pch"));
        Put("Leads/Old Pluck.pch", Fixture("sound/Pluck 2.00.pch"));
        Put("Keys/Music Box.pch", Fixture("patches/Music Box 2.00.pch"));
    }

    // Makes the parent folder first, so a test can add to a subfolder that does not exist yet.
    void Put(const std::string& relative, const std::string& content) const {
        fs::create_directories(fs::path(archive_.File(relative)).parent_path());
        test::WriteFile(archive_.File(relative), content);
    }
    std::string File(const std::string& relative) const { return archive_.File(relative); }
    // Where the program is expected to keep its index under XDG_CACHE_HOME; a test can put a file
    // there before the first run.
    std::string IndexFile() const { return cache_.File("kestrum/archive-index.sqlite"); }

    static ProgramRun Find(const std::vector<std::string>& arguments) {
        return test::RunProgram("kestrum-find", arguments);
    }

    test::TempDir archive_{"kestrum-archive"};
    test::TempDir cache_{"kestrum-cache"};
    // Must stay below cache_, whose path it takes: members are built in this order and destroyed
    // in reverse, so the variable goes before the folder does.
    test::ScopedEnvironment cacheVariable_{"XDG_CACHE_HOME", cache_.Path().c_str()};
};

// Cuts a single line end, and only if there is one, so empty output is not cut and a blank last
// line still counts: "a\nb\n" is split as "a\nb".
std::vector<std::string> Lines(const std::string& out) {
    return test::SplitLines(out.ends_with('\n') ? out.substr(0, out.size() - 1) : out);
}

// A line that does not parse fails the test but still returns an empty object, so the caller's
// checks go on and fail on the missing keys.
QJsonObject ParseJsonLine(const std::string& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    return document.object();
}

TEST_F(FindCliTest, table_listsWhatTheQueryFindsByPath) {
    const ProgramRun run = Find({"--root", archive_.Path(), "pluck"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], kHeader);
    // The row ends in a tab because its last field, unreadable, is empty. In a row of n characters
    // that tab is at n-1, so the search starts at n-2, finds the tab before the fingerprint at
    // n-18, and takes the 16 characters from n-17.
    const std::string fingerprint =
        lines[1].substr(lines[1].rfind('\t', lines[1].size() - 2) + 1, 16);
    EXPECT_EQ(lines[1], File("Leads/Old Pluck.pch") +
                            "\tNord Modular patch 2.00\tyes\t4\t6\t0\t7\t0\tKeyboard | 2Output | "
                            "OscB | FilterE | ControlMixer | EnvFollower\tPluck\t" +
                            fingerprint + "\t");
    // The fingerprint was read from the row above, so this is the comparison that proves it equal
    // for both files, though their versions and needs_converting differ.
    EXPECT_EQ(lines[2], File("Leads/Pluck.pch") +
                            "\tNord Modular patch 2.10\tno\t4\t6\t0\t7\t0\tKeyboard | 2Output | "
                            "OscB | FilterE | ControlMixer | EnvFollower\tPluck\t" +
                            fingerprint + "\t");
}

TEST_F(FindCliTest, json_isAnObjectPerPatchWithTheTablesNames) {
    const ProgramRun run = Find({"--root", archive_.Path(), "--json", "module:StereoChorus"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const QJsonObject box = ParseJsonLine(lines[0]);
    // One key for each column of kHeader; a new column changes both.
    EXPECT_EQ(box.keys().size(), 12);
    EXPECT_EQ(box["path"].toString().toStdString(), File("Keys/Music Box.pch"));
    EXPECT_TRUE(box["needs_converting"].toBool());
    EXPECT_EQ(box["voices"].toInt(), 2);
    EXPECT_EQ(box["module_types"].toArray().size(), 7);
    EXPECT_EQ(box["fingerprint"].toString().size(), 16);
    EXPECT_TRUE(box["unreadable"].isNull());
}

TEST_F(FindCliTest, duplicates_groupThePatchesOfOneSound) {
    // Fills the index and records the root; without it the next run would be refused for having no
    // folder.
    ASSERT_EQ(Find({"--root", archive_.Path()}).status, 0);
    const ProgramRun table = Find({"--duplicates"});
    ASSERT_EQ(table.status, 0) << table.err;
    const std::vector<std::string> lines = Lines(table.out);
    ASSERT_EQ(lines.size(), 3u) << table.out;
    EXPECT_EQ(lines[0], "fingerprint\tcopies\tpath");
    // The first 16 characters are the fingerprint, so what is left starts at the tab after it.
    EXPECT_EQ(lines[1].substr(16), "\t2\t" + File("Leads/Old Pluck.pch"));
    EXPECT_EQ(lines[2].substr(16), "\t2\t" + File("Leads/Pluck.pch"));
    EXPECT_EQ(Find({"--dup", "--no-h", "--no-r"}).out, lines[1] + "\n" + lines[2] + "\n")
        << "options shortened, without the header";

    // JSON gives one object for the group, where the table gives a line per copy.
    const ProgramRun json = Find({"--duplicates", "--json", "--no-refresh"});
    ASSERT_EQ(Lines(json.out).size(), 1u) << json.out;
    const QJsonObject group = ParseJsonLine(Lines(json.out)[0]);
    EXPECT_EQ(group["fingerprint"].toString().toStdString(), lines[1].substr(0, 16));
    EXPECT_EQ(group["copies"].toInt(), 2);
    EXPECT_EQ(group["paths"].toArray().size(), 2);
    // Keys holds only Music Box, which has no second copy.
    EXPECT_EQ(Lines(Find({"--duplicates", "path:Keys"}).out).size(), 1u) << "only the header";
}

TEST_F(FindCliTest, roots_areKeptAddedAndForgotten) {
    // The program lists roots with links resolved, and the temporary folder may itself be reached
    // through a link.
    const std::string real = fs::canonical(archive_.Path()).string();
    EXPECT_EQ(Find({"--roots"}).out, "");
    EXPECT_EQ(Find({"--root=" + archive_.Path() + "/Leads", "--roots"}).out, real + "/Leads\n");
    EXPECT_EQ(Find({"--root", archive_.Path(), "--roots"}).out, real + "\n" + real + "/Leads\n");
    // The header and three patches: those in Leads lie under both roots but are listed once.
    EXPECT_EQ(Lines(Find({}).out).size(), 4u);
    const ProgramRun forget = Find({"--forget", archive_.Path(), "--roots"});
    EXPECT_EQ(forget.out, real + "/Leads\n");
    // Music Box went with the forgotten root, while the two patches of Leads are still covered by
    // their own. With --no-refresh this run shows the index as the last one left it.
    EXPECT_EQ(Lines(Find({"--no-refresh"}).out).size(), 3u) << "the patches of Leads stay";
    const ProgramRun again = Find({"--forget", archive_.Path()});
    EXPECT_EQ(again.status, 1);
    // The message repeats the path as it was typed, not the resolved one.
    EXPECT_EQ(again.err, "kestrum-find: " + archive_.Path() +
                             ": not a folder the index covers (see --roots)\n");
}

struct RefusalCase {
    std::vector<std::string> arguments;
    int status;
    const char* firstErrorLine; // %s: the archive
};

// GoogleTest finds this by the type's namespace, so it must stay beside RefusalCase; it names the
// case in a failure.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.firstErrorLine;
}

// The first row needs an index without roots. The rows that try a bad query name a root as well,
// so that the missing folder is not what gets refused.
const RefusalCase kRefusals[] = {
    {{"bass"}, 2, "kestrum-find: no folder is indexed yet: name one with --root=DIR"},
    {{"--root"}, 2, "kestrum-find: option '--root' requires an argument"},
    {{"--root="}, 2, "kestrum-find: option '--root' requires a folder"},
    {{"--forget="}, 2, "kestrum-find: option '--forget' requires a folder"},
    {{"--bogus"}, 2, "kestrum-find: unknown option '--bogus'"},
    {{"--ro", "%s"},
     2,
     "kestrum-find: option '--ro' is ambiguous; possibilities: '--root' '--roots'"},
    {{"--json=yes"}, 2, "kestrum-find: option '--json' doesn't allow an argument"},
    {{"--root", "%s", "voices:many"},
     2,
     "kestrum-find: voices: takes a number, perhaps after >, >=, <, <= or ="},
    {{"--root", "%s", "module:Theremin"},
     2,
     "kestrum-find: No module type's name begins with \"Theremin\""},
    {{"--root", "%s/Missing"}, 2, "kestrum-find: %s/Missing: No such file or directory"},
    {{"--root", "%s/Leads/Pluck.pch"}, 2, "kestrum-find: %s/Leads/Pluck.pch: Not a directory"},
};

// Built on the fixture, so each row runs with a new archive and an empty index.
class FindRefusalTest : public FindCliTest, public testing::WithParamInterface<RefusalCase> {};

// Replaces every "%s", searching from the front each time, so the archive's path must not contain
// "%s" itself. "%s/Missing" with /tmp/a becomes /tmp/a/Missing.
std::string WithArchive(std::string text, const std::string& archive) {
    for (std::size_t at; (at = text.find("%s")) != std::string::npos;)
        text.replace(at, 2, archive);
    return text;
}

TEST_P(FindRefusalTest, saysWhyOnStandardError) {
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(WithArchive(argument, archive_.Path()));
    const ProgramRun run = Find(arguments);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(Lines(run.err).at(0), WithArchive(GetParam().firstErrorLine, archive_.Path()));
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, FindRefusalTest, testing::ValuesIn(kRefusals));

// Both runs as a user without privileges, so that permissions bite even
// when the tests run as root.
TEST_F(FindCliTest, folderThatCannotBeRead_isReportedAndTheSearchRuns) {
    const test::Conditions asUser{.unprivileged = true};
    // Indexes the patches while Keys can still be read; the later result depends on it.
    ASSERT_EQ(test::RunProgram("kestrum-find", {"--root", archive_.Path()}, asUser).status, 0);
    fs::permissions(File("Keys"), fs::perms::none);
    const ProgramRun run = test::RunProgram("kestrum-find", {"module:StereoChorus"}, asUser);
    // Restored before the checks, so that the folder can be read and removed again however they
    // end.
    fs::permissions(File("Keys"), fs::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kestrum-find: " + File("Keys") + ": Permission denied\n");
    // The header and Music Box, which lies in the closed folder and so can only come from the
    // index.
    EXPECT_EQ(Lines(run.out).size(), 2u) << "what the index holds of the folder stays";
}

TEST_F(FindCliTest, damagedIndex_isSetAsideWithAMessage) {
    // No run has made the cache folder yet.
    fs::create_directories(fs::path(IndexFile()).parent_path());
    // The text lacks the header a SQLite file begins with, which gives the "file is not a
    // database" quoted in the message below.
    test::WriteFile(IndexFile(),
                    "this is no database, and never was one; " + std::string(4000, '#'));
    const ProgramRun run = Find({"--root", archive_.Path(), "box"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "kestrum-find: The archive index " + IndexFile() +
                           " was damaged (file is not a database); it was set aside as " +
                           IndexFile() + ".damaged and is made anew\n");
    // The header and Music Box: the new index is filled in the same run, and the damage does not
    // change the exit status.
    EXPECT_EQ(Lines(run.out).size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(IndexFile() + ".damaged"));
}

// On a terminal a line tells how far the refresh is, and is cleared at its end.
TEST_F(FindCliTest, progressLine_onlyOnATerminal) {
    // Also indexes the first three patches, so the run on the terminal counts just the 200 added
    // next, not 203.
    EXPECT_EQ(Find({"--root", archive_.Path()}).err, "");
    for (int i = 0; i < 200; ++i)
        Put("Many/Patch " + std::to_string(i) + ".pch", Fixture("sound/Pluck 2.10.pch"));
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    // The child has the terminal as its standard streams; sending standard output to /dev/null
    // leaves only standard error to be read from it.
    if (pid == 0) {
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        test::ExecProgram("kestrum-find", {"pluck"});
    }
    std::string shown;
    char buffer[4096];
    // Once the child's side is closed, Linux may report an error instead of an end of file, so
    // either one ends the loop. Reading comes before the wait, as a full terminal buffer would
    // block the child.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(got));
    ::close(terminal);
    EXPECT_EQ(test::WaitForExit(pid), 0);
    EXPECT_NE(shown.find("kestrum-find: reading "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" of 200 new or changed patches"), std::string::npos) << shown;
    // Return to the start of the line and erase it: nothing may be written after that.
    EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;
}

// Two runs at once, each refreshing: both end well and find every patch.
TEST_F(FindCliTest, twoRunsAtOnce_shareTheIndex) {
    // Records the root, so that the two runs below need no --root.
    ASSERT_EQ(Find({"--root", archive_.Path(), "--roots"}).status, 0);
    for (int i = 0; i < 300; ++i)
        Put("Many/Patch " + std::to_string(i) + ".pch", Fixture("sound/Pluck 2.10.pch"));
    std::vector<test::PipedProgram> runs;
    // Both are started before either is read, so that they overlap; each has its own file for
    // errors.
    for (int i = 0; i < 2; ++i)
        runs.push_back(test::StartPiped("kestrum-find", {"--duplicates", "--json"},
                                        cache_.File("err" + std::to_string(i))));
    for (int i = 0; i < 2; ++i) {
        const std::string out = test::ReadToEnd(runs[i].output);
        EXPECT_EQ(test::WaitForExit(runs[i].pid), 0)
            << test::ReadFile(cache_.File("err" + std::to_string(i)));
        ASSERT_EQ(Lines(out).size(), 1u) << out;
        // The 300 copies added and the two Plucks in Leads are one group; Music Box is not in it.
        EXPECT_EQ(ParseJsonLine(Lines(out)[0])["copies"].toInt(), 302);
    }
}

} // namespace
} // namespace kestrum
