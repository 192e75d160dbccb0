/*
 * Refreshes the archive index on a worker thread and shows its course and its result in a progress
 * strip. Start hands Refresh to the task with copies of what it needs; states come back through
 * onProgress, and the run ends in either onDone or onFailed, which both finish the strip before
 * they call onEnded. A stop is only a request that the refresh asks about through its control.
 */
#include "units/ArchiveIndexing.h"

#include "support/Error.h"
#include "support/UpdatePacer.h"
#include "widgets/ProgressStrip.h"

#include <exception>

namespace kestrum {

namespace {

// The refresh, on its own thread.
IndexingSummary Refresh(const std::string& indexFile, const std::string& root,
                        TaskControl<IndexingState>& control) {
    IndexingSummary summary;
    // Opened outside the try, so a failure here ends the whole run, while a folder that cannot be
    // added is only noted in the summary.
    ArchiveIndex index(indexFile);
    try {
        if (!root.empty())
            index.AddRoot(root);
    } catch (const Error& error) {
        // The other folders are still refreshed: the search covers them too.
        summary.error = error.what();
    }
    RefreshControl refresh;
    UpdatePacer pacer;
    // States that come too soon after the last report are dropped. The path is copied into the
    // state, because the state is used on another thread.
    refresh.progress = [&](const RefreshProgress& progress) {
        if (pacer.Due(UpdatePacer::Clock::now()))
            control.Report(
                {progress.stage, progress.done, progress.total, std::string(progress.path)});
    };
    refresh.stop = [&control] { return control.StopRequested(); };
    summary.refresh = index.Refresh(refresh);
    summary.notices = index.Notices();
    return summary;
}

std::string Counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string IndexingResultLine(const IndexingSummary& summary) {
    const RefreshSummary& r = summary.refresh;
    // Patches that are gone or unreadable are not in this count. With 1200 unchanged, 12 added, 3
    // changed and 1 removed the line reads "1215 patches indexed: 12 new, 3 changed, 1 gone".
    const std::size_t seen = r.unchanged + r.added + r.changed + r.renamed;
    std::string line = Counted(seen, "patch", "patches") + " indexed";
    std::vector<std::string> parts;
    if (r.added > 0)
        parts.push_back(std::to_string(r.added) + " new");
    if (r.changed > 0)
        parts.push_back(std::to_string(r.changed) + " changed");
    if (r.renamed > 0)
        parts.push_back(std::to_string(r.renamed) + " moved");
    if (r.removed > 0)
        parts.push_back(std::to_string(r.removed) + " gone");
    if (r.unreadable > 0)
        parts.push_back(std::to_string(r.unreadable) + " unreadable");
    for (std::size_t i = 0; i < parts.size(); ++i)
        line += (i == 0 ? ": " : ", ") + parts[i];
    // Wrapped around the counts before the folder errors are added, so that "so far" stands right
    // behind the counts.
    if (r.stopped)
        line = "Stopped: " + line + " so far";
    if (!r.folderErrors.empty())
        line += "; " + Counted(r.folderErrors.size(), "folder", "folders") + " could not be read";
    return summary.error.empty() ? line : summary.error + "; " + line;
}

ArchiveIndexing::ArchiveIndexing(ProgressStrip& strip, std::string indexFile, QObject* parent)
    : QObject(parent), strip_(strip), indexFile_(std::move(indexFile)) {
    task_.onProgress = [this](const IndexingState& state) {
        // Looking through the folders the total is not known yet: the bar
        // only says that it works.
        if (state.stage != shownStage_) {
            // A new stage brings its own total, so the strip is started again, once for each
            // change of stage.
            shownStage_ = state.stage;
            strip_.Start(static_cast<int>(state.total));
        }
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
        // shown.
        const std::string item =
            state.stage == RefreshProgress::Stage::Looking
                ? "Looking through the archive: " + std::to_string(state.done) + " files"
                : state.path.substr(state.path.find_last_of('/') + 1);
        strip_.ShowProgress(static_cast<int>(state.done), item);
    };
    task_.onDone = [this](IndexingSummary summary) {
        strip_.Finish(IndexingResultLine(summary));
        if (onEnded)
            onEnded(summary);
    };
    // An index that cannot be opened (a cache folder that may not be written)
    // is told in the strip: the index is only a cache.
    task_.onFailed = [this](std::exception_ptr error) {
        // Only the error is filled in, so onEnded can tell a failed run by it.
        IndexingSummary summary;
        summary.error = "The archive could not be indexed: " + MessageOf(error);
        strip_.Finish(summary.error);
        if (onEnded)
            onEnded(summary);
    };
    strip_.OnStopRequested = [this] { task_.RequestStop(); };
}

ArchiveIndexing::~ArchiveIndexing() {
    // The strip is held by reference and may outlive this object; its Stop would otherwise call
    // into a destroyed one.
    strip_.OnStopRequested = nullptr;
}

void ArchiveIndexing::Start(const std::string& root) {
    if (task_.Running())
        return;
    // Set back together with the strip, because the last run may have ended in a later stage. The
    // first Looking state then does not start the strip a second time.
    shownStage_ = RefreshProgress::Stage::Looking;
    strip_.Start(0);
    task_.Start([file = indexFile_, root](TaskControl<IndexingState>& control) {
        return Refresh(file, root, control);
    });
}

void ArchiveIndexing::RequestStop() {
    task_.RequestStop();
}

void ArchiveIndexing::StopAndWait() {
    // The request has to come before the wait, which would otherwise last for the whole refresh.
    task_.RequestStop();
    task_.Finish();
}

} // namespace kestrum
