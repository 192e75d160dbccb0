// A run of conversions as the window and kestrum-convert drive it: outcomes
// told in the order of the files, a rewrite's only once it is durable; the
// first failure ending the window's kind of run; a stop between two files.

#include "platform/ConversionRun.h"

#include "common/FakeFileSystem.h"
#include "common/TestFiles.h"
#include "platform/UndoRuns.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

namespace kestrum {
namespace {

using test::FakeFileSystem;
using test::FileSystemCall;
using test::ReadFile;
using test::TempDir;
using Kind = FileOutcome::Kind;

const std::string kOld = "[Header]\r\nVersion=Nord Modular patch 2.00\r\n[Module 1]\r\nType=60\r\n";
const std::string kNew = "[Header]\r\nVersion=Nord Modular patch 3.0\r\n";

bool IsConverted(const std::string& path) {
    return ReadFile(path).find("Version=Nord Modular patch 2.10\r\n") != std::string::npos;
}

class ConversionRunTest : public testing::Test {
protected:
    ConversionRunTest() : state_("XDG_STATE_HOME", dir.File("state").c_str()) {}

    ConversionRun::Options Recording(bool endAtFirstFailure) {
        ConversionRun::Options options;
        options.endAtFirstFailure = endAtFirstFailure;
        options.settled = [this](const FileOutcome& outcome) {
            told.push_back(outcome);
            EXPECT_EQ(std::this_thread::get_id(), owner_) << "told on the thread driving the run";
            // A converted file is told only once its new content is in place.
            if (outcome.kind == Kind::Converted) {
                EXPECT_TRUE(IsConverted(outcome.path)) << outcome.path;
            }
        };
        return options;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const FileOutcome& outcome : told)
            names.push_back(outcome.path.substr(outcome.path.rfind('/') + 1));
        return names;
    }

    TempDir dir;
    std::vector<FileOutcome> told;
    const std::thread::id owner_ = std::this_thread::get_id();

private:
    test::ScopedEnvironment state_;
};

TEST_F(ConversionRunTest, outcomesAreToldInTheOrderOfTheFiles_aRewriteOnceItIsDurable) {
    const std::vector<std::string> files = {dir.Put("a.pch", kOld), dir.Put("b.pch", kNew),
                                            dir.Put("c.pch", "Notes\nVersion=1 beta\n"),
                                            dir.File("d.pchlist.pch"), dir.Put("e.pch", kOld)};
    ConversionRun run(Recording(false));
    for (const std::string& file : files)
        run.Take({file});
    EXPECT_TRUE(told.empty()) << "the first file's rewrite still waits for its group";
    run.Tell({Kind::PassedBy, dir.File("link.pch"), {}, "link leads nowhere", {}});
    run.Finish();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.pch", "b.pch", "c.pch", "d.pchlist.pch",
                                                 "e.pch", "link.pch"}));
    std::vector<Kind> kinds;
    for (const FileOutcome& outcome : told)
        kinds.push_back(outcome.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Converted, Kind::Unchanged, Kind::NotAPatch,
                                        Kind::PatchList, Kind::Converted, Kind::PassedBy}));
    EXPECT_EQ(told[1].versionValue, "Nord Modular patch 3.0");
    const RunCounts& counts = run.Counts();
    EXPECT_EQ(counts.converted, 2);
    EXPECT_EQ(counts.unchanged, 1);
    EXPECT_EQ(counts.notPatches, 1);
    EXPECT_EQ(counts.patchLists, 1);
    EXPECT_EQ(counts.passedBy, 1);
    EXPECT_EQ(counts.failed, 0);
}

// The window's run: the first failure ends it, the files before it stay
// converted, those after it are not taken, and a rewrite before it that
// fails when it is made durable is the failure told first.
TEST_F(ConversionRunTest, firstFailure_endsTheRun_andTheEarliestFailureComesFirst) {
    for (const bool earlierRewriteFails : {false, true}) {
        SCOPED_TRACE(earlierRewriteFails);
        told.clear();
        const std::string a = dir.Put("a.pch", kOld);
        const std::string gone = dir.File("gone.pch");
        const std::string c = dir.Put("c.pch", kOld);
        FakeFileSystem fs;
        fs.fail = [&](const FileSystemCall& call, std::size_t) {
            return earlierRewriteFails && call.kind == FileSystemCall::Kind::Rename ? EIO : 0;
        };
        ConversionRun run(Recording(true));
        run.Take({a});
        EXPECT_FALSE(run.Over());
        EXPECT_EQ(run.Take({gone}), std::nullopt);
        EXPECT_TRUE(run.Over()) << "no file after the failure is taken";
        run.Finish();
        EXPECT_EQ(IsConverted(a), !earlierRewriteFails);
        EXPECT_FALSE(IsConverted(c));
        ASSERT_TRUE(run.FirstFailure().has_value());
        EXPECT_EQ(run.FirstFailure()->path, earlierRewriteFails ? a : gone);
        EXPECT_EQ(run.FirstFailure()->message,
                  earlierRewriteFails ? "Stream write error" : "Cannot open file " + gone);
        EXPECT_EQ(test::HiddenFileCount(dir.Path()), 0);
    }
}

