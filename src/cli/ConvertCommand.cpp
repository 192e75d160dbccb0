#include "cli/ConvertCommand.h"

#include "cli/CommandLine.h"
#include "cli/PatchPaths.h"
#include "cli/ReportText.h"
#include "cli/StopRequests.h"
#include "platform/InterruptedRewrites.h"
#include "platform/PatchFiles.h"
#include "support/IoErrors.h"

#include <deque>
#include <exception>
#include <memory>

namespace kestrum {

namespace {

constexpr const char* kProgramName = "kestrum-convert";

// Report lines wait while an earlier file's rewrite waits for its group to be
// made durable; past this many the group is committed early, so that memory
// stays flat over any batch.
constexpr std::size_t kMostWaitingLines = 1024;

// ---------------------------------------------------------------- report

struct Tally {
    long converted = 0;
    long unchanged = 0;
    long skipped = 0;
    long failed = 0;
};

// One line of the report; a converted file's line is known only once its
// rewrite is durable.
struct ReportLine {
    std::FILE* stream = nullptr;
    std::string text;
    bool ready = false;
};

class ConvertRun {
public:
    ConvertRun(const ConvertCommandOptions& options, std::FILE* out, std::FILE* err)
        : options_(options), out_(out), err_(err) {}

    int Run() {
        VisitPatchPaths(options_.paths, {options_.recursive, options_.followLinks}, FinderEvents());
        batch_.Commit();
        PrintReadyLines();
        if (!FlushOutput(kProgramName, out_, err_))
            ++tally_.failed;
        if (!options_.quiet) {
            std::fprintf(err_, "%ld converted, %ld unchanged, %ld skipped, %ld failed\n",
                         tally_.converted, tally_.unchanged, tally_.skipped, tally_.failed);
        }
        std::fflush(err_);
        return RunStatus(tally_.failed != 0);
    }

private:
    PatchFinderEvents FinderEvents() {
        PatchFinderEvents events;
        events.onPatch = [this](const std::string& path, const std::string& file, FinalLink link) {
            ConvertFile(path, file, link);
        };
        events.onSkipped = [this](const std::string& path, const std::string& reason) {
            ++tally_.skipped;
            Report(out_, "skipped (" + reason + ")\t" + QuotedPath(path));
        };
        events.onFolderError = [this](const std::string& folder, int error) {
            ++tally_.failed;
            Report(err_, ErrorLine(kProgramName, folder,
                                   IoErrorMessage(IoOperation::EnterDirectory, error)));
        };
        events.stop = &StopRequests::Requested;
        return events;
    }

    void ConvertFile(const std::string& path, const std::string& file, FinalLink link) {
        auto line = std::make_shared<ReportLine>();
        try {
            ConvertOptions convert;
            convert.dryRun = options_.dryRun;
            convert.link = link;
            const ConvertResult result =
                batch_.Convert(file, convert, [this, line, path](const std::string* failure) {
                    if (failure == nullptr)
                        Settle(*line, out_, "converted\t" + QuotedPath(path), tally_.converted);
                    else
                        Settle(*line, err_, ErrorLine(kProgramName, path, *failure), tally_.failed);
                });
            Describe(result, path, *line);
        } catch (const std::exception& error) {
            Settle(*line, err_, ErrorLine(kProgramName, path, error.what()), tally_.failed);
        }
        lines_.push_back(std::move(line));
        if (lines_.size() > kMostWaitingLines)
            batch_.Commit();
        PrintReadyLines();
    }

    // The line of a file that needs no rewrite, or was only reported as converted.
    void Describe(const ConvertResult& result, const std::string& path, ReportLine& line) {
        switch (result.outcome) {
        case ConvertResult::Outcome::Converted:
            if (options_.dryRun)
                Settle(line, out_, "converted\t" + QuotedPath(path), tally_.converted);
            break; // else the line is settled once the rewrite is durable
        case ConvertResult::Outcome::Unchanged:
            Settle(line, out_,
                   "unchanged (" +
                       (result.versionValue ? WithoutControls(*result.versionValue)
                                            : std::string("no version line")) +
                       ")\t" + QuotedPath(path),
                   tally_.unchanged);
            break;
        case ConvertResult::Outcome::SkippedPatchList:
            Settle(line, out_, "skipped\t" + QuotedPath(path), tally_.skipped);
            break;
        }
    }

    static void Settle(ReportLine& line, std::FILE* stream, std::string text, long& count) {
        ++count;
        line.stream = stream;
        line.text = std::move(text);
        line.ready = true;
    }

    void Report(std::FILE* stream, std::string text) {
        auto line = std::make_shared<ReportLine>();
        line->stream = stream;
        line->text = std::move(text);
        line->ready = true;
        lines_.push_back(std::move(line));
        PrintReadyLines();
    }

    // Prints the lines whose files are done, in the order of the files, each
    // flushed at once: a run that is killed has reported every file it finished.
    void PrintReadyLines() {
        while (!lines_.empty() && lines_.front()->ready) {
            const ReportLine& line = *lines_.front();
            std::fputs(line.text.c_str(), line.stream);
            std::fputc('\n', line.stream);
            std::fflush(line.stream);
            lines_.pop_front();
        }
    }

    const ConvertCommandOptions& options_;
    std::FILE* out_;
    std::FILE* err_;
    PatchConversionBatch batch_;
    std::deque<std::shared_ptr<ReportLine>> lines_;
    Tally tally_;
};

} // namespace

std::string ConvertUsageText() {
    return "Usage: kestrum-convert [--dry-run] [--recursive] [--follow-links] [--quiet] PATH...\n"
           "Convert Nord Modular patches (.pch) in place to the 2.10 form.\n"
           "\n"
           "A PATH that is a folder stands for each file in it whose name ends in .pch (in\n"
           "any letter case), taken in order of name. Patches already in the 2.10 or a 3.x\n"
           "form, and names that contain .pchlist, are left alone. Only regular files are\n"
           "read: a FIFO, device, socket or folder given as a file fails at once.\n"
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
           "renamed over it; then the folder is synced. Where that would change what the\n"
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
           "done: \"converted\", \"unchanged (VERSION)\", \"skipped\" for a patch list or\n"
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
    // A rewrite an earlier run left half done is made whole before anything
    // else is read; a dry run writes nothing, not even that.
    if (!options.dryRun) {
        for (const std::string& sentence : RecoverInterruptedRewrites())
            std::fprintf(err, "%s: %s\n", kProgramName, sentence.c_str());
    }
    return ConvertRun(options, out, err).Run();
}

int ConvertMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    return RunCommand(
        kProgramName, ConvertUsageText(), ParseConvertArguments(arguments), out, err,
        [&](const ConvertCommandOptions& options) { return RunConvert(options, out, err); });
}

} // namespace kestrum
