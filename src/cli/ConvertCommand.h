#pragma once
// The command line of kestrum-convert: what it accepts, and the run over files
// and folders with its report.

#include "cli/CommandLine.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

struct ConvertCommandOptions {
    bool dryRun = false;
    bool recursive = false;
    bool followLinks = false;
    bool quiet = false;
    std::vector<std::string> paths;
    std::optional<std::string> files0From; // the paths come from this list instead
    bool undo = false;     // undo the run named by the one path, the newest when none
    bool listRuns = false; // list the runs kept for undoing
};

using ParsedConvertArguments = ParsedCommand<ConvertCommandOptions>;

ParsedConvertArguments ParseConvertArguments(const std::vector<std::string>& arguments);

std::string ConvertUsageText();

// Converts every path; writes one line per file to `out` as soon as the file is
// done, errors and the summary to `err`. Returns the exit status: 0 when
// nothing failed, 1 otherwise; 128 plus the signal's number when SIGINT,
// SIGTERM, SIGHUP or SIGPIPE ended the run (the file in hand is finished
// first, and no temporary file is left).
int RunConvert(const ConvertCommandOptions& options, std::FILE* out, std::FILE* err);

// The whole program: arguments without the program name; returns the exit status.
int ConvertMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

} // namespace kestrum
