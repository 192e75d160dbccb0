/*
 * Reads patches one at a time and prints a line for each, going on past files that fail. InfoMain
 * parses the arguments, settles the list of paths and calls RunInfo, which sets up the signal
 * watch and runs an InfoRun. That object gives callbacks to VisitPatchPaths, which calls them for
 * patches, skipped entries and folder errors. Lines go through output_, complaints straight to
 * err_, and failed_ collects whatever must change the exit status.
 */
#include "cli/InfoCommand.h"

#include "cli/InfoLines.h"
#include "cli/PatchPaths.h"
#include "cli/ReportText.h"
#include "core/PatchInfo.h"
#include "platform/PatchFiles.h"
#include "platform/RegularFile.h"
#include "platform/Streams.h"
#include "platform/TextFiles.h"
#include "support/Error.h"
#include "support/IoErrors.h"

#include <exception>
#include <optional>
#include <unistd.h>

namespace kestrum {

namespace {

constexpr const char* kProgramName = "kestrum-info";

// The text of a patch, or of standard input; a file past kLargestPatchFile
// fails, whether it says so by its size or only while it is read.
std::string ReadPatchText(const std::string& file, FinalLink link, bool standardInput) {
    // Both readers take the same limit and give an empty optional when the input exceeds it; an
    // empty file still gives a text, of length 0.
    std::optional<std::string> text =
        standardInput ? ReadStreamWithin(STDIN_FILENO, kLargestPatchFile)
                      : RegularFile::Open(file, link).ReadAllWithin(kLargestPatchFile);
    if (!text)
        throw Error(std::string("Too large for a patch: over ") + kLargestPatchFileText);
    // The move is needed because *text is not a local variable's name: a plain return would copy
    // the whole text.
    return std::move(*text);
}

// One run over the paths. The callbacks and the methods share output_ and failed_, so an object
// serves for a single Run.
class InfoRun {
public:
    // The options are kept by reference and must outlive the run.
    InfoRun(const InfoCommandOptions& options, std::FILE* out, std::FILE* err)
        : options_(options), err_(err), output_(kProgramName, out, err) {}

    // The header goes out before the walk starts, so it appears even when no patch is found. The
    // walk's results come back through failed_, not through a return value.
    int Run() {
        if (!options_.json && !options_.noHeader)
            output_.WriteLine(InfoTableHeader());
        VisitPatchPaths(options_.paths, {options_.recursive, options_.followLinks}, FinderEvents(),
                        DashIsStandardInput());
        // Finish comes before the status is worked out, since output that could not be written
        // also counts as a failure.
        if (!output_.Finish())
            failed_ = true;
        std::fflush(err_);
        return RunStatus(failed_);
    }

private:
    // The callbacks capture this, so the events must not be used after the InfoRun is gone; Run
    // passes them straight to the walk.
    PatchFinderEvents FinderEvents() {
        PatchFinderEvents events;
        events.onPatch = [this](const std::string& path, const std::string& file, FinalLink link) {
            PrintInfo(path, file, link);
        };
        // Leaves failed_ alone: an entry that was skipped is reported but does not change the exit
        // status.
        events.onSkipped = [this](const std::string& path, const std::string& reason) {
            Complain(path, "skipped (" + reason + ")");
        };
        // The error arrives as a system error number and is put into words here. The folder counts
        // as failed, but nothing here stops the walk.
        events.onFolderError = [this](const std::string& folder, int error) {
            failed_ = true;
            Complain(folder, SystemReason(error));
        };
        // Asks for an end when more output would be lost or a stop signal has come. Reading
        // failures are not among the reasons, so one bad file does not keep the others from being
        // printed.
        events.stop = [this] { return output_.Failed() || SignalWatch::Requested(); };
        return events;
    }

    // Reads, parses and formats one patch before anything is written, so a patch that fails at any
    // of these steps leaves no partial line in the output. The path is the name shown to the user,
    // while file is the one opened.
    void PrintInfo(const std::string& path, const std::string& file, FinalLink link) {
        std::string line;
        try {
            // Both conditions are needed: with --files0-from, an entry "-" is opened as a file of
            // that name.
            const bool standardInput = DashIsStandardInput() && file == kStandardInput;
            const PatchInfo info = ReadPatchInfo(ReadPatchText(file, link, standardInput));
            line = options_.json ? InfoJsonLine(path, info) : InfoTableLine(path, info);
        } catch (const FileReadFailure& failure) {
            return Fail(path, ReadFailureReason(failure));
        } catch (const std::exception& error) {
            return Fail(path, error.what());
        }
        // Outside the try block, so that trouble in writing is not reported as a fault of this
        // patch.
        output_.WriteLine(line);
    }

    // "-" of the command line is standard input; in a list it names a file.
    bool DashIsStandardInput() const { return !options_.files0From; }

    // For failures that count towards the exit status; Complain alone only prints.
    void Fail(const std::string& path, const std::string& message) {
        failed_ = true;
        Complain(path, message);
    }

    // The line is put together first and written in one call, then flushed so that it shows at
    // once even when err_ is buffered.
    void Complain(const std::string& path, const std::string& message) {
        const std::string line = ErrorLine(kProgramName, path, message) + "\n";
        std::fputs(line.c_str(), err_);
        std::fflush(err_);
    }

