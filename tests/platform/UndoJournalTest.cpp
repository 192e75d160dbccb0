// The way back from a run: its originals are kept before their files are
// replaced, and undo puts back every file still as the run left it, whatever
// kind of rewrite replaced it; a file changed since is left alone and named,
// a run is undone once, and only the last runs are kept.

#include "platform/UndoJournal.h"

#include "common/FakeFileSystem.h"
#include "common/TestFiles.h"
#include "platform/FileReplace.h"
#include "platform/ReplacementBatch.h"
#include "platform/RunJournal.h"
#include "platform/UndoRuns.h"
#include "support/Error.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>

namespace kestrum {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

FileIdentity IdentityOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return FileIdentity::Of(status);
}

// How a run replaces its files: many made durable together (Convert all,
// kestrum-convert), or one on its own (the window's Convert patch).
enum class Way { Batch, OneFile };

// Replaces each file as a conversion run does, keeping its original first.
std::string ConvertRun(const std::vector<std::pair<std::string, std::string>>& files,
                       const JournalLimits& limits = {}, Way way = Way::Batch) {
    auto journal = UndoJournal::Begin("test run");
    ReplacementBatch batch;
    for (const auto& [path, content] : files) {
        ReplaceRequest request;
        request.path = path;
        request.write = [content = content](TextSink& out) { out.Write(content); };
        request.keeper = journal.get();
        if (way == Way::OneFile)
            ReplaceFile(request);
        else
            batch.Add(request,
                      [](const FileReplaceFailure* failure) { ASSERT_EQ(failure, nullptr); });
    }
    batch.Commit();
    journal->End();
    PruneRuns(limits, journal->Id());
    return journal->Id();
}

std::vector<UndoStep> Undo(const std::string& id) {
    std::vector<UndoStep> steps;
    UndoRun(id, [&](const UndoStep& step) { steps.push_back(step); });
    return steps;
}

std::map<std::string, UndoStep> UndoByPath(const std::string& id) {
    std::map<std::string, UndoStep> steps;
    for (const UndoStep& step : Undo(id))
        steps.emplace(step.path, step);
    return steps;
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

class UndoJournalTest : public testing::Test {
protected:
    UndoJournalTest() : state_("XDG_STATE_HOME", dir.File("state").c_str()) {
        ::mkdir(dir.File("state").c_str(), 0777);
        ::chmod(dir.File("state").c_str(), 0777);
    }

    TempDir dir;
    test::ScopedEnvironment state_;
};

// Each kind of rewrite a conversion makes, undone.
struct RewriteCase {
    const char* name;
    // Makes "folder/patch.pch" holding "old".
    std::function<void(const TempDir&)> make;
    bool unprivileged; // converted and undone by a user other than root
};

void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

class UndoEachRewriteTest : public UndoJournalTest,
                            public testing::WithParamInterface<std::tuple<RewriteCase, Way>> {
protected:
    const RewriteCase& Case() const { return std::get<0>(GetParam()); }
    Way HowReplaced() const { return std::get<1>(GetParam()); }
};

TEST_P(UndoEachRewriteTest, undo_putsBackTheOriginalBytesAndWhatTheFileIs) {
    if (Case().unprivileged && !test::IsRoot())
        GTEST_SKIP() << "needs root to set up files of other users";
    ::mkdir(dir.File("folder").c_str(), 0777);
    const std::string path = dir.File("folder/patch.pch");
    WriteFile(path, "old");
    ::chmod(path.c_str(), 0640);
    Case().make(dir);
    struct stat before {};
    ::stat(path.c_str(), &before);

    auto convertAndUndo = [&path, way = HowReplaced()] {
        const std::string id = ConvertRun({{path, "new"}}, {}, way);
        if (ReadFile(path) != "new")
            return std::string("not converted");
        const std::vector<UndoStep> steps = Undo(id);
        return steps.size() == 1 ? steps[0].sentence : std::string("no step");
    };
    const std::string told =
        Case().unprivileged ? test::RunAsUnprivileged(convertAndUndo) : convertAndUndo();
    EXPECT_EQ(told, path + " was put back.");
    EXPECT_EQ(ReadFile(path), "old");
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    if (before.st_nlink > 1 || Case().unprivileged) {
        EXPECT_EQ(after.st_ino, before.st_ino) << "in place, as the conversion was";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, UndoEachRewriteTest,
    testing::Combine(
        testing::Values(
            RewriteCase{"replacedByRename", [](const TempDir&) {}, false},
            RewriteCase{"hardLinkRewrittenInPlace",
                        [](const TempDir& d) {
                            ::link(d.File("folder/patch.pch").c_str(), d.File("other.pch").c_str());
                        },
                        false},
            RewriteCase{"folderTheUserCannotWrite",
                        [](const TempDir& d) {
                            ::chmod(d.File("folder/patch.pch").c_str(), 0666);
                            (void)!::chown(d.File("folder/patch.pch").c_str(),
                                           test::kUnprivilegedUser, test::kUnprivilegedUser);
                            ::chmod(d.File("folder").c_str(), 0555);
                        },
                        true},
            RewriteCase{"fileTheUserMayNotWrite",
                        [](const TempDir& d) { ::chmod(d.File("folder/patch.pch").c_str(), 0444); },
                        false}),
        testing::Values(Way::Batch, Way::OneFile)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Way::Batch ? "_inABatch" : "_alone");
    });

TEST_F(UndoJournalTest, fileChangedSinceTheRun_isLeftAloneAndNamed_theOthersArePutBack) {
    const std::string a = dir.Put("a.pch", "old a");
    const std::string b = dir.Put("b.pch", "old b");
    const std::string id = ConvertRun({{a, "new a"}, {b, "new b"}});
    WriteFile(b, "edited by the user");

    const std::map<std::string, UndoStep> steps = UndoByPath(id);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps.at(a).outcome, UndoStep::Outcome::Restored);
    EXPECT_EQ(steps.at(b).outcome, UndoStep::Outcome::ChangedSince);
    EXPECT_EQ(steps.at(b).sentence, b + " changed since it was converted: left as it is.");
    EXPECT_EQ(ReadFile(a), "old a");
    EXPECT_EQ(ReadFile(b), "edited by the user");
}

