// kestrum-info as a user runs it: a line per patch in a table or as JSON, the
// same facts in both, errors on standard error, and its exit status.

#include "common/Fixtures.h"
#include "common/ProgramRun.h"
#include "common/TestFiles.h"
#include "core/PatchInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {
namespace {

using test::ProgramRun;
using test::ReadFile;
using test::SplitLines;
using test::TempDir;
using test::WriteFile;

const std::string kHeader = "path\tversion\tneeds_converting\tvoices\tpoly_modules\tcommon_modules"
                            "\tpoly_cables\tcommon_cables\tknobs\tcontrollers\tproblems\tnotes";
const std::string kOld = "[Header]\r\nVersion=Nord Modular patch 2.00\r\n[Module 1]\r\nType=60\r\n";

ProgramRun RunInfo(const std::vector<std::string>& arguments) {
    return test::RunProgram("kestrum-info", arguments);
}

// The lines of the output, without the last line end.
std::vector<std::string> Lines(const std::string& out) {
    if (out.empty())
        return {};
    EXPECT_TRUE(out.ends_with('\n')) << "every line is ended";
    return SplitLines(out.substr(0, out.size() - 1));
}

QJsonObject ParseJsonLine(const std::string& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << " in " << line;
    EXPECT_TRUE(document.isObject()) << line;
    return document.object();
}

// What each fixture holds, in the order a folder is walked (by name, without
// regard to letter case).
struct FixtureRow {
    const char* file;
    const char* version; // behind "Nord Modular patch "
    bool needsConverting;
    int voices;
    int counts[6]; // poly and common modules, poly and common cables, knobs, controllers
    std::vector<std::string> problems;
    std::string notes;
};

const FixtureRow kFixtureRows[] = {
    {"Bracket Notes 2.00.pch", "2.00", true, 1, {1, 0, 0, 0, 0, 0}, {}, "[Voices]"},
    {"Bracketed Notes 3.0.pch", "3.0", false, 1, {1, 0, 0, 0, 0, 0}, {}, "*From \"[.v/jek.]\""},
    {"Chained Inputs 3.0.pch", "3.0", false, 6, {4, 2, 4, 1, 2, 0}, {}, ""},
    {"Cut Short 2.00.pch",
     "2.00",
     true,
     2,
     {2, 0, 0, 0, 0, 0},
     {"[Module 2] has no place (Col and Row)", "The patch has no [Notes]: it may be cut short"},
     ""},
    {"Cut Short 3.0.pch",
     "3.0",
     false,
     2,
     {3, 0, 2, 0, 0, 0},
     {"[CableDump] is not closed: the patch may be cut short",
      "[CableDump] of the poly area ends within a record",
      "The poly area has no [NameDump]: its modules have no labels"},
     ""},
    {"Drone 1.10.pch", "1.10", true, 1, {3, 0, 2, 0, 0, 0}, {}, "One oscillator, held."},
    {"Ensemble 2.10.pch",
     "2.10",
     false,
     3,
     {2, 0, 0, 0, 0, 0},
     {"Module 1 of the poly area is of a type this program does not know (60)",
      "Module 2 of the poly area is of a type this program does not know (93)"},
     ""},
    {"Foreign Sections 3.0.pch", "3.0", false, 1, {3, 0, 1, 0, 0, 0}, {}, "Noise, straight out."},
    {"Mac Line Ends 2.00.pch", "2.00", true, 4, {2, 0, 1, 0, 0, 0}, {}, "Saved on a Mac."},
    {"Morph And Controllers 2.10.pch", "2.10", false, 1, {2, 0, 1, 0, 3, 1}, {}, "first line"},
    {"Morph And Controllers 3.0.pch", "3.0", false, 1, {2, 0, 1, 0, 3, 1}, {}, "first line"},
    {"Music Box 2.00.pch", "2.00", true, 2, {8, 0, 9, 0, 2, 0}, {}, "Music Box"},
    {"Poly Only 3.0.pch", "3.0", false, 4, {3, 0, 2, 0, 1, 0}, {}, ""},
    {"Sweep 3.0.pch", "3.0", false, 4, {5, 2, 5, 2, 3, 1}, {}, "A slow filter sweep."},
};

std::string TableRow(const std::string& path, const FixtureRow& row) {
    std::string line = path + "\tNord Modular patch " + row.version + "\t" +
                       (row.needsConverting ? "yes" : "no") + "\t" + std::to_string(row.voices);
    for (int count : row.counts)
        line += "\t" + std::to_string(count);
    std::string problems;
    for (const std::string& problem : row.problems)
        problems += (problems.empty() ? "" : " | ") + problem;
    return line + "\t" + problems + "\t" + row.notes;
}

QJsonObject JsonRow(const std::string& path, const FixtureRow& row) {
    const char* const countNames[] = {"poly_modules",  "common_modules", "poly_cables",
                                      "common_cables", "knobs",          "controllers"};
    QJsonObject object{
        {"path", QString::fromStdString(path)},
        {"version", QString("Nord Modular patch ") + row.version},
        {"needs_converting", row.needsConverting},
        {"voices", row.voices},
        {"notes", QString::fromStdString(row.notes)},
    };
    for (std::size_t i = 0; i < std::size(countNames); ++i)
        object.insert(countNames[i], row.counts[i]);
    QJsonArray problems;
    for (const std::string& problem : row.problems)
        problems.append(QString::fromStdString(problem));
    object.insert("problems", problems);
    return object;
}

// The fixtures, copied into a folder of the test's own: the run must leave
// every byte of them as it was.
class InfoFixturesTest : public testing::Test {
protected:
    InfoFixturesTest() {
        for (const auto& patch : test::PatchFilesUnder(test::PatchFixtures()))
            WriteFile(dir_.File(patch.filename().string()), ReadFile(patch.string()));
    }
    ~InfoFixturesTest() override {
        for (const auto& patch : test::PatchFilesUnder(test::PatchFixtures())) {
            EXPECT_EQ(ReadFile(dir_.File(patch.filename().string())), ReadFile(patch.string()))
                << patch.filename() << " was changed";
        }
    }

