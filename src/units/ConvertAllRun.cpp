#include "units/ConvertAllRun.h"

#include "core/PatchConversion.h"
#include "core/PatchVersion.h"
#include "support/Paths.h"
#include "support/UpdatePacer.h"
#include "widgets/ProgressStrip.h"

#include <exception>

namespace kestrum {

namespace {

// What the version box shows once the file at `path` is taken: what a choice
// of it would show, from the conversion's own reading, then the version the
// conversion writes. A patch list, or a file no longer there, shows no version.
std::string VersionShown(const ConvertAllRun::Job& job, const std::string& path,
                         const std::optional<ConvertResult>& result, std::string shown) {
    if (result && result->outcome == ConvertResult::Outcome::Converted)
        return kConvertedVersion;
    if (!job.versionFollowsFiles)
        return shown;
    if (HasPatchListExtension(path))
        return std::string();
    if (result && result->headerVersion)
        return *result->headerVersion;
    // A name the conversion passes by unread.
    return IsRegularFile(path) ? ReadPatchVersion(path) : std::string();
}

// The run, on its own thread.
ConvertAllSummary ConvertAll(const ConvertAllRun::Job& job, TaskControl<ConvertAllState>& control) {
    ConversionRun::Options options;
    options.endAtFirstFailure = true;
    options.findHeaderVersion = job.versionFollowsFiles;
    options.stopRequested = [&control] { return control.StopRequested(); };
    options.description = "Kestrum: Convert all in " + job.directory;
    ConversionRun run(options);
    // Drawing each file's name would take longer than converting it.
    UpdatePacer pacer;
    ConvertAllSummary summary;
    summary.total = static_cast<int>(job.names.size());
    ConvertAllState& state = summary.last;
    state.versionText = job.versionText;
    for (const std::string& name : job.names) {
        if (run.Over())
            break;
        const std::string path = JoinPath(job.directory, name);
        const std::optional<ConvertResult> result = run.Take({path});
        state = {state.done + 1, name, path, VersionShown(job, path, result, state.versionText)};
        if (pacer.Due(UpdatePacer::Clock::now()))
            control.Report(state);
    }
    run.Finish();
    summary.counts = run.Counts();
    summary.failure = run.FirstFailure();
    summary.undoRun = run.UndoRunId();
    if (summary.failure) {
        const std::string& failed = summary.failure->path;
        summary.failedName = LastPart(failed);
    }
    return summary;
}

} // namespace

std::string ResultLine(const ConvertAllSummary& summary) {
    const RunCounts& counts = summary.counts;
    std::string line = std::to_string(counts.converted) + " converted, " +
                       std::to_string(counts.unchanged) + " unchanged";
    if (counts.notPatches > 0)
        line += ", " + std::to_string(counts.notPatches) +
                (counts.notPatches == 1 ? " not a patch" : " not patches");
    if (counts.patchLists > 0)
        line += ", " + std::to_string(counts.patchLists) + " skipped";
    if (summary.failure)
        return "Ended by an error at " + summary.failedName + ": " + line;
    if (summary.last.done < summary.total)
        return "Stopped after " + std::to_string(summary.last.done) + " of " +
               std::to_string(summary.total) + ": " + line;
    return line;
}

ConvertAllRun::ConvertAllRun(ProgressStrip& strip, QObject* parent)
    : QObject(parent), strip_(strip) {
    task_.onProgress = [this](const ConvertAllState& state) {
        shown_ = state;
        if (onState)
            onState(state);
    };
    task_.onDone = [this](ConvertAllSummary summary) {
        if (onEnded)
            onEnded(summary);
    };
    // A failure outside any one file (no memory left, ...) ends the run like
    // the first failure of a file.
    task_.onFailed = [this](std::exception_ptr error) {
        ConvertAllSummary summary;
        summary.last = shown_;
        summary.total = total_;
        summary.failure =
            FileOutcome{FileOutcome::Kind::Failed, shown_.path, {}, MessageOf(error), {}};
        summary.failedName = shown_.nameInHand;
        if (onEnded)
            onEnded(summary);
    };
    strip_.OnStopRequested = [this] { task_.RequestStop(); };
}

ConvertAllRun::~ConvertAllRun() {
    strip_.OnStopRequested = nullptr;
}

void ConvertAllRun::Start(Job job) {
    shown_ = {0, {}, {}, job.versionText};
    total_ = static_cast<int>(job.names.size());
    task_.Start([job = std::move(job)](TaskControl<ConvertAllState>& control) {
        return ConvertAll(job, control);
    });
}

void ConvertAllRun::RequestStop() {
    task_.RequestStop();
}

void ConvertAllRun::StopAndWait() {
    task_.RequestStop();
    task_.Finish();
}

} // namespace kestrum