TEST_F(UndoJournalTest, secondUndo_doesNothingAndSaysSo) {
    const std::string a = dir.Put("a.pch", "old");
    const std::string id = ConvertRun({{a, "new"}});
    Undo(id);
    WriteFile(a, "converted again by hand");
    EXPECT_EQ(ErrorOf([&] { Undo(id); }), "Run " + id + " was undone already.");
    EXPECT_EQ(ReadFile(a), "converted again by hand");
    EXPECT_TRUE(ListRuns().at(0).undone);
}

TEST_F(UndoJournalTest, onlyTheLastRunsAreKept_andADroppedRunCannotBeUndone) {
    const std::string a = dir.Put("a.pch", "0");
    std::vector<std::string> ids;
    for (int run = 1; run <= 4; ++run)
        ids.push_back(ConvertRun({{a, std::to_string(run)}}, {3, 1 << 20}));
    const std::vector<RunSummary> kept = ListRuns();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].id, ids[3]) << "newest first";
    EXPECT_EQ(kept[2].id, ids[1]);
    EXPECT_EQ(kept[0].files, 1);
    EXPECT_EQ(kept[0].what, "test run");
    EXPECT_EQ(ErrorOf([&] { Undo(ids[0]); }), "There is no run " + ids[0] + " to undo.");
}

TEST_F(UndoJournalTest, runLargerThanTheBound_staysUndoableUntilTheNextRun) {
    const std::string big = dir.Put("big.pch", std::string(4096, 'o'));
    const std::string small = dir.Put("small.pch", "o");
    const std::string first = ConvertRun({{big, "n"}}, {10, 1000});
    EXPECT_EQ(ListRuns().size(), 1u);
    const std::string second = ConvertRun({{small, "n"}}, {10, 1000});
    const std::vector<RunSummary> kept = ListRuns();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, second);
}

// The runs are dropped beside the window, where another run may begin
// meanwhile: one begun after the newest ended is never dropped, even halfway
// into being made (its folder there, its journal not yet).
TEST_F(UndoJournalTest, runBegunAfterTheNewest_isKeptBeyondTheBound) {
    const std::string big = dir.Put("big.pch", std::string(4096, 'o'));
    const std::string newest = ConvertRun({{big, "n"}}, {10, 1000});
    const std::string begun = UndoFolder() + "/" + std::to_string(std::stol(newest) + 1);
    ASSERT_EQ(::mkdir(begun.c_str(), 0700), 0);
    PruneRuns({10, 1000}, newest);
    struct stat status {};
    EXPECT_EQ(::stat(begun.c_str(), &status), 0) << "the run begun was dropped";
}

