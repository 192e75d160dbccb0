// Many replacements made durable together: the order of syncs and renames that
// keeps each file whole, and how each file's outcome is told.

#include "platform/ReplacementBatch.h"

#include "common/FakeFileSystem.h"
#include "common/TestFiles.h"
#include "platform/UndoJournal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrum {
namespace {

using test::FakeFileSystem;
using test::FileSystemCall;
using test::HiddenFileCount;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Kind = FileSystemCall::Kind;
using Stage = FileReplaceFailure::Stage;

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// What a power cut at any moment must not break: every rename comes after a
// sync that covers the file renamed, and every folder is synced after the
// last rename into it. A file's own data sync after its last write covers it;
// where one sync covers the others (`oneSyncCovers`), so does any data sync
// after the file was written out. Returns what is wrong, or an empty text.
std::string OrderFaults(const std::vector<FileSystemCall>& calls, bool oneSyncCovers = true) {
    std::map<std::string, std::size_t> lastWrite;
    std::map<std::string, std::size_t> dataSynced;
    std::map<std::string, std::size_t> writtenOut;
    std::optional<std::size_t> lastDataSync;
    std::map<std::string, std::size_t> lastRenameInto;
    std::map<std::string, std::size_t> folderSynced;
    const auto after = [](const std::map<std::string, std::size_t>& at, const std::string& path,
                          std::size_t than) { return at.count(path) && at.at(path) > than; };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const FileSystemCall& call = calls[i];
        switch (call.kind) {
        case Kind::Write:
            lastWrite[call.path] = i;
            break;
        case Kind::SyncData:
            dataSynced[call.path] = i;
            lastDataSync = i;
            break;
        case Kind::WaitForWriteout:
            writtenOut[call.path] = i;
            break;
        case Kind::SyncFolder:
            folderSynced[call.path] = i;
            break;
        case Kind::Rename: {
            const std::size_t written = lastWrite.count(call.path) ? lastWrite[call.path] : 0;
            const bool ownSync = after(dataSynced, call.path, written);
            const bool groupSync = oneSyncCovers && after(writtenOut, call.path, written) &&
                                   lastDataSync > writtenOut[call.path];
            if (!ownSync && !groupSync)
                return "renamed before a sync covered it: " + call.path;
            lastRenameInto[FolderOf(call.to)] = i;
            break;
        }
        case Kind::StartWriteout:
        case Kind::Reserve:
        case Kind::Exchange: // only an undo's moves exchange
            break;
        }
    }
    for (const auto& [folder, renamed] : lastRenameInto) {
        if (!folderSynced.count(folder) || folderSynced[folder] < renamed)
            return "folder not synced after its last rename: " + folder;
    }
    return std::string();
}

ReplaceRequest Writing(const std::string& path, const std::string& content) {
    return {path, [content](TextSink& out) { out.Write(content); }, std::nullopt,
            FinalLink::Follow};
}

class ReplacementBatchTest : public testing::Test {
protected:
    ReplacementBatchTest() : state_("XDG_STATE_HOME", dir.File("state").c_str()) {
        ::mkdir(dir.File("a").c_str(), 0777);
        ::mkdir(dir.File("b").c_str(), 0777);
    }
    std::vector<std::string> Old(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(dir.File(name));
            WriteFile(paths.back(), "old " + name);
        }
        return paths;
    }
    // Records how each file ended: "ok", or the failure's stage.
    ReplacementBatch::Done Outcome(const std::string& path) {
        return [this, path](const FileReplaceFailure* failure) {
            outcomes[path] = failure == nullptr
                                 ? std::string("ok")
                                 : "stage " + std::to_string(static_cast<int>(failure->stage));
        };
    }

    TempDir dir;
    std::map<std::string, std::string> outcomes;
    const std::thread::id owner_ = std::this_thread::get_id();

private:
    test::ScopedEnvironment state_;
};