    const InfoCommandOptions& options_;
    std::FILE* err_;
    // Keeps its own record of write failures, which stop asks for during the walk and Finish
    // reports at the end.
    ReportOutput output_;
    bool failed_ = false;
};

} // namespace

// The text states limits, column names and exit statuses that are set elsewhere in the code, so a
// change to any of those has to be made here too.
std::string InfoUsageText() {
    return "Usage: kestrum-info [OPTION]... PATH...\n"
           "  or:  kestrum-info [OPTION]... --files0-from=FILE\n"
           "Print what Nord Modular patches (.pch) hold, one line per patch, for grep,\n"
           "awk and jq. Nothing is written to any file.\n"
           "\n"
           "A PATH that is a folder stands for each file in it whose name ends in .pch (in\n"
           "any letter case), taken in order of name; a PATH of - is the patch on standard\n"
           "input. Only regular files are read: a FIFO, device, socket or folder given as\n"
           "a file fails at once, and so does a file over 16 MiB.\n"
           "\n"
           "      --files0-from=FILE  take the paths from FILE, each ended by a NUL byte\n"
           "                          (as find -print0 writes them); with FILE -, from\n"
           "                          standard input. Every name in FILE is a path, even -\n"
           "      --follow-links      follow every link met in a folder (see Links)\n"
           "      --json              print one JSON object per patch instead of a table\n"
           "      --no-header         leave out the table's header line\n"
           "  -r, --recursive         take the patches of subfolders too\n"
           "  -h, --help              show this text and exit\n"
           "      --version           show the version and exit\n"
           "\n"
           "A long option may be shortened to any beginning that names it alone (--rec).\n"
           "\n"
           "Output: a header line, then one line per patch of tab-separated fields:\n"
           "  path              the path as the walk found it\n"
           "  version           the version line's value, as the window shows it\n"
           "  needs_converting  yes when converting to 2.10 would rewrite it, else no\n"
           "  voices            the voices requested\n"
           "  poly_modules      the modules of the poly (voice) area\n"
           "  common_modules    the modules of the common area\n"
           "  poly_cables       the cables of the poly area\n"
           "  common_cables     the cables of the common area\n"
           "  knobs             the knob assignments\n"
           "  controllers       the MIDI controller assignments\n"
           "  problems          what could not be read, joined by \" | \"; empty when sound\n"
           "  notes             the first line of the notes that is not blank\n"
           "A fact the patch lacks is an empty field. Text from the patch is printed as\n"
           "UTF-8 (read as Windows-1252 unless it is UTF-8 already), with each control\n"
           "character (bidirectional formatting characters too) as ?, and a | within a\n"
           "problem as ?. A path is printed as kestrum-convert prints it: one that is\n"
           "empty, begins with $', or holds a control character or bytes that are not\n"
           "UTF-8, whole in the shell's $'...' form.\n"
           "\n"
           "With --json: one object per line with the same names, no header; numbers are\n"
           "numbers, needs_converting is true or false, problems is an array, a missing\n"
           "fact is null, and every string is exact and valid UTF-8, control characters\n"
           "escaped. A path that is not UTF-8, or begins with $', is given in the $'...'\n"
           "form, with each byte that is not UTF-8 as \\ooo.\n"
           "\n"
           "Links: a symbolic link given as PATH is followed. A link met in a folder is\n"
           "taken only when it leads to a regular file inside one of the folders given;\n"
           "any other is left alone, and a link to a folder is not entered. --follow-links\n"
           "follows them all.\n"
           "\n"
           "Standard error: \"kestrum-info: PATH: REASON\" for a file or folder that\n"
           "could not be read, the reason as the system gave it (\"No such file or\n"
           "directory\", \"Permission denied\"), and \"kestrum-info: PATH: skipped\n"
           "(REASON)\" for an entry left alone, which is no failure: \"not a regular\n"
           "file\", \"link leads nowhere\", \"link to a special file\", \"link to a folder\",\n"
           "\"link leads outside the folders named\" or \"link leads back to a folder above\n"
           "it\". The run goes on. Output that cannot be written (standard output full or\n"
           "closed) ends the run.\n"
           "\n"
           "Exit status: 0 when every file was read, 1 when any could not be (or the\n"
           "output could not be written), 2 on a usage error, 128 plus the signal's number\n"
           "when SIGINT, SIGTERM, SIGHUP or SIGPIPE ended the run (141 when the reader of\n"
           "the output went away); the file in hand is finished first.\n";
}

// Each entry gives the long name, the short letter or 0 for none, and the member to fill. Only
// --recursive has a letter here.
ParsedCommand<InfoCommandOptions> ParseInfoArguments(const std::vector<std::string>& arguments) {
    using O = InfoCommandOptions;
    return ParseCommand<O>(arguments, {{"files0-from", 0, &O::files0From},
                                       {"follow-links", 0, &O::followLinks},
                                       {"json", 0, &O::json},
                                       {"no-header", 0, &O::noHeader},
                                       {"recursive", 'r', &O::recursive}});
}

int RunInfo(const InfoCommandOptions& options, std::FILE* out, std::FILE* err) {
    // Must be a named variable made before the run: it lives until RunInfo returns, so the watch
    // covers the whole walk, in which stop asks SignalWatch::Requested.
    const SignalWatch stopRequests = WatchStopRequests();
    return InfoRun(options, out, err).Run();
}

// The options are taken by value because TakePathList may change them before the run. When it
// returns false nothing is read and the status is that of a failed run.
int InfoMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    return RunCommand(kProgramName, InfoUsageText(), ParseInfoArguments(arguments), out, err,
                      [&](InfoCommandOptions options) {
                          if (!TakePathList(kProgramName, options, err))
                              return kStatusSomeFailed;
                          return RunInfo(options, out, err);
                      });
}

} // namespace kestrum