TEST_F(UndoJournalTest, runThatReplacedNothing_leavesNothingBehind) {
    ConvertRun({});
    EXPECT_TRUE(ListRuns().empty());
}

// A run cut short after keeping an original and before recording what it
// left: a file still as it was is known not to be the run's.
TEST_F(UndoJournalTest, runCutShort_undoesOnlyWhatItIsSureOf) {
    const std::string a = dir.Put("a.pch", "old a");
    const std::string b = dir.Put("b.pch", "old b");
    std::string id;
    {
        auto journal = UndoJournal::Begin("cut short");
        id = journal->Id();
        ReplaceFile({a, [](TextSink& out) { out.Write("new a"); }, std::nullopt, FinalLink::Follow,
                     journal.get()});
        // b is kept, and the run is killed before b's rename: no End.
        journal->Keep(b, IdentityOf(b), ReplacementKeeper::How::Rename);
        journal->MakeDurable();
    }
    const std::vector<RunSummary> runs = ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].ended);
    const std::map<std::string, UndoStep> steps = UndoByPath(id);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps.at(a).outcome, UndoStep::Outcome::Restored);
    EXPECT_EQ(steps.at(b).outcome, UndoStep::Outcome::NotReplaced);
    EXPECT_EQ(ReadFile(a), "old a");
    EXPECT_EQ(ReadFile(b), "old b");
}

TEST_F(UndoJournalTest, originalChangedBeforeItWasKept_failsAsAChangedFile) {
    const std::string a = dir.Put("a.pch", "old");
    const FileIdentity read = IdentityOf(a);
    WriteFile(a, "written by someone else meanwhile");
    auto journal = UndoJournal::Begin("run");
    EXPECT_THROW(journal->Keep(a, read, ReplacementKeeper::How::InPlace), FileReplaceFailure);
}

TEST_F(UndoJournalTest, undoFolderThatCannotBeMade_refusesTheRunWithItsReason) {
    WriteFile(dir.File("blocked"), "a file where the state folder should be");
    test::ScopedEnvironment state("XDG_STATE_HOME", dir.File("blocked").c_str());
    EXPECT_EQ(ErrorOf([] { UndoJournal::Begin("run"); }), "Cannot keep the originals for undo in " +
                                                              dir.File("blocked/kestrum/undo") +
                                                              ": Not a directory");
}

// A run that cannot keep originals converts nothing: each patch it would
// rewrite fails with the reason and keeps its bytes, alone or in a batch.
TEST_F(UndoJournalTest, journalThatCannotBeBegun_failsEachRewrite_andTheFilesStayAsTheyWere) {
    WriteFile(dir.File("blocked"), "a file where the state folder should be");
    test::ScopedEnvironment state("XDG_STATE_HOME", dir.File("blocked").c_str());
    const std::string a = dir.Put("a.pch", "old a");
    const std::string b = dir.Put("b.pch", "old b");
    RunJournal journal("blocked run");
    ReplaceRequest request{a, [](TextSink& out) { out.Write("new"); }, std::nullopt,
                           FinalLink::Follow, &journal};
    try {
        ReplaceFile(request);
        ADD_FAILURE() << "replaced without a way back";
    } catch (const FileReplaceFailure& failure) {
        EXPECT_EQ(failure.stage, FileReplaceFailure::Stage::Recovery);
        EXPECT_EQ(failure.recoveryCopy, dir.File("blocked/kestrum/undo"));
        EXPECT_EQ(failure.error, ENOTDIR);
    }
    ReplacementBatch batch;
    request.path = b;
    std::optional<FileReplaceFailure::Stage> stage;
    batch.Add(request, [&](const FileReplaceFailure* failure) {
        if (failure != nullptr)
            stage = failure->stage;
    });
    batch.Commit();
    EXPECT_EQ(stage, FileReplaceFailure::Stage::Recovery);
    EXPECT_EQ(ReadFile(a), "old a");
    EXPECT_EQ(ReadFile(b), "old b");
    EXPECT_EQ(journal.End(), "");
    EXPECT_EQ(test::HiddenFileCount(dir.Path()), 0) << "no temporary is left";
}