// As each new file is written its writeout starts; the commit waits for
// them, flushes the disk once, renames, and syncs each folder once.
TEST_F(ReplacementBatchTest,
       group_isWrittenOutFlushedOnceRenamedAndEachFolderSyncedAfterItsLastRename) {
    const auto paths = Old({"a/1.pch", "b/2.pch", "a/3.pch"});
    FakeFileSystem fs;
    {
        ReplacementBatch batch;
        for (const std::string& path : paths)
            batch.Add(Writing(path, "new"), Outcome(path));
        EXPECT_EQ(fs.Count(Kind::Rename), 0) << "nothing renamed before the commit";
        EXPECT_EQ(fs.Count(Kind::StartWriteout), 3);
        EXPECT_EQ(fs.Count(Kind::WaitForWriteout), 0);
        EXPECT_EQ(batch.Waiting(), 3u);
        batch.Commit();
    }
    EXPECT_EQ(OrderFaults(fs.calls), "");
    EXPECT_EQ(fs.Count(Kind::WaitForWriteout), 3);
    EXPECT_EQ(fs.Count(Kind::SyncData), 1);
    EXPECT_EQ(fs.Count(Kind::SyncFolder), 2);
    for (const std::string& path : paths) {
        EXPECT_EQ(ReadFile(path), "new");
        EXPECT_EQ(outcomes[path], "ok");
    }
}

// The originals an undo journal keeps on the same disk are made durable by
// the group's one sync: the journal's record, changed after the group's last
// file, is written out with the group and is the file synced, and the
// journal's own folder needs no sync of its own (its links are written before
// the renames, in order). Where one sync covers nothing else, every file and
// the record are synced on their own, and the journal's folder too.
TEST_F(ReplacementBatchTest, undoJournalOnTheSameDisk_ridesOnTheGroupsOneSync) {
    struct Case {
        bool oneSyncCovers;
        int dataSyncs;
        int folderSyncs; // the two folders renamed into, and the journal's where it syncs itself
    };
    for (const Case& c : {Case{true, 1, 2}, Case{false, 4, 3}}) {
        SCOPED_TRACE(c.oneSyncCovers ? "one sync covers the others" : "each file synced");
        const auto paths = Old({"a/1.pch", "b/2.pch", "a/3.pch"});
        FakeFileSystem fs;
        fs.oneSyncCoversOthers = c.oneSyncCovers;
        auto journal = UndoJournal::Begin("test run");
        const std::string record = UndoFolder() + "/" + journal->Id() + "/journal";
        ReplacementBatch batch;
        for (const std::string& path : paths) {
            ReplaceRequest request = Writing(path, "new");
            request.keeper = journal.get();
            batch.Add(request, Outcome(path));
        }
        batch.Commit();
        EXPECT_EQ(OrderFaults(fs.calls, c.oneSyncCovers), "");
        EXPECT_EQ(fs.Count(Kind::SyncData), c.dataSyncs);
        EXPECT_EQ(fs.Count(Kind::SyncFolder), c.folderSyncs);
        std::optional<std::size_t> recordSynced;
        std::optional<std::size_t> firstRename;
        for (std::size_t i = 0; i < fs.calls.size(); ++i) {
            if (fs.calls[i].kind == Kind::SyncData && fs.calls[i].path == record)
                recordSynced = i;
            if (fs.calls[i].kind == Kind::Rename && !firstRename)
                firstRename = i;
        }
        ASSERT_TRUE(recordSynced && firstRename);
        EXPECT_LT(*recordSynced, *firstRename) << "the record is on disk before any rename";
        for (const std::string& path : paths)
            EXPECT_EQ(outcomes[path], "ok");
        journal->End();
    }
}

// Where one sync does not make the others' metadata durable (no journal),
// every new file is synced before any rename.
TEST_F(ReplacementBatchTest, fileSystemWithoutOneOrderForItsMetadata_syncsEachFile) {
    const auto paths = Old({"a/1.pch", "a/2.pch", "a/3.pch", "b/4.pch"});
    FakeFileSystem fs;
    fs.oneSyncCoversOthers = false;
    ReplacementBatch batch;
    for (const std::string& path : paths)
        batch.Add(Writing(path, "new"), Outcome(path));
    batch.Commit();
    EXPECT_EQ(OrderFaults(fs.calls, false), "");
    EXPECT_EQ(fs.Count(Kind::SyncData), 4);
    for (const std::string& path : paths)
        EXPECT_EQ(outcomes[path], "ok");
}

