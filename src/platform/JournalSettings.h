#pragma once
// How many runs the undo journal keeps, as the settings file holds it, for the
// window and kestrum-convert alike: the keys UndoRuns (runs) and UndoMegabytes
// (the originals' size, in MiB) of the section [Settings], after the keys the
// file has always had.

#include "platform/UndoJournal.h"
#include "support/IniText.h"

namespace kestrum {

// What `ini` holds; a key that is missing or holds no number above 0 keeps
// its value in `defaults`.
JournalLimits ReadJournalLimits(const IniText& ini, const JournalLimits& defaults = {});
void WriteJournalLimits(IniText& ini, const JournalLimits& limits);

// The limits in the settings file the window reads (SettingsFileToRead, for a
// window's executable "Kestrum" beside the running program).
JournalLimits ProgramJournalLimits();

} // namespace kestrum