// A batch committing beside the run takes the keeper's files for one group
// while the run keeps the next originals: a copy kept after that is not made
// durable by the group's sync, and is synced with its own group.
TEST_F(UndoJournalTest, copyKeptAfterAGroupTookTheJournalsFiles_staysForItsOwnSync) {
    const std::string a = dir.Put("a.pch", "old a");
    const std::string b = dir.Put("b.pch", "old b");
    auto journal = UndoJournal::Begin("two groups");
    journal->Keep(a, IdentityOf(a), ReplacementKeeper::How::InPlace);
    const std::vector<int> firstGroup = journal->FilesToWriteOut();
    journal->Keep(b, IdentityOf(b), ReplacementKeeper::How::InPlace);
    journal->DurableWithTheGroup(firstGroup);
    test::FakeFileSystem fs;
    journal->MakeDurable();
    std::vector<std::string> synced;
    for (const test::FileSystemCall& call : fs.calls) {
        if (call.kind == test::FileSystemCall::Kind::SyncData &&
            call.path.find("/undo/") != std::string::npos)
            synced.push_back(call.path.substr(call.path.rfind('/') + 1));
    }
    EXPECT_EQ(synced, (std::vector<std::string>{"2.pch", "journal"}));
}

// Groups committed beside the run, a rewrite in place among them: every
// file's original is kept and recorded, and undo puts each back.
TEST_F(UndoJournalTest, runCommittedBesideInGroups_isUndoneWhole) {
    std::vector<std::string> paths;
    for (int i = 0; i < 7; ++i)
        paths.push_back(dir.Put("p" + std::to_string(i) + ".pch", "old " + std::to_string(i)));
    ASSERT_EQ(::link(paths[3].c_str(), dir.File("same.pch").c_str()), 0);
    RunJournal journal("beside");
    {
        ReplacementBatch batch(ReplacementBatch::OnFailure::GoOn, ReplacementBatch::Commits::Beside,
                               2);
        for (const std::string& path : paths) {
            batch.Add({path, [](TextSink& out) { out.Write("new"); }, std::nullopt,
                       FinalLink::Follow, &journal},
                      [](const FileReplaceFailure* failure) { EXPECT_EQ(failure, nullptr); });
        }
        batch.Commit();
    }
    const std::string id = journal.End();
    for (const std::string& path : paths)
        ASSERT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Undo(id).size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(ReadFile(paths[i]), "old " + std::to_string(i));
    EXPECT_EQ(ReadFile(dir.File("same.pch")), "old 3");
}

TEST_F(UndoJournalTest, runEndedThroughItsRunJournal_isNamedForUndo_oneThatReplacedNothingIsNot) {
    const std::string a = dir.Put("a.pch", "old");
    RunJournal idle("nothing");
    EXPECT_EQ(idle.End(), "");
    RunJournal journal("one file");
    ReplaceFile(
        {a, [](TextSink& out) { out.Write("new"); }, std::nullopt, FinalLink::Follow, &journal});
    const std::string id = journal.End();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(NewestRun(), id);
    EXPECT_EQ(Undo(id).size(), 1u);
    EXPECT_EQ(ReadFile(a), "old");
}

TEST_F(UndoJournalTest, runNameThatIsNoNumber_namesNoRun_evenWhenItLeadsToAJournal) {
    const std::string a = dir.Put("a.pch", "old");
    const std::string id = ConvertRun({{a, "new"}});
    for (const std::string& name :
         {std::string("../undo/") + id, std::string(""), UndoFolder() + "/" + id, id + "/"}) {
        EXPECT_EQ(ErrorOf([&] { Undo(name); }), "There is no run " + name + " to undo.");
    }
    EXPECT_EQ(ReadFile(a), "new");
}

// What is in a run's folder besides its journal: the originals kept, and
// after an undo the converted files that the originals swapped places with.
std::vector<std::string> OriginalsKept(const std::string& id) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir((UndoFolder() + "/" + id).c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != "journal")
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the records that a file's own old inode is kept out of a run's
// journal, as a run keeps them where it copied the originals (the journal on
// another file system, a clone); `which` narrows it to some entries
// ("linked\t2\t").
void ForgetTheKeptInodes(const std::string& id, const std::string& which = "linked\t") {
    const std::string path = UndoFolder() + "/" + id + "/journal";
    std::string kept;
    for (const std::string& line : test::SplitLines(ReadFile(path))) {
        if (!line.empty() && !line.starts_with(which))
            kept += line + "\n";
    }
    WriteFile(path, kept);
}