// A file system that refuses the writeout calls has that folder's files
// synced each on its own.
TEST_F(ReplacementBatchTest, refusedWriteout_fallsBackToASyncOfEachFile) {
    const auto paths = Old({"a/1.pch", "a/2.pch", "a/3.pch"});
    FakeFileSystem fs;
    fs.fail = [](const FileSystemCall& call, std::size_t) {
        return call.kind == Kind::StartWriteout && call.path.find(".2.pch.") != std::string::npos
                   ? EINVAL
                   : 0;
    };
    ReplacementBatch batch;
    for (const std::string& path : paths)
        batch.Add(Writing(path, "new"), Outcome(path));
    batch.Commit();
    EXPECT_EQ(OrderFaults(fs.calls, false), "");
    EXPECT_EQ(fs.Count(Kind::SyncData), 3);
    for (const std::string& path : paths) {
        EXPECT_EQ(outcomes[path], "ok");
        EXPECT_EQ(ReadFile(path), "new");
    }
}

TEST_F(ReplacementBatchTest, fullGroup_isCommittedWithoutBeingAsked) {
    const auto paths = Old({"a/1.pch", "a/2.pch", "a/3.pch", "a/4.pch", "a/5.pch"});
    FakeFileSystem fs;
    ReplacementBatch batch(ReplacementBatch::OnFailure::GoOn, ReplacementBatch::Commits::InTurn, 2);
    for (const std::string& path : paths)
        batch.Add(Writing(path, "new"), Outcome(path));
    EXPECT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(batch.Waiting(), 1u);
    batch.Commit();
    EXPECT_EQ(outcomes.size(), 5u);
    EXPECT_EQ(fs.Count(Kind::SyncFolder), 3);
    EXPECT_EQ(OrderFaults(fs.calls), "");
}

// A sync that fails part way: the one sync of the group says nothing of which
// file is at fault, so each is then synced on its own, and only the one that
// fails stays old. A file whose writeout fails is at fault at once.
TEST_F(ReplacementBatchTest, failedSync_findsTheFileAtFault) {
    for (const Kind failing : {Kind::SyncData, Kind::WaitForWriteout}) {
        SCOPED_TRACE(static_cast<int>(failing));
        outcomes.clear();
        const auto paths = Old({"a/1.pch", "a/2.pch", "a/3.pch"});
        FakeFileSystem fs;
        bool groupSyncFailed = false;
        fs.fail = [&](const FileSystemCall& call, std::size_t) {
            if (call.kind == Kind::SyncData && !groupSyncFailed) {
                groupSyncFailed = true;
                return EIO;
            }
            return call.kind == failing && call.path.find(".2.pch.") != std::string::npos ? EIO : 0;
        };
        ReplacementBatch batch;
        for (const std::string& path : paths)
            batch.Add(Writing(path, "new"), Outcome(path));
        batch.Commit();
        EXPECT_EQ(outcomes[paths[0]], "ok");
        EXPECT_EQ(outcomes[paths[1]], "stage " + std::to_string(static_cast<int>(Stage::Commit)));
        EXPECT_EQ(outcomes[paths[2]], "ok");
        EXPECT_EQ(ReadFile(paths[0]), "new");
        EXPECT_EQ(ReadFile(paths[1]), "old a/2.pch");
        EXPECT_EQ(ReadFile(paths[2]), "new");
        EXPECT_EQ(HiddenFileCount(dir.File("a")), 0);
        EXPECT_EQ(OrderFaults(fs.calls), "");
    }
}