    std::string PathOf(const FixtureRow& row) const { return dir_.File(row.file); }

    TempDir dir_;
};

TEST_F(InfoFixturesTest, everyFixtureHasARow) {
    std::set<std::string> inTable;
    for (const FixtureRow& row : kFixtureRows)
        inTable.insert(row.file);
    std::set<std::string> onDisk;
    for (const auto& patch : test::PatchFilesUnder(test::PatchFixtures()))
        onDisk.insert(patch.filename().string());
    EXPECT_EQ(inTable, onDisk);
}

TEST_F(InfoFixturesTest, table_hasAHeaderAndALinePerPatchInOrderOfName) {
    const ProgramRun run = RunInfo({dir_.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), std::size(kFixtureRows) + 1);
    EXPECT_EQ(lines[0], kHeader);
    for (std::size_t i = 0; i < std::size(kFixtureRows); ++i) {
        SCOPED_TRACE(kFixtureRows[i].file);
        EXPECT_EQ(lines[i + 1], TableRow(PathOf(kFixtureRows[i]), kFixtureRows[i]));
    }
}

TEST_F(InfoFixturesTest, json_isAnObjectPerPatchWithTheTablesFacts) {
    const ProgramRun run = RunInfo({"--json", dir_.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), std::size(kFixtureRows));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(kFixtureRows[i].file);
        EXPECT_EQ(ParseJsonLine(lines[i]), JsonRow(PathOf(kFixtureRows[i]), kFixtureRows[i]));
        EXPECT_TRUE(lines[i].starts_with("{\"path\":")) << "keys in the order of the columns";
        EXPECT_TRUE(lines[i].find("\"problems\":") < lines[i].find("\"notes\":"));
    }
}

// Where the patch lacks a fact, the table leaves its field empty and JSON says null.
TEST(InfoCliTest, missingFacts_areEmptyFieldsOrNull) {
    TempDir dir;
    const std::string path = dir.File("bare.pch");
    WriteFile(path, "[Module 1]\r\nType=60\r\n");
    const ProgramRun table = RunInfo({path});
    const ProgramRun json = RunInfo({"--json", path});
    EXPECT_EQ(table.status, 0);
    ASSERT_EQ(Lines(table.out).size(), 2u);
    const std::vector<std::string> fields = SplitLines([&] {
        std::string row = Lines(table.out)[1];
        std::replace(row.begin(), row.end(), '\t', '\n');
        return row;
    }());
    ASSERT_EQ(fields.size(), 12u);
    EXPECT_EQ(fields[1], "") << "version";
    EXPECT_EQ(fields[3], "") << "voices";
    EXPECT_NE(fields[10], "") << "problems";
    const QJsonObject object = ParseJsonLine(Lines(json.out).at(0));
    EXPECT_TRUE(object["version"].isNull());
    EXPECT_TRUE(object["voices"].isNull());
    EXPECT_FALSE(object["problems"].toArray().isEmpty());
}

