#pragma once
// The way back from a conversion. Every run that rewrites patches, in the
// window or on the command line, keeps the original bytes of each file it
// replaces in a folder of its own under $XDG_STATE_HOME/kestrum/undo, so that
// the run can be undone later (platform/UndoRuns.h).
//
// The original is kept without copying where the file system allows: the
// rename that replaces a file leaves its old inode unlinked, so a hard link to
// it is made first; else a clone of its blocks (FICLONE); else a copy. A file
// rewritten in place keeps no inode of its own old bytes, so it is cloned or
// copied. Either way the original, and the record that names it, are on disk
// before the rename or the rewrite that replaces the file (MakeDurable).
//
// A run's record is the text file "journal" in its folder, one record a line
// (support/RecordFields.h):
//   Kestrum undo journal 1
//   run  TIME WHAT        when it began (seconds since 1970) and what it was
//   kept N PATH           the original of PATH is the file N beside the journal
//   linked N DEV INO      N is PATH's own old inode, kept by a hard link: an
//                         undo may rename it back
//   left N DEV INO SIZE MTIME_S MTIME_NS CTIME_S CTIME_NS
//                         what the replacement left there
//   dropped N             PATH was not replaced after all; N is gone
//   bytes N               what the run's folder takes, at its end (so that
//                         bounding the runs need not look at every file)
//   undone N              N was put back; the file N is then gone, or holds
//                         what the run left, where an undo swapped the two
//   ended                 the run ended (a run without it was cut short)
//   undone                the run was undone
// The lock on the journal is held while a run is written or undone, so that
// no other program prunes or undoes it meanwhile.

#include "platform/FileDescriptor.h"
#include "platform/FileReplace.h"
#include "platform/RegularFile.h"
#include "support/Error.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrum {

// How many runs are kept, and how many bytes of originals at most. The
// oldest go first; the newest run stays, whatever its size, until the next.
struct JournalLimits {
    int runs = 10;
    std::uint64_t bytes = 500ull * 1024 * 1024;
};

// Where the runs are kept: $XDG_STATE_HOME/kestrum/undo.
std::string UndoFolder();

// Why the originals cannot be kept: "Cannot keep the originals for undo in
// FOLDER: REASON".
class JournalRefused : public Error {
public:
    JournalRefused(std::string folder, int error);
    const std::string& Folder() const { return folder_; }
    int Code() const { return code_; } // errno

private:
    std::string folder_;
    int code_;
};

// One run being written. A conversion that could not be undone is not started,
// nor goes on: Begin and End throw JournalRefused when the originals cannot be
// kept; Keep and MakeDurable throw FileReplaceFailure (stage Recovery, naming
// the run's folder), which fails the files they were for and leaves them as
// they were. Its calls may come from two threads at once (a batch committing
// beside the run that keeps the next files).
class UndoJournal : public ReplacementKeeper {
public:
    // Starts a run, described by `what` ("kestrum-convert ~/NordModular/Basses").
    static std::unique_ptr<UndoJournal> Begin(const std::string& what);
    ~UndoJournal();
    UndoJournal(const UndoJournal&) = delete;
    UndoJournal& operator=(const UndoJournal&) = delete;

    // A file renamed over keeps its old inode by a link; one rewritten in
    // place has its bytes cloned or copied.
    int Keep(const std::string& path, const FileIdentity& original, How how) override;
    // The originals kept since the last call, and their records, are on disk.
    void MakeDurable() override;
    // Its copies not yet on disk, then its record.
    std::vector<int> FilesToWriteOut() const override;
    void DurableWithTheGroup(const std::vector<int>& files) override;
    // Records what the replacement left.
    // Never throws: the file is replaced by now, whatever the record.
    void Left(int entry, const std::string& path) noexcept override;
    void Dropped(int entry) override;
    // The run's records are on disk. A run that replaced no file leaves
    // nothing behind. The runs beyond the limits are for the owner to drop
    // (PruneRuns): that may take long, and need not hold up the run's end.
    void End();

    // The run's name, as --undo takes it.
    const std::string& Id() const { return id_; }
    // True once a file was replaced and its original kept.
    bool KeptAny() const { return live_ > 0; }
    // Files replaced whose record could not be written: an undo leaves them converted.
    int Unrecorded() const { return unrecorded_; }

private:
    UndoJournal(std::string id, std::string folder, FileDescriptor journal);
    void Append(const std::vector<std::string>& fields);
    int KeepOrRefuse(const std::string& path, const FileIdentity& original, How how);
    void MakeDurableOrRefuse();
    void KeepByCopy(const std::string& path, const FileIdentity& original, const std::string& kept);

    std::string id_;
    std::string folder_;
    mutable std::mutex mutex_; // over all below
    FileDescriptor journal_;
    int entries_ = 0;
    std::vector<off_t> keptSizes_;         // by entry, from 1; 0 once dropped
    int live_ = 0;                         // entries not dropped
    std::vector<FileDescriptor> unsynced_; // copies whose data is not on disk yet
    bool ended_ = false;
    int unrecorded_ = 0;
};

} // namespace kestrum