TEST_F(ReplacementBatchTest, stopTheRest_leavesTheFilesAfterAFailureOld) {
    const auto paths = Old({"a/1.pch", "a/2.pch", "a/3.pch"});
    FakeFileSystem fs;
    fs.fail = [](const FileSystemCall& call, std::size_t) {
        return call.kind == Kind::Rename && call.path.find(".2.pch.") != std::string::npos ? EIO
                                                                                           : 0;
    };
    ReplacementBatch batch(ReplacementBatch::OnFailure::StopTheRest);
    for (const std::string& path : paths)
        batch.Add(Writing(path, "new"), Outcome(path));
    batch.Commit();
    EXPECT_EQ(outcomes[paths[0]], "ok");
    EXPECT_EQ(outcomes[paths[1]], "stage " + std::to_string(static_cast<int>(Stage::Commit)));
    EXPECT_EQ(outcomes.count(paths[2]), 0u) << "no outcome for a file left alone";
    EXPECT_EQ(ReadFile(paths[2]), "old a/3.pch");
    EXPECT_EQ(HiddenFileCount(dir.File("a")), 0);
}

TEST_F(ReplacementBatchTest, batchEndedWithoutCommit_leavesNoTemporaryAndOldFiles) {
    const auto paths = Old({"a/1.pch", "a/2.pch"});
    {
        ReplacementBatch batch;
        for (const std::string& path : paths)
            batch.Add(Writing(path, "new"), Outcome(path));
    }
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(ReadFile(paths[0]), "old a/1.pch");
    EXPECT_EQ(HiddenFileCount(dir.File("a")), 0);
}

TEST_F(ReplacementBatchTest, fileChangedBeforeTheCommit_isLeftAsChanged) {
    const auto paths = Old({"a/1.pch", "a/2.pch"});
    ReplacementBatch batch;
    for (const std::string& path : paths) {
        ReplaceRequest request = Writing(path, "new");
        request.expected = RegularFile::Open(path).Identity();
        batch.Add(request, Outcome(path));
    }
    WriteFile(paths[0], "old a/1.pch and more from another program");
    batch.Commit();
    EXPECT_EQ(outcomes[paths[0]], "stage " + std::to_string(static_cast<int>(Stage::Changed)));
    EXPECT_EQ(ReadFile(paths[0]), "old a/1.pch and more from another program");
    EXPECT_EQ(outcomes[paths[1]], "ok");
}

TEST_F(ReplacementBatchTest, awaits_tellsWhetherAFileIsWaitingUnderAnyName) {
    const auto paths = Old({"a/1.pch"});
    ASSERT_EQ(::symlink("1.pch", dir.File("a/link.pch").c_str()), 0);
    ReplacementBatch batch;
    batch.Add(Writing(paths[0], "new"), Outcome(paths[0]));
    EXPECT_TRUE(batch.Awaits(RegularFile::Open(dir.File("a/link.pch")).Identity()));
    WriteFile(dir.File("a/other.pch"), "other");
    EXPECT_FALSE(batch.Awaits(RegularFile::Open(dir.File("a/other.pch")).Identity()));
    batch.Commit();
    EXPECT_FALSE(batch.Awaits(RegularFile::Open(paths[0]).Identity()));
}

// Committed beside: a full group's commit goes on while the owner writes the
// next files, and every file's outcome still comes in order, on the owner's
// thread, once its rewrite is durable.
TEST_F(ReplacementBatchTest, groupsCommittedBeside_tellEveryOutcomeInOrderOnTheOwnersThread) {
    const auto paths = Old({"a/1.pch", "b/2.pch", "a/3.pch", "a/4.pch", "b/5.pch"});
    FakeFileSystem fs;
    std::vector<std::string> told;
    bool elsewhere = false;
    {
        ReplacementBatch batch(ReplacementBatch::OnFailure::GoOn, ReplacementBatch::Commits::Beside,
                               2);
        for (const std::string& path : paths) {
            batch.Add(Writing(path, "new"), [&, path](const FileReplaceFailure* failure) {
                told.push_back(failure == nullptr ? path : "failed " + path);
                elsewhere = elsewhere || std::this_thread::get_id() != owner_;
            });
        }
        batch.Commit();
    }
    EXPECT_EQ(told, paths);
    EXPECT_FALSE(elsewhere);
    for (const std::string& path : paths)
        EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(HiddenFileCount(dir.File("a")) + HiddenFileCount(dir.File("b")), 0);
    EXPECT_EQ(OrderFaults(fs.calls), "");
}

