#pragma once
// The command line of kestrum-info: what it accepts, and the run over files
// and folders that prints what each patch holds (InfoLines.h). It only reads.

#include "cli/CommandLine.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

struct InfoCommandOptions {
    bool recursive = false;
    bool followLinks = false;
    bool json = false;
    bool noHeader = false;
    std::vector<std::string> paths;
    std::optional<std::string> files0From; // the paths come from this list instead
};

ParsedCommand<InfoCommandOptions> ParseInfoArguments(const std::vector<std::string>& arguments);

std::string InfoUsageText();

// Prints a line for each patch to `out` as soon as it is read (after a header
// line, unless options.json or options.noHeader), and each error and each entry left alone to
// `err`. Returns the exit status: 0 when every file was read, 1 when any could
// not be (or the output could not be written); 128 plus the signal's number
// when SIGINT, SIGTERM, SIGHUP or SIGPIPE ended the run.
int RunInfo(const InfoCommandOptions& options, std::FILE* out, std::FILE* err);

// The whole program: arguments without the program name; returns the exit status.
int InfoMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

} // namespace kestrum
