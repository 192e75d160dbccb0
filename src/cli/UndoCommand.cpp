/*
 * Lists the recorded runs and undoes one of them, with tab-separated lines on one stream and
 * errors on the other. ListUndoRuns formats what ListRuns returns. UndoConversionRun settles on a
 * run, gives UndoRun one callback that reports each step and one that says whether to stop, and
 * turns the counts into the summary and the exit status.
 */
#include "cli/UndoCommand.h"

#include "cli/CommandLine.h"
#include "cli/ReportText.h"
#include "platform/UndoRuns.h"
#include "support/Error.h"

#include <ctime>

namespace kestrum {

namespace {

constexpr const char* kProgramName = "kestrum-convert";

// The time is given in the machine's time zone. With a four-digit year the text has 19 characters,
// well within the buffer.
std::string LocalTime(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Undone is tested first, so a run that was cut short and later undone reads "undone".
std::string StateOf(const RunSummary& run) {
    if (run.undone)
        return "undone";
    return run.ended ? "undoable" : "cut short";
}

// Only 1 takes the singular; 0 gives "0 files".
std::string Files(int count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

// Failed yields an empty text, as UndoConversionRun reports that outcome itself and does not ask
// for a word. Without a default branch, a compiler can warn when an outcome is added and not
// handled here.
std::string ReportWord(UndoStep::Outcome outcome) {
    switch (outcome) {
    case UndoStep::Outcome::Restored:
        return "put back";
    case UndoStep::Outcome::ChangedSince:
        return "left as it is (changed since it was converted)";
    case UndoStep::Outcome::NotReplaced:
        return "left as it is (not converted by that run)";
    case UndoStep::Outcome::Failed:
        break;
    }
    return {};
}

// The reason alone, out of "Cannot put back PATH: REASON".
std::string FailureReason(const UndoStep& step) {
    const std::string lead = "Cannot put back " + step.path + ": ";
    // ErrorLine names the path itself, so keeping the lead would name it twice. A sentence that
    // begins otherwise is passed on whole.
    return step.sentence.starts_with(lead) ? step.sentence.substr(lead.size()) : step.sentence;
}

void SayError(std::FILE* err, const std::string& message) {
    std::fprintf(err, "%s: %s\n", kProgramName, message.c_str());
    std::fflush(err);
}

} // namespace

int ListUndoRuns(std::FILE* out, std::FILE* err) {
    ReportOutput output(kProgramName, out, err);
    for (const RunSummary& run : ListRuns()) {
        output.WriteLine(run.id + "\t" + LocalTime(run.began) + "\t" + Files(run.files) + "\t" +
                         StateOf(run) + "\t" + QuotedPath(run.what));
    }
    return output.Finish() ? kStatusAllDone : kStatusSomeFailed;
}

int UndoConversionRun(const std::string& id, bool quiet, std::FILE* out, std::FILE* err) {
    // Settled before anything else, so that the summary names the run really undone even when no
    // id was given.
    const std::string run = id.empty() ? NewestRun() : id;
    if (run.empty()) {
        SayError(err, "There is no run to undo.");
        return kStatusSomeFailed;
    }
    ReportOutput output(kProgramName, out, err);
    UndoCounts counts;
    try {
        // The first callback runs for a step and sends failures to err, all other outcomes to the
        // report. The second asks for a stop once the output has failed or a signal came.
        counts = UndoRun(
            run,
            [&](const UndoStep& step) {
                if (step.outcome == UndoStep::Outcome::Failed) {
                    const std::string line =
                        ErrorLine(kProgramName, step.path, FailureReason(step));
                    std::fprintf(err, "%s\n", line.c_str());
                    std::fflush(err);
                } else {
                    output.WriteLine(ReportWord(step.outcome) + "\t" + QuotedPath(step.path));
                }
            },
            [&] { return output.Failed() || SignalWatch::Requested(); });
    } catch (const Error& error) {
        // An Error ends the command here, without a summary.
        SayError(err, error.what());
        return kStatusSomeFailed;
    }
    // Lost output counts as one more failure, so that the summary and the exit status agree: two
    // failed files and a failed Finish give "3 failed" and a failure status.
    int failed = counts.failed;
    if (!output.Finish())
        ++failed;
    if (!quiet) {
        std::fprintf(err, "Run %s: %d put back, %d left as they are, %d failed\n", run.c_str(),
                     counts.restored, counts.leftAlone, failed);
        std::fflush(err);
    }
    return RunStatus(failed != 0);
}

} // namespace kestrum