struct NameCase {
    const char* name;
    std::string fileName;
    std::string inTable; // after the folder's path and "/"; "$'" at its start stands for the quote
    std::string inJson;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class InfoNameTest : public testing::TestWithParam<NameCase> {};

// A name can neither break the one line a patch gets nor leave the JSON
// invalid: the table quotes it as kestrum-convert does, JSON escapes it, and a
// name that is not UTF-8 is given in JSON in the shell's $'...' form.
TEST_P(InfoNameTest, pathStaysOnItsLineAndJsonStaysValid) {
    const NameCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.File(c.fileName), kOld);
    const auto shown = [&](const std::string& form) {
        return form.starts_with("$'") ? "$'" + dir.Path() + "/" + form.substr(2)
                                      : dir.Path() + "/" + form;
    };

    const ProgramRun table = RunInfo({dir.Path()});
    ASSERT_EQ(Lines(table.out).size(), 2u) << table.out;
    const std::string row = Lines(table.out)[1];
    EXPECT_EQ(row.substr(0, row.find('\t')), shown(c.inTable));

    const ProgramRun json = RunInfo({"--json", dir.Path()});
    ASSERT_EQ(Lines(json.out).size(), 1u) << json.out;
    EXPECT_EQ(ParseJsonLine(Lines(json.out)[0])["path"].toString().toStdString(), shown(c.inJson));
}

