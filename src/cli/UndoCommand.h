#pragma once
// kestrum-convert --list-runs and --undo [RUN]: the runs kept for undoing
// (platform/UndoRuns.h), listed, and one put back.

#include <cstdio>
#include <string>

namespace kestrum {

// One line a run on `out`, newest first: "RUN<TAB>DATE TIME<TAB>N files<TAB>
// STATE<TAB>WHAT", STATE being "undoable", "undone" or "cut short". Returns
// the exit status.
int ListUndoRuns(std::FILE* out, std::FILE* err);

// Undoes the run `id`, the newest when empty: one line a file on `out`, in the
// order of the run's files ("put back", "left as it is (changed since it was converted)",
// "left as it is (not converted by that run)", a tab and the path), a file
// that cannot be put back on `err`, then the summary unless `quiet`. Returns
// the exit status: 1 when the run cannot be undone or a file failed. The
// caller holds WatchStopRequests(): a signal stops the undo between two files.
int UndoConversionRun(const std::string& id, bool quiet, std::FILE* out, std::FILE* err);

} // namespace kestrum
