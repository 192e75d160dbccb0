/*
 * Turns the arguments of kestrum-convert into options and carries out a conversion, an undo or a
 * listing of the runs. Arguments are parsed and checked first, then the list of names is read if
 * one was given, and RunConvert picks the work. For a conversion, a walk over the paths feeds
 * files and skipped entries to a ConversionRun, which tells each outcome back through a callback
 * that prints it. The walk and the run share a queue of display paths, which pairs an outcome with
 * the name it is reported under, and a stop test that turns true on a signal or once standard
 * output has failed.
 */
#include "cli/ConvertCommand.h"

#include "cli/CommandLine.h"
#include "cli/PatchPaths.h"
#include "cli/ReportText.h"
#include "cli/UndoCommand.h"
#include "platform/ConversionRun.h"
#include "platform/InterruptedRewrites.h"
#include "platform/JournalSettings.h"
#include "platform/UndoRuns.h"
#include "support/IoErrors.h"

#include <algorithm>
#include <deque>

namespace kestrum {

namespace {

// A plain C string, as it also goes to fprintf through %s, which needs the ending NUL.
constexpr const char* kProgramName = "kestrum-convert";

// The report of a run: one line for each file as the run tells its outcome,
// in the order of the walk; the summary at the end.
class ConvertRun {
public:
    // The callbacks made here and in FinderEvents capture `this`, so the object must stay where it
    // was built, neither copied nor moved, until Run has returned. `options` is held by reference
    // and must outlive it.
    ConvertRun(const ConvertCommandOptions& options, std::FILE* out, std::FILE* err)
        : options_(options), out_(out), err_(err), run_(RunOptions()) {}

    int Run() {
        // Blocks for the whole walk; the events hand over files as they are found.
        VisitPatchPaths(options_.paths, {options_.recursive, options_.followLinks}, FinderEvents());
        // Outcomes still waiting may be told during Finish, and each needs Report and an output
        // not yet finished. The undo run's id, the counts and the last flush are therefore read or
        // done after it.
        run_.Finish();
        // An empty id means this run has no undo entry, so the older runs are left as they are.
        if (!run_.UndoRunId().empty())
            PruneRuns(ProgramJournalLimits(), run_.UndoRunId());
        const RunCounts& counts = run_.Counts();
        // A local count, since a failed report is no file of the run but must still show in the
        // summary and the status. With no failed file and a full disk under standard output, the
        // summary says "1 failed" and the status is 1.
        long failed = counts.failed;
        if (!output_.Finish())
            ++failed;
        // --quiet drops this line alone; error lines and the exit status stay the same.
        if (!options_.quiet) {
            // Three kinds of outcome share the "skipped" figure: 2 files that are not patches, 1
            // patch list and 4 entries passed by give "7 skipped".
            std::fprintf(err_, "%ld %s, %ld unchanged, %ld skipped, %ld failed\n", counts.converted,
                         options_.dryRun ? "would be converted" : "converted", counts.unchanged,
                         counts.notPatches + counts.patchLists + counts.passedBy, failed);
        }
        std::fflush(err_);
        // A signal takes precedence over `failed`: a run stopped by SIGINT gives 130 even when a
        // file failed.
        return RunStatus(failed != 0);
    }

private:
    // Called from the constructor's initializer list while `run_` is being built, so it may read
    // only members declared above `run_`. The lambdas are merely stored here.
    ConversionRun::Options RunOptions() {
        ConversionRun::Options options;
        options.dryRun = options_.dryRun;
        // WriteLine's result is not looked at in Report; its failure stays set in `output_`, and
        // this test is where it takes effect.
        options.stopRequested = [this] { return output_.Failed() || SignalWatch::Requested(); };
        options.settled = [this](const FileOutcome& outcome) { Report(outcome); };
        if (!options_.dryRun) {
            options.description = Description();
            // This message is no outcome: it takes nothing from reportedPaths_ and does not count
            // as a failure.
            options.removedTemporary = [this](const std::string& path) {
                const std::string line =
                    ErrorLine(kProgramName, path,
                              "removed, a temporary file left by a run that was cut short");
                std::fprintf(err_, "%s\n", line.c_str());
            };
        }
        return options;
    }