std::string OutcomeName(UndoStep::Outcome outcome) {
    switch (outcome) {
    case UndoStep::Outcome::Restored:
        return "put back";
    case UndoStep::Outcome::ChangedSince:
        return "changed since";
    case UndoStep::Outcome::NotReplaced:
        return "not replaced";
    case UndoStep::Outcome::Failed:
        return "failed";
    }
    return "?";
}

// Where undo can, a file gets its own old inode back by a rename; elsewhere
// the original's bytes are copied back (in place where the file is
// hard-linked or its folder cannot be written), and a file changed since the
// run is left as it is, however slight the change.
struct WayBackCase {
    const char* name;
    // Before the conversion, on "folder/patch.pch".
    std::function<void(const TempDir&)> before;
    // Between the conversion and the undo, given the run's id.
    std::function<void(const TempDir&, const std::string&)> between;
    bool unprivileged;     // converted and undone by a user other than root
    int renameRefusedWith; // errno the file system refuses the rename back with
    const char* told;      // the outcome
    const char* wayBack;   // how the file got its old bytes back
    const char* runKeeps;  // the bytes in the run's folder after the undo
};

// The bytes of the files in a run's folder besides its journal.
std::string KeptBytes(const std::string& id) {
    std::string bytes;
    for (const std::string& name : OriginalsKept(id))
        bytes += ReadFile(UndoFolder() + "/" + id + "/" + name);
    return bytes;
}

void PrintTo(const WayBackCase& c, std::ostream* os) {
    *os << c.name;
}

class UndoWayBackTest : public UndoJournalTest, public testing::WithParamInterface<WayBackCase> {};