INSTANTIATE_TEST_SUITE_P(
    Names, InfoNameTest,
    testing::Values(NameCase{"plain", "Pad 2.pch", "Pad 2.pch", "Pad 2.pch"},
                    NameCase{"lineBreak", "two\nlines.pch", "$'two\\nlines.pch'", "two\nlines.pch"},
                    NameCase{"tab", "a\tb.pch", "$'a\\tb.pch'", "a\tb.pch"},
                    NameCase{"escapeSequence", "\x1b[2J.pch", "$'\\033[2J.pch'", "\x1b[2J.pch"},
                    NameCase{"quote", "it's \"x\".pch", "it's \"x\".pch", "it's \"x\".pch"},
                    NameCase{"utf8", "\xc3\xa9t\xc3\xa9.pch", "\xc3\xa9t\xc3\xa9.pch",
                             "\xc3\xa9t\xc3\xa9.pch"},
                    NameCase{"latin1", "\xe9t\xe9.pch", "$'\\351t\\351.pch'", "$'\\351t\\351.pch'"},
                    NameCase{"latin1AndATab", "\xe9\t.pch", "$'\\351\\t.pch'", "$'\\351\\t.pch'"},
                    NameCase{"rightToLeftOverride", "a\xe2\x80\xaezyx.pch",
                             "$'a\\342\\200\\256zyx.pch'", "a\xe2\x80\xaezyx.pch"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text from the patch is Windows-1252 unless it is UTF-8 already; both come
// out as UTF-8. A control character shows as "?" in the table and is escaped
// in JSON, exactly.
TEST(InfoCliTest, textOfThePatch_isUtf8AndSafeInBothForms) {
    TempDir dir;
    const std::string windows = dir.File("windows.pch");
    const std::string utf8 = dir.File("utf8.pch");
    WriteFile(windows, "[Header]\r\nVersion=Nord Modular patch 3.0\x1b[31m\r\n[/Header]\r\n"
                       "[Notes]\r\n\r\n  Caf\xe9 \x93hot\x94\tend  \r\nsecond\r\n[/Notes]\r\n");
    WriteFile(utf8, "[Header]\r\nVersion=Nord Modular patch 3.0\r\n[/Header]\r\n"
                    "[Notes]\r\nCaf\xc3\xa9 \xe2\x80\x9chot\xe2\x80\x9d\r\n[/Notes]\r\n");
    const std::string cafe = "Caf\xc3\xa9 \xe2\x80\x9chot\xe2\x80\x9d";

    const ProgramRun table = RunInfo({windows, utf8});
    const std::vector<std::string> rows = Lines(table.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[1].find("\tNord Modular patch 3.0?[31m\t"), std::string::npos) << rows[1];
    EXPECT_TRUE(rows[1].ends_with("\t" + cafe + "?end")) << rows[1];
    EXPECT_TRUE(rows[2].ends_with("\t" + cafe)) << rows[2];

    const ProgramRun json = RunInfo({"--json", windows, utf8});
    const std::vector<std::string> objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_NE(objects[0].find("\"Nord Modular patch 3.0\\u001b[31m\""), std::string::npos);
    EXPECT_EQ(ParseJsonLine(objects[0])["notes"].toString().toStdString(), cafe + "\tend");
    EXPECT_EQ(ParseJsonLine(objects[1])["notes"].toString().toStdString(), cafe);
}

TEST(InfoCliTest, missingFile_isReportedAndTheRunGoesOn) {
    TempDir dir;
    const std::string missing = dir.File("missing.pch");
    const std::string patch = dir.File("old.pch");
    WriteFile(patch, kOld);
    const ProgramRun run = RunInfo({missing, patch});
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(Lines(run.out).size(), 2u);
    EXPECT_TRUE(Lines(run.out)[1].starts_with(patch + "\t"));
    EXPECT_EQ(run.err, "kestrum-info: " + missing + ": No such file or directory\n");
}

// Only regular files are read: a FIFO named as a file fails at once instead
// of waiting for a writer, and a file too large for any patch is not read.
TEST(InfoCliTest, fifoOrHugeFileNamedAsAFile_failsAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.pch");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string huge = dir.File("huge.pch");
    WriteFile(huge, kOld);
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kLargestPatchFile) + 1), 0);
    const ProgramRun run = RunInfo({"--json", fifo, huge, "/dev/zero"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kestrum-info: " + fifo + ": not a regular file\n" +
                           "kestrum-info: " + huge + ": Too large for a patch: over 8 MiB\n" +
                           "kestrum-info: /dev/zero: not a regular file\n");
}

// A folder named gives its patches; with --recursive those of its subfolders
// too. A link met there is read only when it leads to a file inside the
// folders named; others are left alone with a note on standard error, which
// is no failure.
TEST(InfoCliTest, recursiveWalk_readsLinksInsideTheTreeAndSkipsTheOthers) {
    TempDir dir;
    TempDir elsewhere;
    const std::string d = dir.Path();
    WriteFile(dir.File("b.pch"), kOld);
    ::mkdir(dir.File("sub").c_str(), 0777);
    WriteFile(dir.File("sub/c.pch"), kOld);
    ::mkdir(dir.File("dir.pch").c_str(), 0777); // a folder is no patch, whatever its name
    WriteFile(elsewhere.File("outside.pch"), kOld);
    ASSERT_EQ(::symlink(elsewhere.File("outside.pch").c_str(), dir.File("a.pch").c_str()), 0);
    ASSERT_EQ(::symlink("sub/c.pch", dir.File("inside.pch").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), dir.File("linked").c_str()), 0);
    const auto paths = [](const ProgramRun& run) {
        std::vector<std::string> paths;
        for (const std::string& line : Lines(run.out))
            paths.push_back(line.substr(0, line.find('\t')));
        return paths;
    };

    const ProgramRun flat = RunInfo({d});
    EXPECT_EQ(flat.status, 0);
    EXPECT_EQ(paths(flat), (std::vector<std::string>{"path", d + "/b.pch", d + "/inside.pch"}));
    EXPECT_EQ(flat.err,
              "kestrum-info: " + d + "/a.pch: skipped (link leads outside the folders named)\n");

    const ProgramRun recursive = RunInfo({"-r", d});
    EXPECT_EQ(recursive.status, 0) << recursive.err;
    EXPECT_EQ(paths(recursive), (std::vector<std::string>{"path", d + "/b.pch", d + "/inside.pch",
                                                          d + "/sub/c.pch"}));
    EXPECT_EQ(recursive.err, "kestrum-info: " + d +
                                 "/a.pch: skipped (link leads outside the folders named)\n" +
                                 "kestrum-info: " + d + "/linked: skipped (link to a folder)\n");

    const ProgramRun followed = RunInfo({"--recursive", "--follow-links", d});
    EXPECT_EQ(followed.status, 0);
    EXPECT_EQ(followed.err, "");
    EXPECT_EQ(paths(followed),
              (std::vector<std::string>{"path", d + "/a.pch", d + "/b.pch", d + "/inside.pch",
                                        d + "/linked/outside.pch", d + "/sub/c.pch"}));
}