    // How --list-runs shows the run: the program and what it was given.
    std::string Description() const {
        std::string what = kProgramName;
        // Must be tested before the paths: TakePathList has by now filled `paths` from the list,
        // and without this the description would hold every name in it. A run over two named files
        // reads "kestrum-convert a.pch b.pch"; other options are not recorded.
        if (options_.files0From)
            return what + " --files0-from=" + *options_.files0From;
        for (const std::string& path : options_.paths)
            what += " " + path;
        return what;
    }

    // Each event that leads to an outcome queues its display path before it calls Take or Tell.
    // The outcome may be told within that very call, and Report would then find the queue empty or
    // take another file's path.
    PatchFinderEvents FinderEvents() {
        PatchFinderEvents events;
        events.onPatch = [this](const std::string& path, const std::string& file, FinalLink link) {
            // The report names the file as the walk found it.
            reportedPaths_.push_back(path);
            run_.Take({file, link});
        };
        // Skipped entries go through the run instead of being printed here, so that they are
        // counted and keep their place among files whose outcome is still to come.
        events.onSkipped = [this](const std::string& path, const std::string& reason) {
            reportedPaths_.push_back(path);
            run_.Tell({FileOutcome::Kind::PassedBy, path, {}, reason, {}});
        };
        // The folder itself counts as one failed entry. Its reason is given for both texts of the
        // outcome, as Report prints a failure from `reason` and a skip from `message`.
        events.onFolderError = [this](const std::string& folder, int error) {
            reportedPaths_.push_back(folder);
            run_.Tell(
                {FileOutcome::Kind::Failed, folder, {}, SystemReason(error), SystemReason(error)});
        };
        // A report that cannot be written ends the run, as in kestrum-info.
        events.stop = [this] { return output_.Failed() || SignalWatch::Requested(); };
        return events;
    }

    // Prints the outcome's line, flushed at once: a run that is killed has
    // reported every file it finished.
    void Report(const FileOutcome& outcome) {
        // Relies on the run telling exactly one outcome for each Take or Tell, in the same order.
        // A missing or doubled one would shift all later names, and front() on an empty queue is
        // undefined. The name comes from the queue, not from outcome.path, which can be the file
        // behind a link.
        const std::string path = std::move(reportedPaths_.front());
        reportedPaths_.pop_front();
        if (outcome.kind != FileOutcome::Kind::Failed) {
            output_.WriteLine(ReportWord(outcome) + "\t" + QuotedPath(path));
            return;
        }
        // Failures bypass `output_`, so standard output holds only settled, non-failed files and a
        // line on standard error cannot mark the report as failed.
        const std::string line = ErrorLine(kProgramName, path, outcome.reason);
        std::fputs(line.c_str(), err_);
        std::fputc('\n', err_);
        std::fflush(err_);
    }

    std::string ReportWord(const FileOutcome& outcome) const {
        switch (outcome.kind) {
        case FileOutcome::Kind::Converted:
            return options_.dryRun ? "would convert" : "converted";
        // The version is text from the patch, so its control characters are replaced: a tab or
        // line end in it would break the "WORD, tab, path" form of the line. A file without one
        // gives "unchanged (no version line)".
        case FileOutcome::Kind::Unchanged:
            return "unchanged (" +
                   (outcome.versionValue ? WithoutControls(*outcome.versionValue)
                                         : std::string("no version line")) +
                   ")";
        case FileOutcome::Kind::NotAPatch:
            return "skipped (not a patch)";
        case FileOutcome::Kind::PatchList:
            return "skipped";
        case FileOutcome::Kind::PassedBy:
            return "skipped (" + outcome.message + ")";
        // Report handles failures before it asks for a word, so the empty string below is not
        // printed. With no default label, a compiler that checks switches can point out a Kind
        // added later.
        case FileOutcome::Kind::Failed:
            break;
        }
        return {};
    }