// While a slow disk holds a group's commit, the owner goes on with the next
// group, and a file of the group being committed is still known as waiting.
TEST_F(ReplacementBatchTest, groupCommittedBeside_doesNotHoldTheOwner) {
    const auto paths = Old({"a/1.pch", "a/2.pch", "a/3.pch"});
    FakeFileSystem fs;
    std::promise<void> diskDone;
    std::shared_future<void> disk = diskDone.get_future().share();
    fs.fail = [this, disk](const FileSystemCall& call, std::size_t) {
        if (call.kind == Kind::SyncData && std::this_thread::get_id() != owner_)
            disk.wait();
        return 0;
    };
    ReplacementBatch batch(ReplacementBatch::OnFailure::GoOn, ReplacementBatch::Commits::Beside, 2);
    for (const std::string& path : paths)
        batch.Add(Writing(path, "new"), Outcome(path));
    EXPECT_TRUE(outcomes.empty()) << "nothing is told before it is durable";
    EXPECT_TRUE(batch.Awaits(RegularFile::Open(paths[0]).Identity()));
    EXPECT_EQ(batch.Waiting(), 1u);
    diskDone.set_value();
    batch.Commit();
    for (const std::string& path : paths) {
        EXPECT_EQ(outcomes[path], "ok");
        EXPECT_EQ(ReadFile(path), "new");
    }
}

