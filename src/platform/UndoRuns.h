#pragma once
// The runs kept for undoing (platform/UndoJournal.h): which there are, and
// putting one back. Undo puts back every file that is still exactly as the
// run left it (device, inode, size, time of change and of status change), durably
// and keeping what the file is, as a conversion does; a file changed since is
// left alone and named. A run is undone once: a second undo says so. An undo
// cut short is finished by the next, which tells the files it finds back.
// Where it can, a file gets its own old inode back, by a rename.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrum {

struct JournalLimits;

struct RunSummary {
    std::string id;
    std::int64_t began = 0; // seconds since 1970
    std::string what;
    int files = 0;           // files the run replaced
    std::uint64_t bytes = 0; // of their originals, as kept
    bool ended = false;      // false: the run was cut short, or is still going
    bool undone = false;
};

// The runs kept, newest first.
std::vector<RunSummary> ListRuns();

// The newest run's id, or empty when there is none.
std::string NewestRun();

struct UndoStep {
    enum class Outcome {
        Restored,     // the original is back
        ChangedSince, // the file is not as the run left it: left as it is
        NotReplaced,  // the run was cut short before it replaced the file
        Failed,       // putting it back failed: `sentence` says why
    };
    Outcome outcome;
    std::string path;
    std::string sentence; // what the user is told of the file
};

struct UndoCounts {
    int restored = 0;
    int leftAlone = 0;
    int failed = 0;
};

// Undoes the run `id`, telling `step` of each file in the order of the run's
// files (a file put back once that is durable), and stopping between files
// when `stop` says so (the run stays undoable for the
// files not yet put back). Throws Error when the run cannot be undone:
// "There is no run ID to undo.", "Run ID was undone already.", "Run ID is
// being written or undone by another Kestrum.".
UndoCounts UndoRun(const std::string& id, const std::function<void(const UndoStep&)>& step,
                   const std::function<bool()>& stop = {});

// Drops the oldest runs until at most `limits` are kept, never `newest` nor a
// run after it, and never a run another program is writing or undoing. Called once a run has
// ended, beside the window: a dropped run's thousands of files take a while
// to remove. Never throws: what cannot be dropped now is dropped next time.
void PruneRuns(const JournalLimits& limits, const std::string& newest) noexcept;

} // namespace kestrum
