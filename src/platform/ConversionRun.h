#pragma once
// A run of conversions over many files: the window's "Convert all" and
// kestrum-convert both go through it, so that they read, convert, write and
// report each file by the same rules. Each file taken is read and converted at
// once, its new content written to a temporary file beside it; the rewrites are
// made durable a group at a time (ReplacementBatch), and every outcome is told
// to the owner in the order the files were taken, a converted file's only once
// its rewrite is durable.
//
// The run works on the thread that drives it (the window's run goes on a
// thread beside the window, the command line's on its main thread); only the
// commit of a full group goes on beside it, while the next files are
// converted, so that the disk's syncs cost the run no time of its own. Every
// outcome is told on the driving thread. The run is asked to stop between two
// files, and the file in hand is always finished.
//
// Every run that writes keeps what it replaces in an undo journal of its own
// (RunJournal.h); a patch whose old content cannot be kept is not rewritten.
// The first time the run converts a file in a folder, it removes the stale
// temporaries a killed run left there (StaleTemporaries.h).

#include "platform/PatchFiles.h"
#include "platform/RegularFile.h"
#include "platform/RunJournal.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace kestrum {

// One file for the run: its path, and whether a link as its last part is
// followed.
struct RunFile {
    std::string path;
    FinalLink link = FinalLink::Follow;
};

// How one file of the run ended.
struct FileOutcome {
    enum class Kind {
        Converted, // rewritten, and durable (or, in a dry run, would be)
        Unchanged, // a patch already 2.10 or 3.x, or one without a version line
        NotAPatch, // its version line is not a patch's: no byte written
        PatchList, // a patch list's name: not opened
        PassedBy,  // not taken by the owner (a link not followed, ...): `message` says why
        Failed,    // `message` says why, as the user is told
    };
    Kind kind = Kind::Unchanged;
    std::string path;
    // Unchanged: the value of the first version line, if any.
    std::optional<std::string> versionValue;
    std::string message;
    // Failed: the system's reason alone ("Permission denied"), or the message
    // where there is no such reason.
    std::string reason;
};

// How many files ended each way.
struct RunCounts {
    long converted = 0;
    long unchanged = 0;
    long notPatches = 0;
    long patchLists = 0;
    long passedBy = 0;
    long failed = 0;
};

class ConversionRun {
public:
    struct Options {
        bool dryRun = false;
        // The first failure ends the run: no further file is taken, and the
        // rewrites waiting after it stay unwritten (the window's rule). Else
        // each file stands on its own (the command line's rule).
        bool endAtFirstFailure = false;
        // Also find, for each file read, the version a reader is shown
        // (ConvertResult::headerVersion), in the same reading.
        bool findHeaderVersion = false;
        // Asked before each file: true ends the run after the file in hand.
        std::function<bool()> stopRequested;
        // Each file's outcome, in the order the files were taken, on the
        // thread that drives the run.
        std::function<void(const FileOutcome&)> settled;
        // What the undo journal calls the run ("kestrum-convert Basses").
        std::string description;
        // Only for measuring what the journal costs: the window and
        // kestrum-convert keep every run for undo.
        bool keepForUndo = true;
        // Told of each temporary a killed run left, once it is removed.
        std::function<void(const std::string& path)> removedTemporary;
    };

    explicit ConversionRun(Options options);
    // Rewrites taken but not finished are dropped: no temporary file is left,
    // and their files keep their old content.
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // True once the run takes no more files: asked to stop, or ended by its
    // first failure.
    bool Over() const;
    // Converts the file: reads it, and writes its new content to a temporary
    // beside it, which waits for its group. Returns what the reading found;
    // none when the file failed at once. Not to be called once Over().
    std::optional<ConvertResult> Take(const RunFile& file);
    // Tells an outcome the owner settled itself (a link it does not follow, a
    // folder it cannot read) in its place among the files.
    void Tell(FileOutcome outcome);
    // Makes every waiting rewrite durable and tells every outcome left.
    void Finish();

    const RunCounts& Counts() const { return counts_; }
    // The first failure in the order of the files, once told.
    const std::optional<FileOutcome>& FirstFailure() const { return firstFailure_; }
    // Once finished: the run's name for undo (UndoRuns.h) when it rewrote a
    // file, else empty. The owner then drops the oldest runs beyond its
    // limits (PruneRuns).
    const std::string& UndoRunId() const { return undoRunId_; }

private:
    struct Slot;

    void Settle(Slot& slot, FileOutcome outcome);
    void TellSettled();
    void Count(const FileOutcome& outcome);
    void SweepFolderOf(const std::string& path);

    Options options_;
    RunJournal journal_;
    PatchConversionBatch batch_;
    // The outcomes not yet told, in the order of the files; a rewrite's slot
    // waits for its group.
    std::deque<std::shared_ptr<Slot>> slots_;
    RunCounts counts_;
    std::optional<FileOutcome> firstFailure_;
    bool failed_ = false;
    std::set<std::string> sweptFolders_;
    std::string undoRunId_;
};

// One patch converted as a run of its own (the window's "Convert patch"): as
// ConvertPatchFile, with its old content kept for undo as any run keeps it,
// and the stale temporaries of its folder removed. `undoRunId` is set to the
// run's name when the patch was rewritten.
ConvertResult ConvertPatchAsRun(const std::string& path, ConvertOptions options,
                                const std::string& description, std::string& undoRunId);

} // namespace kestrum