// A reader that takes only the first lines and goes away (head, less) ends
// the run as SIGPIPE ends it, with nothing on standard error.
TEST(InfoCliTest, readerThatGoesAway_endsTheRunWithSigpipeStatus) {
    TempDir patches;
    for (int i = 0; i < 3000; ++i)
        WriteFile(patches.File("patch" + std::to_string(10000 + i) + ".pch"), kOld);
    const std::string errPath = patches.File("err.txt");
    const test::PipedProgram program = test::StartPiped("kestrum-info", {patches.Path()}, errPath);
    char first[16];
    ASSERT_GT(::read(program.output, first, sizeof first), 0);
    ::close(program.output);
    EXPECT_EQ(test::WaitForExit(program.pid), 128 + SIGPIPE);
    EXPECT_EQ(ReadFile(errPath), "");
}

// Text in the table cannot turn the line around on screen: a bidirectional
// override in the notes shows as "?" there, and is escaped in JSON, which
// keeps it exact. A problem's own "|" cannot be taken for the separator.
TEST(InfoCliTest, bidirectionalControlsAndSeparators_areShownSafely) {
    TempDir dir;
    const std::string path = dir.File("odd.pch");
    WriteFile(path, "[Header]\r\nVersion=Nord Modular patch 3.0\r\n[/Header]\r\n"
                    "[ModuleDump]\r\n1\r\n1 a|b\r\n[/ModuleDump]\r\n"
                    "[Notes]\r\nabc\xe2\x80\xae"
                    "fed\r\n[/Notes]\r\n");
    const ProgramRun table = RunInfo({"--no-header", path});
    ASSERT_EQ(Lines(table.out).size(), 1u) << table.out;
    const std::string row = Lines(table.out)[0];
    EXPECT_TRUE(row.ends_with("\tabc?fed")) << row;
    const std::string problems = SplitLines([&] {
        std::string fields = row;
        std::replace(fields.begin(), fields.end(), '\t', '\n');
        return fields;
    }())[10];
    EXPECT_NE(problems.find("\"a?b\""), std::string::npos) << problems;
    std::string separatorsOnly = problems;
    for (std::size_t at; (at = separatorsOnly.find(" | ")) != std::string::npos;)
        separatorsOnly.replace(at, 3, "\n");
    EXPECT_EQ(separatorsOnly.find('|'), std::string::npos) << problems;

    const ProgramRun json = RunInfo({"--json", path});
    EXPECT_NE(json.out.find("\"notes\":\"abc\\u202efed\""), std::string::npos) << json.out;
    EXPECT_EQ(ParseJsonLine(Lines(json.out).at(0))["notes"].toString().toStdString(),
              "abc\xe2\x80\xae"
              "fed");
}

// The table's header comes once, or not at all with --no-header, so that the
// lines of several runs (xargs) make one table; "-" is the patch on standard
// input.
TEST(InfoCliTest, noHeaderAndStandardInput) {
    TempDir dir;
    const std::string path = dir.Put("old.pch", kOld);
    for (const char* spelling : {"--no-header", "--no-h", "--no"}) {
        const ProgramRun run = RunInfo({spelling, path});
        EXPECT_EQ(run.status, 0) << spelling;
        ASSERT_EQ(Lines(run.out).size(), 1u) << spelling;
        EXPECT_TRUE(Lines(run.out)[0].starts_with(path + "\tNord Modular patch 2.00\tyes\t"));
    }
    const ProgramRun input = test::RunProgram("kestrum-info", {"-", path}, {.input = kOld});
    EXPECT_EQ(input.status, 0) << input.err;
    ASSERT_EQ(Lines(input.out).size(), 3u);
    EXPECT_EQ(Lines(input.out)[1].substr(Lines(input.out)[1].find('\t')),
              Lines(input.out)[2].substr(Lines(input.out)[2].find('\t')));
    EXPECT_TRUE(Lines(input.out)[1].starts_with("-\t"));
}

} // namespace
} // namespace kestrum
