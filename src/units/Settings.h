#pragma once
// What the main window keeps between runs: the keys of the [Settings] section
// of the settings file, as a plain value read from and written to the file's
// text: the nine it has always had, then those of the details, then how much
// the undo journal keeps. Which file
// that is, see units/Globals.h.

#include "platform/UndoJournal.h"
#include "support/IniText.h"

#include <optional>
#include <string>

namespace kestrum {

struct Settings {
    std::string patchRoot;  // PatchRoot: the directory last browsed to
    std::string title;      // Title: the window title
    std::string modularExe; // ModularExe: where the editor lives
    // Left, Top, Width, Height: the window's bounds; none where the key is
    // missing or holds no number.
    std::optional<int> left;
    std::optional<int> top;
    std::optional<int> width;
    std::optional<int> height;
    int leftPanel = 0; // LeftPanel: the width of the directory column
    int midPanel = 0;  // MidPanel: the width of the file column
    // DetailsHeight: the height of the details' text over the patch map, as
    // the user left it; none where the key is missing or holds no number (the
    // designed share then).
    std::optional<int> detailsHeight;
    int mapZoom = kFitZoomPercent; // MapZoom: the map's zoom in percent of the fit
    // UndoRuns, UndoMegabytes: the runs kept for undo (platform/JournalSettings.h).
    JournalLimits journalLimits;

    static constexpr int kFitZoomPercent = 100;

    // The settings `ini` holds; a key it lacks keeps its value in `defaults`
    // (a text without blanks at its end, as every read gives it).
    static Settings Read(const IniText& ini, const Settings& defaults);
    // Writes the keys onto `ini` in the order above, every other line kept;
    // bounds and a details height that are none are left as they were.
    void Write(IniText& ini) const;
};

} // namespace kestrum