TEST_P(UndoWayBackTest, fileIsPutBackTheWayItAllows) {
    const WayBackCase& c = GetParam();
    if (c.unprivileged && !test::IsRoot())
        GTEST_SKIP() << "needs root to set up files of other users";
    ::mkdir(dir.File("folder").c_str(), 0777);
    const std::string path = dir.File("folder/patch.pch");
    WriteFile(path, "old");
    ::chmod(path.c_str(), 0640);
    if (c.unprivileged) {
        (void)!::chown(dir.File("folder").c_str(), test::kUnprivilegedUser,
                       test::kUnprivilegedUser);
        (void)!::chown(path.c_str(), test::kUnprivilegedUser, test::kUnprivilegedUser);
    }
    if (c.before)
        c.before(dir);
    struct stat before {};
    ::stat(path.c_str(), &before);

    auto convertAndUndo = [&] {
        const std::string id = ConvertRun({{path, "new"}});
        const ino_t converted = test::InodeOf(path);
        c.between(dir, id);
        std::vector<UndoStep> steps;
        {
            test::FakeFileSystem fs;
            fs.fail = [&](const test::FileSystemCall& call, std::size_t) {
                const bool renameBack = (call.kind == test::FileSystemCall::Kind::Rename ||
                                         call.kind == test::FileSystemCall::Kind::Exchange) &&
                                        call.path.starts_with(UndoFolder());
                return renameBack ? c.renameRefusedWith : 0;
            };
            steps = Undo(id);
        }
        if (steps.size() != 1)
            return std::string("told ") + std::to_string(steps.size()) + " steps";
        const ino_t now = test::InodeOf(path);
        std::string way = "left as it is";
        if (steps[0].outcome == UndoStep::Outcome::Restored)
            way = now == converted       ? "copied in place"
                  : now == before.st_ino ? "renamed back"
                                         : "copied and renamed";
        return OutcomeName(steps[0].outcome) + ", " + way + ", " + ReadFile(path) +
               ", the run keeps " + KeptBytes(id);
    };
    const std::string got =
        c.unprivileged ? test::RunAsUnprivileged(convertAndUndo) : convertAndUndo();
    const bool putBack = std::string(c.told) == "put back";
    EXPECT_EQ(got, std::string(c.told) + ", " + c.wayBack + ", " +
                       (putBack ? std::string("old") : ReadFile(path)) + ", the run keeps " +
                       c.runKeeps);
    if (putBack) {
        struct stat after {};
        ::stat(path.c_str(), &after);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UndoWayBackTest,
    testing::Values(WayBackCase{"sameFileSystem",
                                {},
                                [](const TempDir&, const std::string&) {},
                                false,
                                0,
                                "put back",
                                "renamed back",
                                "new"},
                    WayBackCase{"fileHardLinked",
                                [](const TempDir& d) {
                                    ::link(d.File("folder/patch.pch").c_str(),
                                           d.File("other.pch").c_str());
                                },
                                [](const TempDir&, const std::string&) {}, false, 0, "put back",
                                "copied in place", ""},
                    WayBackCase{"folderMadeReadOnly",
                                {},
                                [](const TempDir& d, const std::string&) {
                                    ::chmod(d.File("folder").c_str(), 0555);
                                },
                                true,
                                0,
                                "put back",
                                "copied in place",
                                ""},
                    WayBackCase{"renameRefusedAsAcrossMounts",
                                {},
                                [](const TempDir&, const std::string&) {},
                                false,
                                EXDEV,
                                "put back",
                                "copied and renamed",
                                ""},
                    WayBackCase{
                        "originalKeptAsACopy",
                        {},
                        [](const TempDir&, const std::string& id) { ForgetTheKeptInodes(id); },
                        false,
                        0,
                        "put back",
                        "copied and renamed",
                        ""},
                    WayBackCase{"fileChangedSince",
                                {},
                                [](const TempDir& d, const std::string&) {
                                    WriteFile(d.File("folder/patch.pch"), "edited");
                                },
                                false,
                                0,
                                "changed since",
                                "left as it is",
                                "old"},
                    WayBackCase{"modeChangedAndBackSince",
                                {},
                                [](const TempDir& d, const std::string&) {
                                    ::chmod(d.File("folder/patch.pch").c_str(), 0600);
                                    ::chmod(d.File("folder/patch.pch").c_str(), 0640);
                                },
                                false,
                                0,
                                "changed since",
                                "left as it is",
                                "old"}),
    [](const auto& info) { return std::string(info.param.name); });

// The renames back are made durable as a conversion's: the originals' data,
// durable already, waited for where a write is still under way, then the
// renames in the run's order (each swapping the original with the converted
// file, which is not removed), then each folder once, the run's own among them.
TEST_F(UndoJournalTest, renamesBack_areGrouped_withOneSyncPerFolder_andNoByteCopied) {
    const std::string a = dir.Put("a.pch", "old a");
    const std::string b = dir.Put("b.pch", "old b");
    const std::string c = dir.Put("c.pch", "old c");
    const std::string id = ConvertRun({{a, "new a"}, {b, "new b"}, {c, "new c"}});
    test::FakeFileSystem fs;
    Undo(id);
    using Kind = test::FileSystemCall::Kind;
    std::vector<Kind> kinds;
    std::vector<std::string> renamed;
    std::vector<std::string> folders;
    const std::string journal = UndoFolder() + "/" + id + "/journal";
    for (const test::FileSystemCall& call : fs.calls) {
        if (call.kind == Kind::Write && call.path == journal)
            continue; // the records that the files are back
        kinds.push_back(call.kind);
        if (call.kind == Kind::Exchange)
            renamed.push_back(call.to);
        if (call.kind == Kind::SyncFolder)
            folders.push_back(call.path);
    }
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::StartWriteout, Kind::StartWriteout, Kind::StartWriteout,
                                 Kind::WaitForWriteout, Kind::WaitForWriteout,
                                 Kind::WaitForWriteout, Kind::Exchange, Kind::Exchange,
                                 Kind::Exchange, Kind::SyncFolder, Kind::SyncFolder}));
    EXPECT_EQ(renamed, (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(folders, (std::vector<std::string>{dir.Path(), UndoFolder() + "/" + id}));
    EXPECT_EQ(ReadFile(a) + ReadFile(b) + ReadFile(c), "old aold bold c");
    EXPECT_EQ(KeptBytes(id), "new anew bnew c") << "the converted files took their places";
}

// A file changed after undo looked at it and before its rename back is left
// as it is: a write, or a change of its status alone.
TEST_F(UndoJournalTest, fileChangedJustBeforeItsRenameBack_isLeftAsItIs) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
        {"written", [](const std::string& path) { WriteFile(path, "edited"); }},
        {"chmod", [](const std::string& path) { ::chmod(path.c_str(), 0600); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const std::string a = dir.Put("a.pch", "old");
        const std::string id = ConvertRun({{a, "new"}});
        std::vector<UndoStep> steps;
        {
            test::FakeFileSystem fs;
            fs.fail = [&, &change = change](const test::FileSystemCall& call, std::size_t) {
                if (call.kind == test::FileSystemCall::Kind::StartWriteout)
                    change(a);
                return 0;
            };
            steps = Undo(id);
        }
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].outcome, UndoStep::Outcome::ChangedSince);
        EXPECT_NE(ReadFile(a), "old");
        EXPECT_EQ(KeptBytes(id), "old") << "the original stays kept";
    }
}

