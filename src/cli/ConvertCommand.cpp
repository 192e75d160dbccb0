#include "cli/ConvertCommand.h"

#include "cli/PatchFinder.h"
#include "core/PatchConversion.h"
#include "platform/IoErrors.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <sys/stat.h>

namespace kestrum {

namespace {

constexpr const char* kProgramName = "kestrum-convert";

struct Tally {
    long converted = 0;
    long unchanged = 0;
    long skipped = 0;
    long failed = 0;
};

// A version value comes from the file: control bytes in it would break the
// one-line-a-file report or act on the terminal, so they show as "?".
std::string Printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = '?';
    }
    return shown;
}

class ConvertRun {
public:
    ConvertRun(const ConvertOptions& options, std::FILE* out, std::FILE* err)
        : options_(options), out_(out), err_(err) {}

    int Run() {
        for (const std::string& path : options_.paths)
            ConvertPath(path);
        if (std::fflush(out_) != 0) {
            ReportError("standard output", std::strerror(errno));
            ++tally_.failed;
        }
        if (!options_.quiet) {
            std::fprintf(err_, "%ld converted, %ld unchanged, %ld skipped, %ld failed\n",
                         tally_.converted, tally_.unchanged, tally_.skipped, tally_.failed);
        }
        return tally_.failed == 0 ? 0 : 1;
    }

private:
    void ConvertPath(const std::string& path) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            ConvertDirectory(path);
        else
            ConvertFile(path); // a missing file fails there, with the window's message
    }

    void ConvertDirectory(const std::string& directory) {
        PatchFinderEvents events;
        events.onPatch = [this](const std::string& path) { ConvertFile(path); };
        events.onDirectoryError = [this](const std::string& path, int error) {
            ReportError(path, IoErrorMessage(IoOperation::EnterDirectory, error));
            ++tally_.failed;
        };
        FindPatches(directory, options_.recursive, events);
    }

    void ConvertFile(const std::string& path) {
        try {
            const ConvertResult result = ConvertPatchFile(path, options_.dryRun);
            Report(result, path);
        } catch (const std::exception& error) {
            ReportError(path, error.what());
            ++tally_.failed;
        }
    }

    void Report(const ConvertResult& result, const std::string& path) {
        switch (result.outcome) {
        case ConvertResult::Outcome::Converted:
            ++tally_.converted;
            std::fprintf(out_, "converted\t%s\n", path.c_str());
            break;
        case ConvertResult::Outcome::Unchanged:
            ++tally_.unchanged;
            std::fprintf(out_, "unchanged (%s)\t%s\n",
                         result.versionValue ? Printable(*result.versionValue).c_str()
                                             : "no version line",
                         path.c_str());
            break;
        case ConvertResult::Outcome::SkippedPatchList:
            ++tally_.skipped;
            std::fprintf(out_, "skipped\t%s\n", path.c_str());
            break;
        }
    }

    void ReportError(const std::string& path, const std::string& message) {
        // Keeps the report and the errors in order when both go to one terminal.
        std::fflush(out_);
        std::fprintf(err_, "%s: %s: %s\n", kProgramName, path.c_str(), message.c_str());
    }

    const ConvertOptions& options_;
    std::FILE* out_;
    std::FILE* err_;
    Tally tally_;
};

} // namespace

std::string ConvertUsageText() {
    return "Usage: kestrum-convert [--dry-run] [--recursive] [--quiet] PATH...\n"
           "Convert Nord Modular patches (.pch) in place to the 2.10 form.\n"
           "\n"
           "A PATH that is a directory stands for each file in it whose name ends in .pch\n"
           "(in any letter case), taken in order of name. Patches already in the 2.10 or a\n"
           "3.x form, and names that contain .pchlist, are left alone.\n"
           "\n"
           "  --dry-run    report what would be converted, and write nothing\n"
           "  --recursive  take the patches of subdirectories too (links to directories\n"
           "               are not followed)\n"
           "  --quiet      leave out the summary line on standard error\n"
           "  --help       show this text and exit\n"
           "  --version    show the version and exit\n"
           "\n"
           "Each file is reported on standard output as \"converted\", \"unchanged\" (with\n"
           "its version) or \"skipped\", then a tab and its path. Errors go to standard\n"
           "error, and the run goes on with the next file.\n"
           "Exit status: 0 when no file failed, 1 when any failed, 2 on a usage error.\n";
}

std::string ConvertVersionText() {
    return std::string(kProgramName) + " " + KESTRUM_VERSION + "\n";
}

ParsedArguments ParseConvertArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            parsed.options.paths.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--dry-run") {
            parsed.options.dryRun = true;
        } else if (argument == "--recursive") {
            parsed.options.recursive = true;
        } else if (argument == "--quiet") {
            parsed.options.quiet = true;
        } else if (argument == "--help" || argument == "-h") {
            parsed.action = ParsedArguments::Action::ShowHelp;
            return parsed;
        } else if (argument == "--version") {
            parsed.action = ParsedArguments::Action::ShowVersion;
            return parsed;
        } else {
            parsed.action = ParsedArguments::Action::UsageError;
            parsed.error = "unknown option '" + argument + "'";
            return parsed;
        }
    }
    if (parsed.options.paths.empty()) {
        parsed.action = ParsedArguments::Action::UsageError;
        parsed.error = "no file or directory given";
    }
    return parsed;
}

int RunConvert(const ConvertOptions& options, std::FILE* out, std::FILE* err) {
    return ConvertRun(options, out, err).Run();
}

int ConvertMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    const ParsedArguments parsed = ParseConvertArguments(arguments);
    switch (parsed.action) {
    case ParsedArguments::Action::ShowHelp:
        std::fputs(ConvertUsageText().c_str(), out);
        return std::fflush(out) == 0 ? 0 : 1;
    case ParsedArguments::Action::ShowVersion:
        std::fputs(ConvertVersionText().c_str(), out);
        return std::fflush(out) == 0 ? 0 : 1;
    case ParsedArguments::Action::UsageError:
        std::fprintf(err, "%s: %s\n%s", kProgramName, parsed.error.c_str(),
                     ConvertUsageText().c_str());
        return 2;
    case ParsedArguments::Action::Run:
        break;
    }
    return RunConvert(parsed.options, out, err);
}

} // namespace kestrum
