#pragma once
// The way back from the window's conversions. Once "Convert all" or a single
// conversion has rewritten a patch, the strip under the commands offers Undo
// (its button, and Ctrl+Z while it shows); the undo runs beside the window
// (AsyncTask) and what it did is told in the strip: how many files were put
// back, and each file left as it is with why. The oldest runs beyond the
// limits are dropped beside the window once a new one has ended. At the
// window's start the rewrites in place that a crash cut short are put right,
// also beside the window, and told there once.

#include "platform/UndoJournal.h"
#include "platform/UndoRuns.h"
#include "widgets/AsyncTask.h"

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QShortcut;
class QWidget;

namespace kestrum {

class ProgressStrip;

// What an undo or a recovery ended with, as the strip tells it.
struct UndoReport {
    std::string line;              // the strip's one line
    std::vector<std::string> told; // every sentence, for its hint
};

class UndoStrip : public QObject {
public:
    // Ctrl+Z belongs to `window`.
    UndoStrip(ProgressStrip& strip, QWidget& window);
    ~UndoStrip() override;

    // How many runs the journal keeps (the settings' UndoRuns, UndoMegabytes).
    JournalLimits limits;

    // A conversion that rewrote patches ended as run `id`: its result line
    // (`line`, else the one the strip shows) stays, Undo is offered beside
    // it, and the runs beyond the limits are dropped. Nothing when `id` is
    // empty.
    void Offer(const std::string& id, const std::string& line = {});
    // Puts right what a crash left half rewritten, and tells it.
    void RecoverAtStart();
    // Undoes the run offered.
    void Undo();
    // An undo or a recovery is going on: no conversion may start meanwhile.
    bool Running() const { return task_.Running(); }
    // Lets the work in hand end, for a window that closes.
    void Wait();

    // On the window's thread, once files may have changed or the running state
    // changed: the window renews its marks and its commands.
    std::function<void()> onChanged;

private:
    void Ended(const UndoReport& report);
    // Drops the runs beyond the limits beside the window, never `newest`.
    void Prune(const std::string& newest);

    ProgressStrip& strip_;
    QShortcut* shortcut_ = nullptr;
    std::string offered_;
    AsyncTask<UndoReport> task_;
    AsyncTask<std::monostate> prune_;
    std::string pruneNext_; // a run that ended while a prune went
};

// The strip's line for an undo's outcome: "Undone: 411 put back, 1 left as it
// is: PATH changed since it was converted: left as it is.", the first such
// sentence only, with how many more there are.
UndoReport UndoReportOf(const UndoCounts& counts, std::vector<std::string> told);

} // namespace kestrum
