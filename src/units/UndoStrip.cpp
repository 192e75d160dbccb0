/*
 * Carries an undo or a start-up recovery from the window's thread to a worker and back to the
 * strip. Offer remembers a run's id and enables the button and Ctrl+Z; Undo consumes that id and
 * starts task_, whose end comes back through Ended. Recovery uses the same task_, so the two never
 * overlap, while pruning has its own task and can go on beside either. The helpers at the top turn
 * the collected sentences into one line and a longer hint.
 */
#include "units/UndoStrip.h"

#include "platform/FileReplace.h"
#include "platform/InterruptedRewrites.h"
#include "widgets/ProgressStrip.h"
#include "widgets/QtText.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QWidget>
#include <dirent.h>
#include <string_view>

namespace kestrum {

namespace {

constexpr std::size_t kMostSentencesInHint = 40;

std::string Plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The sentences in the strip's hint, as many as a hint can show.
QString HintOf(const std::vector<std::string>& told) {
    std::string hint;
    for (std::size_t at = 0; at < told.size() && at < kMostSentencesInHint; ++at)
        hint += (at == 0 ? "" : "\n") + told[at];
    // With 43 sentences the hint shows 40 and then "3 more"; both word forms are the same because
    // "more" has no plural.
    if (told.size() > kMostSentencesInHint)
        hint += "\n" + Plural(static_cast<int>(told.size() - kMostSentencesInHint), "more", "more");
    return ToQt(hint);
}

// Whether a rewrite in place left anything in the recovery folder.
bool AnyRecoveryNotes() {
    // A folder that cannot be opened, such as one not there yet, counts as holding no notes.
    DIR* dir = ::opendir(RecoveryFolder().c_str());
    if (dir == nullptr)
        return false;
    bool any = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

// With nothing told the line stays empty, which Ended takes as a sign to leave the strip's text
// alone.
UndoReport RecoveryReport(std::vector<std::string> told) {
    UndoReport report;
    if (told.empty())
        return report;
    report.line = told.front();
    if (told.size() > 1)
        report.line += " (and " + std::to_string(told.size() - 1) + " more)";
    report.told = std::move(told);
    return report;
}

} // namespace

// Zero counts of files left alone or failed are not mentioned: 3 restored, 0 left alone and 2
// failed with sentences A and B give "Undone: 3 put back, 2 failed. A (and 1 more)".
UndoReport UndoReportOf(const UndoCounts& counts, std::vector<std::string> told) {
    UndoReport report;
    report.line = "Undone: " + std::to_string(counts.restored) + " put back";
    if (counts.leftAlone > 0)
        report.line += ", " + Plural(counts.leftAlone, "left as it is", "left as they are");
    if (counts.failed > 0)
        report.line += ", " + std::to_string(counts.failed) + " failed";
    if (!told.empty()) {
        report.line += ". " + told.front();
        if (told.size() > 1)
            report.line += " (and " + std::to_string(told.size() - 1) + " more)";
    }
    report.told = std::move(told);
    return report;
}

UndoStrip::UndoStrip(ProgressStrip& strip, QWidget& window) : QObject(&window), strip_(strip) {
    shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &window);
    shortcut_->setContext(Qt::WindowShortcut);
    shortcut_->setEnabled(false);
    QObject::connect(shortcut_, &QShortcut::activated, this,
                     [this] { GuardEvent([this] { Undo(); }); });
    task_.onDone = [this](UndoReport report) { Ended(report); };
    // The task is no longer running when onDone is called, so Prune starts the waiting run at once
    // instead of queueing it again.
    prune_.onDone = [this](std::monostate) {
        if (!pruneNext_.empty())
            Prune(std::exchange(pruneNext_, std::string()));
    };
    task_.onFailed = [this](std::exception_ptr error) {
        std::string message = "Unexpected error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        Ended({message, {message}});
    };
}

UndoStrip::~UndoStrip() = default;

void UndoStrip::Offer(const std::string& id, const std::string& line) {
    if (id.empty())
        return;
    // Comes before the check of the strip, so the limits are applied even when a running strip
    // means no offer is made.
    Prune(id);
    if (strip_.Running())
        return;
    if (!line.empty())
        strip_.Finish(line);
    offered_ = id;
    strip_.OfferAction("&Undo", "Put back the patches this run converted (Ctrl+Z)",
                       [this] { Undo(); });
    shortcut_->setEnabled(true);
}

// One prune at a time: a run that ends while one goes is pruned for once it
// has ended.
void UndoStrip::Prune(const std::string& newest) {
    // Only one id waits: a later run replaces it.
    if (prune_.Running()) {
        pruneNext_ = newest;
        return;
    }
    // The limits are copied into the work, so the worker never reads the member while the window's
    // thread may change it.
    prune_.Start([limits = limits, newest](TaskControl<std::monostate>&) {
        PruneRuns(limits, newest);
        return std::monostate{};
    });
}

void UndoStrip::RecoverAtStart() {
    // Nearly always there is nothing to put right: then no conversion waits.
    if (!AnyRecoveryNotes())
        return;
    task_.Start(
        [](TaskControl<std::monostate>&) { return RecoveryReport(RecoverInterruptedRewrites()); });
}

void UndoStrip::Undo() {
    // Ctrl+Z counts only while the offer shows.
    if (!strip_.ActionOffered() || offered_.empty() || task_.Running())
        return;
    // Taking the id out means a second Ctrl+Z finds nothing offered and cannot undo the same run
    // twice.
    const std::string id = std::exchange(offered_, std::string());
    strip_.WithdrawAction();
    shortcut_->setEnabled(false);
    strip_.Finish("Undoing the run...");
    task_.Start([id](TaskControl<std::monostate>& control) {
        std::vector<std::string> told;
        const UndoCounts counts = UndoRun(
            id,
            [&told](const UndoStep& step) {
                if (step.outcome != UndoStep::Outcome::Restored)
                    told.push_back(step.sentence);
            },
            [&control] { return control.StopRequested(); });
        return UndoReportOf(counts, std::move(told));
    });
    // Called after Start, so Running() is already true when the window renews its commands.
    if (onChanged)
        onChanged();
}

void UndoStrip::Wait() {
    task_.RequestStop(); // an undo stopped part way stays undoable for the rest
    task_.Finish();
    // Must precede Finish, which delivers onDone on the spot: a waiting id would start another
    // prune there.
    pruneNext_.clear(); // dropped after the next run
    prune_.Finish();
}

// The line is shown only when the strip is not busy with another run, but onChanged is called in
// either case, since Running() has just turned false.
void UndoStrip::Ended(const UndoReport& report) {
    if (!report.line.empty() && !strip_.Running()) {
        strip_.Finish(report.line);
        strip_.ResultLine->setToolTip(HintOf(report.told));
    }
    if (onChanged)
        onChanged();
}

} // namespace kestrum