// Each file's outcome is told in the order of the run's files, whether it is
// left alone at once or put back once its group is durable.
TEST_F(UndoJournalTest, outcomesAreToldInTheOrderOfTheRunsFiles) {
    const std::string a = dir.Put("a.pch", "old a");
    const std::string b = dir.Put("b.pch", "old b");
    const std::string c = dir.Put("c.pch", "old c");
    const std::string d = dir.Put("d.pch", "old d");
    ::link(c.c_str(), dir.File("c link.pch").c_str()); // put back in place, at once
    const std::string id = ConvertRun({{a, "new a"}, {b, "new b"}, {c, "new c"}, {d, "new d"}});
    WriteFile(b, "edited");
    std::vector<std::string> told;
    for (const UndoStep& step : Undo(id))
        told.push_back(OutcomeName(step.outcome) + " " + step.path);
    EXPECT_EQ(told, (std::vector<std::string>{"put back " + a, "changed since " + b,
                                              "put back " + c, "put back " + d}));
}

// An undo killed at any call to the file system leaves every file converted
// with its original kept, or back; the next undo finishes the run, tells
// every file as put back, and leaves no original behind.
TEST_F(UndoJournalTest, undoKilledAtEveryStep_isFinishedByTheNext) {
    const std::vector<std::string> files = {dir.File("a.pch"), dir.File("b.pch"),
                                            dir.File("c.pch")};
    const auto convert = [&] {
        std::vector<std::pair<std::string, std::string>> run;
        for (const std::string& file : files) {
            WriteFile(file, "old " + file);
            run.push_back({file, "new " + file});
        }
        const std::string id = ConvertRun(run, {100, 1 << 30});
        // b's original is copied back, as one kept on another file system.
        ForgetTheKeptInodes(id, "linked\t2\t");
        return id;
    };
    // Undoes the run in a child killed at its `killAt`th call to the file
    // system; the number of calls it made when it was not killed.
    const auto undoKilledAt = [](const std::string& id, long killAt) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            long calls = 0;
            test::FakeFileSystem fs;
            fs.fail = [&](const test::FileSystemCall&, std::size_t) {
                if (++calls == killAt)
                    ::kill(::getpid(), SIGKILL);
                return 0;
            };
            try {
                UndoRun(id, [](const UndoStep&) {});
            } catch (...) {
                std::_Exit(250);
            }
            std::_Exit(calls > 200 ? 200 : static_cast<int>(calls));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? static_cast<long>(WEXITSTATUS(status)) : -1L;
    };
    const long steps = undoKilledAt(convert(), 0);
    ASSERT_GT(steps, 8);
    ASSERT_LT(steps, 200);
    for (long killAt = 1; killAt <= steps; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        const std::string id = convert();
        ASSERT_EQ(undoKilledAt(id, killAt), -1);
        for (const UndoStep& step : Undo(id))
            EXPECT_EQ(step.sentence, step.path + " was put back.");
        for (const std::string& file : files) {
            EXPECT_EQ(ReadFile(file), "old " + file);
            EXPECT_EQ(test::LinkCountOf(file), 1u);
        }
        for (const std::string& name : OriginalsKept(id)) {
            EXPECT_TRUE(ReadFile(UndoFolder() + "/" + id + "/" + name).starts_with("new "))
                << "no original is left behind, only converted files put aside";
        }
        EXPECT_TRUE(ListRuns().at(0).undone);
    }
}

} // namespace
} // namespace kestrum