// A run that ends or stops while a group is committed beside makes the data
// of its last group durable meanwhile, and syncs the folders of both groups
// once, after the renames of both: it waits for about one sync of data and
// one of folders, not two of each.
TEST_F(ReplacementBatchTest, commitDuringACommitBeside_syncsItsDataMeanwhileAndTheFoldersOnce) {
    const auto paths = Old({"a/1.pch", "b/2.pch", "a/3.pch"});
    FakeFileSystem fs;
    std::promise<void> lastGroupSynced;
    std::shared_future<void> synced = lastGroupSynced.get_future().share();
    std::atomic<bool> heldInVain = false;
    std::once_flag once;
    fs.fail = [&](const FileSystemCall& call, std::size_t) {
        if (call.kind != Kind::SyncData)
            return 0;
        if (std::this_thread::get_id() == owner_)
            std::call_once(once, [&] { lastGroupSynced.set_value(); });
        else if (synced.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            heldInVain = true;
        return 0;
    };
    ReplacementBatch batch(ReplacementBatch::OnFailure::GoOn, ReplacementBatch::Commits::Beside, 2);
    for (const std::string& path : paths)
        batch.Add(Writing(path, "new"), Outcome(path));
    batch.Commit();
    EXPECT_FALSE(heldInVain) << "the last group's data waited for the group before";
    for (const std::string& path : paths) {
        EXPECT_EQ(outcomes[path], "ok");
        EXPECT_EQ(ReadFile(path), "new");
    }
    EXPECT_EQ(OrderFaults(fs.calls), "");
    std::map<std::string, int> folderSyncs;
    for (const FileSystemCall& call : fs.calls) {
        if (call.kind == Kind::SyncFolder)
            ++folderSyncs[call.path];
    }
    EXPECT_EQ(folderSyncs, (std::map<std::string, int>{{dir.File("a"), 1}, {dir.File("b"), 1}}));
}

// A folder that fails its sync, once for the group committed beside and the
// last one, fails the files of both renamed into it, and only those.
TEST_F(ReplacementBatchTest,
       commitDuringACommitBeside_folderSyncFailure_failsTheFilesOfBothGroups) {
    const auto paths = Old({"a/1.pch", "b/2.pch", "a/3.pch"});
    FakeFileSystem fs;
    std::promise<void> lastGroupSynced;
    std::shared_future<void> synced = lastGroupSynced.get_future().share();
    std::once_flag once;
    const std::string failing = dir.File("a");
    fs.fail = [&](const FileSystemCall& call, std::size_t) {
        if (call.kind == Kind::SyncFolder)
            return call.path == failing ? EIO : 0;
        if (call.kind != Kind::SyncData)
            return 0;
        if (std::this_thread::get_id() == owner_)
            std::call_once(once, [&] { lastGroupSynced.set_value(); });
        else
            synced.wait_for(std::chrono::seconds(5));
        return 0;
    };
    ReplacementBatch batch(ReplacementBatch::OnFailure::GoOn, ReplacementBatch::Commits::Beside, 2);
    for (const std::string& path : paths)
        batch.Add(Writing(path, "new"), Outcome(path));
    batch.Commit();
    const std::string failed = "stage " + std::to_string(static_cast<int>(Stage::Commit));
    EXPECT_EQ(outcomes[paths[0]], failed);
    EXPECT_EQ(outcomes[paths[1]], "ok");
    EXPECT_EQ(outcomes[paths[2]], failed);
}

// A failure that stops a group committed beside stops the group gathered
// meanwhile as well: its files come after the failure, and stay old.
TEST_F(ReplacementBatchTest, stopTheRest_failureInAGroupCommittedBeside_dropsTheGroupAfterIt) {
    const auto paths = Old({"a/1.pch", "a/2.pch", "a/3.pch", "a/4.pch"});
    FakeFileSystem fs;
    fs.fail = [](const FileSystemCall& call, std::size_t) {
        return call.kind == Kind::Rename && call.path.find(".2.pch.") != std::string::npos ? EIO
                                                                                           : 0;
    };
    ReplacementBatch batch(ReplacementBatch::OnFailure::StopTheRest,
                           ReplacementBatch::Commits::Beside, 2);
    for (const std::string& path : paths)
        batch.Add(Writing(path, "new"), Outcome(path));
    batch.Commit();
    EXPECT_EQ(outcomes[paths[0]], "ok");
    EXPECT_EQ(outcomes[paths[1]], "stage " + std::to_string(static_cast<int>(Stage::Commit)));
    EXPECT_EQ(outcomes.count(paths[2]) + outcomes.count(paths[3]), 0u);
    EXPECT_EQ(ReadFile(paths[2]), "old a/3.pch");
    EXPECT_EQ(ReadFile(paths[3]), "old a/4.pch");
    EXPECT_EQ(HiddenFileCount(dir.File("a")), 0);
}

// A batch let go while a group is committed beside waits for that commit:
// none of its files is left half done.
TEST_F(ReplacementBatchTest, batchEndedDuringACommitBeside_waitsForIt) {
    const auto paths = Old({"a/1.pch", "a/2.pch", "a/3.pch"});
    {
        ReplacementBatch batch(ReplacementBatch::OnFailure::GoOn, ReplacementBatch::Commits::Beside,
                               2);
        for (const std::string& path : paths)
            batch.Add(Writing(path, "new"), Outcome(path));
    }
    EXPECT_EQ(ReadFile(paths[0]), "new");
    EXPECT_EQ(ReadFile(paths[1]), "new");
    EXPECT_EQ(ReadFile(paths[2]), "old a/3.pch") << "never committed";
    EXPECT_EQ(HiddenFileCount(dir.File("a")), 0);
}

TEST_F(ReplacementBatchTest, fileToRewriteInPlace_isDoneAtOnce) {
    const auto paths = Old({"a/1.pch"});
    ASSERT_EQ(::link(paths[0].c_str(), dir.File("b/same.pch").c_str()), 0);
    ReplacementBatch batch;
    batch.Add(Writing(paths[0], "new"), Outcome(paths[0]));
    EXPECT_EQ(outcomes[paths[0]], "ok");
    EXPECT_EQ(batch.Waiting(), 0u);
    EXPECT_EQ(ReadFile(dir.File("b/same.pch")), "new");
}

} // namespace
} // namespace kestrum