    const ConvertCommandOptions& options_;
    std::FILE* out_;
    std::FILE* err_;
    ReportOutput output_{kProgramName, out_, err_};
    ConversionRun run_;
    // The path each outcome still to be told is reported under, in order.
    std::deque<std::string> reportedPaths_;
};

} // namespace

namespace {

// --undo takes one run at most, --list-runs none, and neither goes with the
// options of a conversion.
ParsedConvertArguments CheckUndoArguments(ParsedConvertArguments parsed) {
    // A reference into `parsed`, which is changed below only in its action and error.
    const ConvertCommandOptions& o = parsed.options;
    // ParseCommand refuses a command without paths, so a bare "--undo" arrives here as a usage
    // error. Comparing with the text PathSourceError gives for that case picks out this one error;
    // another, such as paths beside --files0-from, stays and is returned below.
    if (parsed.action == CommandAction::UsageError &&
        parsed.error == PathSourceError(false, false)) {
        parsed.action = CommandAction::Run; // no path is what these take
        // The text must go too, since the last test here takes any text left in `error` for a
        // refusal.
        parsed.error.clear();
    }
    if (parsed.action != CommandAction::Run)
        return parsed;
    const char* option = o.undo ? "--undo" : "--list-runs";
    // The first rule broken gives the message. --quiet is not refused, as an undo uses it. "--undo
    // A B" leaves two operands in `paths` and ends at the last rule.
    if (o.undo && o.listRuns)
        parsed.error = "--undo and --list-runs cannot be combined";
    else if (o.dryRun || o.recursive || o.followLinks || o.files0From)
        parsed.error = std::string(option) + " cannot be combined with the options of a conversion";
    else if (o.listRuns && !o.paths.empty())
        parsed.error = "--list-runs takes no operand";
    else if (o.paths.size() > 1)
        parsed.error = "--undo takes one run at most";
    if (!parsed.error.empty())
        parsed.action = CommandAction::UsageError;
    return parsed;
}

} // namespace

// The report words, summary and statuses quoted here are written out by hand: a change to
// ReportWord, to the summary's format or to the status constants must be repeated in this text.
std::string ConvertUsageText() {
    return "Usage: kestrum-convert [OPTION]... PATH...\n"
           "  or:  kestrum-convert [OPTION]... --files0-from=FILE\n"
           "  or:  kestrum-convert --undo [RUN]\n"
           "  or:  kestrum-convert --list-runs\n"
           "Convert Nord Modular patches (.pch) in place to the 2.10 form, or undo a run.\n"
           "\n"
           "A PATH that is a folder stands for each file in it whose name ends in .pch (in\n"
           "any letter case), taken in order of name. Patches already in the 2.10 or a 3.x\n"
           "form, and names that contain .pchlist, are left alone. So is a file that is not\n"
           "a patch: one whose first version line is not \"Version=Nord Modular patch\"\n"
           "and a number (such as a text or another program's file); no byte of it is\n"
           "written. Only regular files are read: a FIFO, device, socket or folder given\n"
           "as a file fails at once.\n"
           "\n"
           "      --dry-run           report what would be converted, and write nothing\n"
           "      --files0-from=FILE  take the paths from FILE, each ended by a NUL byte\n"
           "                          (as find -print0 writes them); with FILE -, from\n"
           "                          standard input. Every name in FILE is a path, even -\n"
           "      --follow-links      follow every link met in a folder (see Links)\n"
           "      --list-runs         list the runs that can be undone, newest first\n"
           "  -q, --quiet             leave out the summary line on standard error\n"
           "  -r, --recursive         take the patches of subfolders too\n"
           "      --undo [RUN]        put back what the run RUN converted (the newest\n"
           "                          run when RUN is not given)\n"
           "  -h, --help              show this text and exit\n"
           "      --version           show the version and exit\n"
           "\n"
           "A long option may be shortened to any beginning that names it alone (--rec).\n"
           "Standard input (-) cannot be converted in place: name the patch's file.\n"
           "\n"
           "Writing: a converted patch is written to a new file beside it, which is given\n"
           "the patch's mode, owner, group, extended attributes and ACL, synced to disk and\n"
           "renamed over it; then the folder is synced (the files of a run a group at a\n"
           "time, see the manual). Where that would change what the\n"
           "file is (more than one hard link, a folder you may not write to, an owner or\n"
           "attribute you cannot give), the patch is rewritten in place instead, after a\n"
           "copy of its old bytes has been kept in $XDG_STATE_HOME/kestrum/recovery (by\n"
           "default ~/.local/state/kestrum/recovery); the copy is removed once the patch\n"
           "is written, and named in the error if writing fails part way. A patch that\n"
           "another program changed while it was being converted is not written:\n"
           "\"PATH: changed while it was being converted\".\n"
           "\n"
           "Links: a symbolic link given as PATH is followed. A link met in a folder is\n"
           "taken only when it leads to a regular file inside one of the folders given;\n"
           "any other is reported as skipped, with the reason, and a link to a folder is\n"
           "not entered. --follow-links follows them all.\n"
           "\n"
           "Report: one line per file on standard output, written as soon as the file is\n"
           "done: \"converted\" (\"would convert\" with --dry-run), \"unchanged (VERSION)\",\n"
           "\"skipped\" for a patch list, \"skipped (not a patch)\" for a file that is not\n"
           "a patch, or \"skipped (REASON)\", then a tab and the path.\n"
           "REASON is one of \"not a regular file\", \"link leads nowhere\", \"link to a\n"
           "special file\", \"link to a folder\", \"link leads outside the folders named\"\n"
           "and \"link leads back to a folder above it\" (with --follow-links, for a loop).\n"
           "A path that is empty, begins with $', or holds a control character (a byte\n"
           "below 32, DEL, a C1 control, a line or paragraph separator or a\n"
           "bidirectional formatting character) or bytes that are not UTF-8, is printed\n"
           "whole in the shell's $'...' form, as GNU ls prints it: \\a \\b \\t \\n \\v \\f\n"
           "\\r for those characters, any other such byte as \\ooo in octal, \\\\ and \\'\n"
           "for the backslash and the quote. Control characters in a version show as ?.\n"
           "Errors go to standard error as \"kestrum-convert: PATH: REASON\", the reason\n"
           "as the system gave it (\"No such file or directory\", \"Permission denied\"),\n"
           "and the run goes on with the next file. The summary follows on standard\n"
           "error: \"N converted, N unchanged, N skipped, N failed\" (\"N would be\n"
           "converted\" with --dry-run). A report that cannot be written (standard output\n"
           "full or closed) is an error that ends the run.\n"
           "\n"
           "Undo: every run that converts a patch keeps its old content in\n"
           "$XDG_STATE_HOME/kestrum/undo (by default ~/.local/state/kestrum/undo), without\n"
           "a copy where the file system allows (a hard link to the replaced file, else a\n"
           "clone of its blocks). A patch whose old content cannot be kept there is not\n"
           "converted: \"PATH: cannot keep a copy of it in FOLDER: REASON\". The last 10\n"
           "runs are kept, or fewer when their patches take more than 500 MB (the newest\n"
           "run is kept whatever its size); the keys UndoRuns and UndoMegabytes of the\n"
           "window's settings file change that. --list-runs prints \"RUN<TAB>DATE\n"
           "TIME<TAB>N files<TAB>STATE<TAB>WHAT\", STATE being undoable, undone or cut\n"
           "short. --undo puts back each patch still exactly as the run left it, durably\n"
           "and keeping what the file is, and reports \"put back\", \"left as it is\n"
           "(changed since it was converted)\" or \"left as it is (not converted by that\n"
           "run)\", a tab and the path; then \"Run RUN: N put back, N left as they are,\n"
           "N failed\" on standard error. A run is undone once.\n"
           "\n"
           "A rewrite in place that a crash or a kill cut short is put right at the next\n"
           "start (not with --dry-run or --list-runs), and said on standard error. Hidden\n"
           "temporary files \".NAME.kst-XXXXXX\" that a killed run left are removed by\n"
           "the next run that converts a patch in their folder, once they are ten minutes\n"
           "old and only when they belong to you.\n"
           "\n"
           "On SIGINT, SIGTERM, SIGHUP or SIGPIPE the file in hand is finished, no\n"
           "temporary file is left, and the summary is printed.\n"
           "\n"
           "Exit status: 0 when no file failed, 1 when any failed (or the report could\n"
           "not be written), 2 on a usage error, 128 plus the signal's number when a\n"
           "signal ended the run (130 for SIGINT, 143 for SIGTERM).\n";
}

ParsedConvertArguments ParseConvertArguments(const std::vector<std::string>& arguments) {
    using O = ConvertCommandOptions;
    // The type of the member decides whether an option takes a value: files0From does, the bool
    // members do not. --undo is thus a plain flag and its RUN an ordinary operand: "--undo A" sets
    // `undo` and leaves "A" in `paths`.
    ParsedConvertArguments parsed =
        ParseCommand<O>(arguments, {{"dry-run", 0, &O::dryRun},
                                    {"files0-from", 0, &O::files0From},
                                    {"follow-links", 0, &O::followLinks},
                                    {"list-runs", 0, &O::listRuns},
                                    {"quiet", 'q', &O::quiet},
                                    {"recursive", 'r', &O::recursive},
                                    {"undo", 0, &O::undo}});
    // Both flags are still false when the reading ended in help, version or a bad option, so those
    // results pass by unchanged. This comes before the check for "-", because the operand of
    // --undo names a run, not a file.
    if (parsed.options.undo || parsed.options.listRuns)
        return CheckUndoArguments(std::move(parsed));
    const auto& paths = parsed.options.paths;
    // Testing the action first keeps an earlier error from being replaced. Only operands are
    // looked at: "--files0-from=-" is accepted, a "-" inside the list is read later and stays a
    // path, and "./-" names a file called "-".
    if (parsed.action == CommandAction::Run &&
        std::find(paths.begin(), paths.end(), kStandardInput) != paths.end()) {
        parsed.action = CommandAction::UsageError;
        parsed.error = "standard input (-) cannot be converted in place";
    }
    return parsed;
}

int RunConvert(const ConvertCommandOptions& options, std::FILE* out, std::FILE* err) {
    // Listing returns before signals are watched and before any recovery, so it repairs nothing.
    if (options.listRuns)
        return ListUndoRuns(out, err);
    // Must be a named local: the watch has to last through the recovery, the run and the final
    // RunStatus, which asks whether a signal came.
    const SignalWatch stopRequests = WatchStopRequests();
    // A rewrite an earlier run left half done is made whole before anything
    // else is read; a dry run writes nothing, not even that.
    if (!options.dryRun) {
        // These sentences are messages only and leave the exit status alone.
        for (const std::string& sentence : RecoverInterruptedRewrites())
            std::fprintf(err, "%s: %s\n", kProgramName, sentence.c_str());
    }
    // An undo starts after the recovery, so it compares and puts back files that are whole. Only
    // the first operand is used; ParseConvertArguments has refused a second one, and an empty name
    // stands for the newest run.
    if (options.undo)
        return UndoConversionRun(options.paths.empty() ? std::string() : options.paths[0],
                                 options.quiet, out, err);
    return ConvertRun(options, out, err).Run();
}

int ConvertMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    // The options are taken by value because the parsed command is const and TakePathList replaces
    // `paths` in them.
    return RunCommand(kProgramName, ConvertUsageText(), ParseConvertArguments(arguments), out, err,
                      [&](ConvertCommandOptions options) {
                          // A list that cannot be read ends the program with status 1 before
                          // recovery or conversion begins; the reason has already been written to
                          // `err`.
                          if (!TakePathList(kProgramName, options, err))
                              return kStatusSomeFailed;
                          return RunConvert(options, out, err);
                      });
}

} // namespace kestrum
