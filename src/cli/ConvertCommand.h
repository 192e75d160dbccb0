#pragma once
// The command line of kestrum-convert: what it accepts, and the run over files
// and directories with its report.

#include <cstdio>
#include <string>
#include <vector>

namespace kestrum {

struct ConvertOptions {
    bool dryRun = false;
    bool recursive = false;
    bool quiet = false;
    std::vector<std::string> paths;
};

struct ParsedArguments {
    enum class Action { Run, ShowHelp, ShowVersion, UsageError } action = Action::Run;
    ConvertOptions options;
    std::string error; // for UsageError: what was wrong
};

ParsedArguments ParseConvertArguments(const std::vector<std::string>& arguments);

std::string ConvertUsageText();
// "kestrum-convert 1.0.0"
std::string ConvertVersionText();

// Converts every path; writes one line per file to `out`, errors and the summary
// to `err`. Returns the exit status: 0 when nothing failed, 1 otherwise.
int RunConvert(const ConvertOptions& options, std::FILE* out, std::FILE* err);

// The whole program: arguments without the program name; returns the exit status.
int ConvertMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

} // namespace kestrum