// A run longer than a group: groups are made durable beside the run while
// it converts the next files. A failure in a group committed so is told in
// its place; the window's run converts nothing after it, the command line's
// run goes on.
TEST_F(ConversionRunTest, runOfManyGroups_failureInAGroupCommittedBeside) {
    constexpr int kFiles = 300;
    constexpr int kFailing = 10;
    for (const bool endAtFirstFailure : {false, true}) {
        SCOPED_TRACE(endAtFirstFailure);
        told.clear();
        const std::string folder = endAtFirstFailure ? "window" : "cli";
        ::mkdir(dir.File(folder).c_str(), 0777);
        std::vector<std::string> files;
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/p%03d.pch", i);
            files.push_back(dir.Put(folder + name, kOld));
        }
        FakeFileSystem fs;
        fs.fail = [failing = files[kFailing]](const FileSystemCall& call, std::size_t) {
            return call.kind == FileSystemCall::Kind::Rename && call.to == failing ? EIO : 0;
        };
        ConversionRun run(Recording(endAtFirstFailure));
        for (const std::string& file : files) {
            if (run.Over())
                break;
            run.Take({file});
        }
        run.Finish();
        const std::size_t toldCount = endAtFirstFailure ? kFailing + 1 : kFiles;
        ASSERT_EQ(told.size(), toldCount);
        for (std::size_t i = 0; i < toldCount; ++i) {
            EXPECT_EQ(told[i].path, files[i]);
            EXPECT_EQ(told[i].kind, i == kFailing ? Kind::Failed : Kind::Converted);
        }
        for (int i = 0; i < kFiles; ++i) {
            const bool converted = i < kFailing || (i > kFailing && !endAtFirstFailure);
            EXPECT_EQ(IsConverted(files[i]), converted) << files[i];
        }
        EXPECT_EQ(test::HiddenFileCount(dir.File(folder)), 0);
    }
}

// The command line's run: every file stands on its own.
TEST_F(ConversionRunTest, eachFileOnItsOwn_aFailureEndsNothing) {
    const std::string gone = dir.File("gone.pch");
    const std::string b = dir.Put("b.pch", kOld);
    ConversionRun run(Recording(false));
    run.Take({gone});
    EXPECT_FALSE(run.Over());
    run.Take({b});
    run.Finish();
    EXPECT_EQ(Names(), (std::vector<std::string>{"gone.pch", "b.pch"}));
    EXPECT_EQ(told[0].kind, Kind::Failed);
    EXPECT_EQ(told[0].message, "Cannot open file " + gone);
    EXPECT_TRUE(IsConverted(b));
    EXPECT_EQ(run.Counts().failed, 1);
}

// Asked to stop, the run takes no further file; the file in hand and those
// before it are written and told.
TEST_F(ConversionRunTest, stopBetweenTwoFiles_finishesTheFileInHandOnly) {
    const std::string a = dir.Put("a.pch", kOld);
    const std::string b = dir.Put("b.pch", kOld);
    bool stop = false;
    ConversionRun::Options options = Recording(true);
    options.stopRequested = [&stop] { return stop; };
    ConversionRun run(options);
    for (const std::string& file : {a, b}) {
        if (run.Over())
            break;
        run.Take({file});
        stop = true; // asked while the first file was in hand
    }
    run.Finish();
    EXPECT_TRUE(IsConverted(a));
    EXPECT_FALSE(IsConverted(b));
    EXPECT_EQ(Names(), std::vector<std::string>{"a.pch"});
}

// However long a run, outcomes do not pile up behind a rewrite that waits.
TEST_F(ConversionRunTest, manyOutcomesWaiting_commitTheGroupEarly) {
    const std::string first = dir.Put("first.pch", kOld);
    const std::string unchanged = dir.Put("new.pch", kNew);
    ConversionRun run(Recording(false));
    run.Take({first});
    for (int i = 0; i < 1100; ++i)
        run.Take({unchanged});
    EXPECT_GT(told.size(), 1000u) << "told before the end";
    EXPECT_EQ(told.front().kind, Kind::Converted);
    run.Finish();
    EXPECT_EQ(told.size(), 1101u);
}

TEST_F(ConversionRunTest, dryRun_tellsWhatWouldBeConverted_andWritesNothing) {
    const std::string a = dir.Put("a.pch", kOld);
    ConversionRun::Options options;
    options.dryRun = true;
    options.settled = [this](const FileOutcome& outcome) { told.push_back(outcome); };
    ConversionRun run(options);
    run.Take({a});
    run.Finish();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, Kind::Converted);
    EXPECT_EQ(ReadFile(a), kOld);
    EXPECT_EQ(run.UndoRunId(), "");
    EXPECT_TRUE(ListRuns().empty()) << "a dry run keeps nothing for undo";
}

// Every run that writes keeps what it replaced, under the name it gives: the
// window's run and the command line's alike, and a run of one.
TEST_F(ConversionRunTest, runThatRewrites_isKeptForUndo_underTheNameItGives) {
    const std::string a = dir.Put("a.pch", kOld);
    const std::string b = dir.Put("b.pch", kNew);
    for (const bool windowsRule : {true, false}) {
        SCOPED_TRACE(windowsRule);
        test::WriteFile(a, kOld);
        ConversionRun::Options options = Recording(windowsRule);
        options.description = "the test's run";
        ConversionRun run(options);
        run.Take({a});
        run.Take({b});
        run.Finish();
        ASSERT_FALSE(run.UndoRunId().empty());
        const std::vector<RunSummary> runs = ListRuns();
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs[0].id, run.UndoRunId());
        EXPECT_EQ(runs[0].what, "the test's run");
        EXPECT_EQ(runs[0].files, 1) << "only the file rewritten";
        UndoRun(run.UndoRunId(), [](const UndoStep&) {});
        EXPECT_EQ(ReadFile(a), kOld);
    }
    std::string id;
    EXPECT_EQ(ConvertPatchAsRun(a, {}, "one", id).outcome, ConvertResult::Outcome::Converted);
    EXPECT_EQ(NewestRun(), id);
    std::string none;
    ConvertPatchAsRun(b, {}, "nothing to do", none);
    EXPECT_EQ(none, "");
    EXPECT_EQ(NewestRun(), id);
}

} // namespace
} // namespace kestrum
