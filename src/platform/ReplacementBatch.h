#pragma once
// Many replacements of files made durable together (see FileReplace.h for what
// one replacement keeps): the cost of durability is paid once for a group of
// files instead of once for each.

#include "platform/FileReplace.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace kestrum {

// An existing file put in the place of another by renaming it there (an
// original that an undo puts back): `from` must be on the file system of `to`.
// `to` must still be `expected`, and its status changed at `changed`, just
// before the rename; else the move fails at the stage Changed. The file
// replaced takes the name `from` where the file system can swap two names,
// and is removed elsewhere.
struct MoveRequest {
    std::string from;
    std::string to;
    FileIdentity expected;
    timespec changed{};
};

// Many replacements made durable together: each new file is written at once
// and its writeout started; a group of them is then made durable in one step
// (the writeout waited for, one sync that flushes the disk where the file
// system orders its metadata, else a sync of each file), renamed, and each
// folder synced once after its last rename. A file that must be rewritten in
// place is done at once, on its own.
class ReplacementBatch {
public:
    // Called once a replacement is done: with null when it went through.
    using Done = std::function<void(const FileReplaceFailure* failure)>;
    enum class OnFailure {
        GoOn,        // each file stands on its own
        StopTheRest, // a commit stops at the first failure: the files after it stay old
    };
    enum class Commits {
        InTurn, // a full group is committed before Add returns
        // A full group is committed on a thread of its own while the owner
        // prepares the next one: the disk's syncs take no time from the
        // owner's work. One group at most is committed so at a time; its
        // files' Done run on the owner's thread, at the next full group or
        // Commit. Where its commit stops at a failure (StopTheRest), the
        // group gathered meanwhile is dropped.
        Beside,
    };

    // Groups hold up to `groupSize` files, fewer where writing out and
    // renaming that many would take the disk long (the syncs of a commit take
    // the same time for any number of files).
    explicit ReplacementBatch(OnFailure policy = OnFailure::GoOn, Commits commits = Commits::InTurn,
                              std::size_t groupSize = 128);
    // Waits for a group being committed; removes the temporary files of
    // replacements not committed. Their Done is not called.
    ~ReplacementBatch();
    ReplacementBatch(const ReplacementBatch&) = delete;
    ReplacementBatch& operator=(const ReplacementBatch&) = delete;

    // Prepares the replacement, committing the group when it is full. `done`
    // runs now when the file failed or was rewritten in place, else at the
    // commit. What `request.write` throws leaves Add, and `done` is not called.
    void Add(const ReplaceRequest& request, Done done);
    // Prepares the move, committing the group when it is full: in the group,
    // the moved file's data, durable already, are only waited for where a
    // write of them is still under way; it is renamed in its turn, and the
    // folder it leaves is synced as well as the one it enters. `done` runs at the commit, or now
    // when it failed. A failed move leaves both files where they were.
    void AddMove(const MoveRequest& request, Done done);
    // Makes every waiting replacement durable, in the order they were added,
    // after the group being committed, if any.
    void Commit();
    std::size_t Waiting() const;
    // True when a waiting replacement is for that file (under whatever name):
    // a second rewrite of it must wait until the first is committed.
    bool Awaits(const FileIdentity& file) const;

private:
    struct Group;
    struct InFlight;
    void CommitFullGroup();
    void FinishCommitInFlight();

    std::unique_ptr<Group> group_;
    std::unique_ptr<InFlight> inFlight_;
};

} // namespace kestrum
