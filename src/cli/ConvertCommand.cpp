#include "cli/ConvertCommand.h"

#include "cli/CommandLine.h"
#include "cli/PatchPaths.h"
#include "cli/ReportText.h"
#include "cli/StopRequests.h"
#include "platform/ConversionRun.h"
#include "support/IoErrors.h"

#include <deque>

namespace kestrum {

namespace {

constexpr const char* kProgramName = "kestrum-convert";

// The report of a run: one line for each file as the run tells its outcome,
// in the order of the walk; the summary at the end.
class ConvertRun {
public:
    ConvertRun(const ConvertCommandOptions& options, std::FILE* out, std::FILE* err)
        : options_(options), out_(out), err_(err), run_(RunOptions()) {}

    int Run() {
        VisitPatchPaths(options_.paths, {options_.recursive, options_.followLinks}, FinderEvents());
        run_.Finish();
        const RunCounts& counts = run_.Counts();
        long failed = counts.failed;
        if (!FlushOutput(kProgramName, out_, err_))
            ++failed;
        if (!options_.quiet) {
            std::fprintf(err_, "%ld converted, %ld unchanged, %ld skipped, %ld failed\n",
                         counts.converted, counts.unchanged,
                         counts.notPatches + counts.patchLists + counts.passedBy, failed);
        }
        std::fflush(err_);
        return RunStatus(failed != 0);
    }

private:
    ConversionRun::Options RunOptions() {
        ConversionRun::Options options;
        options.dryRun = options_.dryRun;
        options.stopRequested = &StopRequests::Requested;
        options.settled = [this](const FileOutcome& outcome) { Report(outcome); };
        return options;
    }

    PatchFinderEvents FinderEvents() {
        PatchFinderEvents events;
        events.onPatch = [this](const std::string& path, const std::string& file, FinalLink link) {
            // The report names the file as the walk found it.
            reportedPaths_.push_back(path);
            run_.Take({file, link});
        };
        events.onSkipped = [this](const std::string& path, const std::string& reason) {
            reportedPaths_.push_back(path);
            run_.Tell({FileOutcome::Kind::PassedBy, path, {}, reason});
        };
        events.onFolderError = [this](const std::string& folder, int error) {
            reportedPaths_.push_back(folder);
            run_.Tell({FileOutcome::Kind::Failed,
                       folder,
                       {},
                       IoErrorMessage(IoOperation::EnterDirectory, error)});
        };
        events.stop = &StopRequests::Requested;
        return events;
    }

    // Prints the outcome's line, flushed at once: a run that is killed has
    // reported every file it finished.
    void Report(const FileOutcome& outcome) {
        const std::string path = std::move(reportedPaths_.front());
        reportedPaths_.pop_front();
        std::FILE* stream = outcome.kind == FileOutcome::Kind::Failed ? err_ : out_;
        const std::string line = outcome.kind == FileOutcome::Kind::Failed
                                     ? ErrorLine(kProgramName, path, outcome.message)
                                     : ReportWord(outcome) + "\t" + QuotedPath(path);
        std::fputs(line.c_str(), stream);
        std::fputc('\n', stream);
        std::fflush(stream);
    }

    static std::string ReportWord(const FileOutcome& outcome) {
        switch (outcome.kind) {
        case FileOutcome::Kind::Converted:
            return "converted";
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
        case FileOutcome::Kind::Failed:
            break;
        }
        return {};
    }

    const ConvertCommandOptions& options_;
    std::FILE* out_;
    std::FILE* err_;
    ConversionRun run_;
    // The path each outcome still to be told is reported under, in order.
    std::deque<std::string> reportedPaths_;
};

} // namespace

std::string ConvertUsageText() {
    return "Usage: kestrum-convert [--dry-run] [--recursive] [--follow-links] [--quiet] PATH...\n"
           "Convert Nord Modular patches (.pch) in place to the 2.10 form.\n"
           "\n"
           "A PATH that is a folder stands for each file in it whose name ends in .pch (in\n"
           "any letter case), taken in order of name. Patches already in the 2.10 or a 3.x\n"
           "form, and names that contain .pchlist, are left alone. So is a file that is not\n"
           "a patch: one whose first version line is not \"Version=Nord Modular patch\"\n"
           "and a number (such as a text or another program's file); no byte of it is\n"
           "written. Only regular files are read: a FIFO, device, socket or folder given\n"
           "as a file fails at once.\n"
           "\n"
           "  --dry-run       report what would be converted, and write nothing\n"
           "  -r, --recursive take the patches of subfolders too\n"
           "  --follow-links  follow every symbolic link met in a folder (see Links)\n"
           "  --quiet         leave out the summary line on standard error\n"
           "  -h, --help      show this text and exit\n"
           "  --version       show the version and exit\n"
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
           "\"PATH changed while it was being converted\".\n"
           "\n"
           "Links: a symbolic link given as PATH is followed. A link met in a folder is\n"
           "taken only when it leads to a regular file inside one of the folders given;\n"
           "any other is reported as skipped, with the reason, and a link to a folder is\n"
           "not entered. --follow-links follows them all.\n"
           "\n"
           "Report: one line per file on standard output, written as soon as the file is\n"
           "done: \"converted\", \"unchanged (VERSION)\", \"skipped\" for a patch list,\n"
           "\"skipped (not a patch)\" for a file that is not a patch, or\n"
           "\"skipped (REASON)\", then a tab and the path. REASON is one of \"not a regular\n"
           "file\", \"link leads nowhere\", \"link to a special file\", \"link to a folder\",\n"
           "\"link leads outside the folders named\" and \"link leads back to a folder above\n"
           "it\" (with --follow-links, for a loop). A path that holds a control\n"
           "character (a byte below 32, DEL, or a C1 control), or begins with $', is\n"
           "printed whole in the shell's $'...' form, as GNU ls prints it: \\a \\b \\t \\n \\v\n"
           "\\f \\r for those characters, any other control byte as \\ooo in octal, \\\\ and \\'\n"
           "for the backslash and the quote. Control characters in a version show as ?.\n"
           "Errors go to standard error as \"kestrum-convert: PATH: MESSAGE\", and the run\n"
           "goes on with the next file.\n"
           "\n"
           "On SIGINT, SIGTERM, SIGHUP or SIGPIPE the file in hand is finished, no\n"
           "temporary file is left, and the summary is printed.\n"
           "\n"
           "Exit status: 0 when no file failed, 1 when any failed, 2 on a usage error,\n"
           "128 plus the signal's number when a signal ended the run (130 for SIGINT,\n"
           "143 for SIGTERM).\n";
}

ParsedConvertArguments ParseConvertArguments(const std::vector<std::string>& arguments) {
    using O = ConvertCommandOptions;
    return ParseCommand<O>(arguments, {{"--dry-run", "", &O::dryRun},
                                       {"--recursive", "-r", &O::recursive},
                                       {"--follow-links", "", &O::followLinks},
                                       {"--quiet", "", &O::quiet}});
}

int RunConvert(const ConvertCommandOptions& options, std::FILE* out, std::FILE* err) {
    const StopRequests stopRequests;
    return ConvertRun(options, out, err).Run();
}

int ConvertMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    return RunCommand(
        kProgramName, ConvertUsageText(), ParseConvertArguments(arguments), out, err,
        [&](const ConvertCommandOptions& options) { return RunConvert(options, out, err); });
}

} // namespace kestrum
