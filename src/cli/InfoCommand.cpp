#include "cli/InfoCommand.h"

#include "cli/InfoLines.h"
#include "cli/PatchPaths.h"
#include "cli/ReportOutput.h"
#include "cli/StopRequests.h"
#include "core/PatchInfo.h"
#include "platform/PatchFiles.h"
#include "platform/TextFiles.h"
#include "support/Error.h"
#include "support/IoErrors.h"

#include <exception>
#include <optional>

namespace kestrum {

namespace {

constexpr const char* kProgramName = "kestrum-info";

class InfoRun {
public:
    InfoRun(const InfoCommandOptions& options, std::FILE* out, std::FILE* err)
        : options_(options), report_(kProgramName, out, err) {}

    int Run() {
        if (!options_.json)
            report_.Print(InfoTableHeader());
        VisitPatchPaths(options_.paths, {options_.recursive, options_.followLinks}, FinderEvents());
        return report_.Finish();
    }

private:
    PatchFinderEvents FinderEvents() {
        PatchFinderEvents events;
        events.onPatch = [this](const std::string& path, const std::string& file, FinalLink link) {
            PrintInfo(path, file, link);
        };
        events.onSkipped = [this](const std::string& path, const std::string& reason) {
            report_.Complain(path, "skipped (" + reason + ")");
        };
        events.onFolderError = [this](const std::string& folder, int error) {
            report_.Fail(folder, IoErrorMessage(IoOperation::EnterDirectory, error));
        };
        events.stop = [this] { return report_.OutputFailed() || StopRequests::Requested(); };
        return events;
    }

    void PrintInfo(const std::string& path, const std::string& file, FinalLink link) {
        std::string line;
        try {
            const PatchInfo info = ReadPatchInfo(ReadPatchText(file, link));
            line = options_.json ? InfoJsonLine(path, info) : InfoTableLine(path, info);
        } catch (const FileReadFailure& failure) {
            return report_.Fail(path, ReadFailureMessage(path, failure));
        } catch (const std::exception& error) {
            return report_.Fail(path, error.what());
        }
        report_.Print(line);
    }

    const InfoCommandOptions& options_;
    ReportOutput report_;
};

} // namespace

std::string InfoUsageText() {
    return "Usage: kestrum-info [--recursive] [--follow-links] [--json] PATH...\n"
           "Print what Nord Modular patches (.pch) hold, one line per patch, for grep,\n"
           "awk and jq. Nothing is written to any file.\n"
           "\n"
           "A PATH that is a folder stands for each file in it whose name ends in .pch (in\n"
           "any letter case), taken in order of name. Only regular files are read: a FIFO,\n"
           "device, socket or folder given as a file fails at once, and so does a file over\n"
           "16 MiB.\n"
           "\n"
           "  -r, --recursive take the patches of subfolders too\n"
           "  --follow-links  follow every symbolic link met in a folder (see Links)\n"
           "  --json          print one JSON object per patch instead of a table\n"
           "  -h, --help      show this text and exit\n"
           "  --version       show the version and exit\n"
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
           "  problems          what could not be read, joined by \"; \"; empty when sound\n"
           "  notes             the first line of the notes that is not blank\n"
           "A fact the patch lacks is an empty field. Text from the patch is printed as\n"
           "UTF-8 (read as Windows-1252 unless it is UTF-8 already), with each control\n"
           "character as ?. A path that holds a control character, or begins with $', is\n"
           "printed whole in the shell's $'...' form, as kestrum-convert prints it.\n"
           "\n"
           "With --json: one object per line with the same names, no header; numbers are\n"
           "numbers, needs_converting is true or false, problems is an array, a missing\n"
           "fact is null, and every string is exact and valid UTF-8. A path that is not\n"
           "UTF-8, or begins with $', is given in the $'...' form, with each byte that is\n"
           "not UTF-8 as \\ooo.\n"
           "\n"
           "Links: a symbolic link given as PATH is followed. A link met in a folder is\n"
           "taken only when it leads to a regular file inside one of the folders given;\n"
           "any other is left alone, and a link to a folder is not entered. --follow-links\n"
           "follows them all.\n"
           "\n"
           "Standard error: \"kestrum-info: PATH: MESSAGE\" for a file or folder that\n"
           "could not be read, and \"kestrum-info: PATH: skipped (REASON)\" for an entry\n"
           "left alone, which is no failure: \"not a regular file\", \"link leads nowhere\",\n"
           "\"link to a special file\", \"link to a folder\", \"link leads outside the\n"
           "folders named\" or \"link leads back to a folder above it\". The run goes on.\n"
           "\n"
           "Exit status: 0 when every file was read, 1 when any could not be (or the\n"
           "output could not be written), 2 on a usage error, 128 plus the signal's number\n"
           "when SIGINT, SIGTERM, SIGHUP or SIGPIPE ended the run (141 when the reader of\n"
           "the output went away); the file in hand is finished first.\n";
}

ParsedCommand<InfoCommandOptions> ParseInfoArguments(const std::vector<std::string>& arguments) {
    using O = InfoCommandOptions;
    return ParseCommand<O>(arguments, {{"--recursive", "-r", &O::recursive},
                                       {"--follow-links", "", &O::followLinks},
                                       {"--json", "", &O::json}});
}

int RunInfo(const InfoCommandOptions& options, std::FILE* out, std::FILE* err) {
    const StopRequests stopRequests;
    return InfoRun(options, out, err).Run();
}

int InfoMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    return RunCommand(
        kProgramName, InfoUsageText(), ParseInfoArguments(arguments), out, err,
        [&](const InfoCommandOptions& options) { return RunInfo(options, out, err); });
}

} // namespace kestrum
