#pragma once
// What the command-line programs share around their work: reading their
// arguments, --help and --version, standard output's last flush, and the
// exit status.

#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

// The statuses of a run; a signal that ends it gives 128 plus its number.
inline constexpr int kStatusAllDone = 0;
inline constexpr int kStatusSomeFailed = 1;
inline constexpr int kStatusUsageError = 2;

enum class CommandAction { Run, ShowHelp, ShowVersion, UsageError };

// An option that switches something on: "--recursive", perhaps also "-r".
struct FlagOption {
    std::string_view name;
    std::string_view shortName; // empty when it has none
    bool* value;
};

struct CommandArguments {
    CommandAction action = CommandAction::Run;
    std::vector<std::string> paths;
    std::string error; // for UsageError: what was wrong
};

// Reads the arguments (without the program's name). An argument that does not
// begin with "-", "-" alone and every argument after "--" is a path; --help
// (-h) and --version end the reading. An unknown option, or no path at all, is
// a usage error.
CommandArguments ReadArguments(const std::vector<std::string>& arguments,
                               std::span<const FlagOption> flags);

// The arguments of a program whose options are the flags of `Options`, which
// holds the paths too.
template <class Options> struct ParsedCommand {
    CommandAction action = CommandAction::Run;
    Options options;
    std::string error;
};

template <class Options> struct Flag {
    std::string_view name;
    std::string_view shortName;
    bool Options::*member;
};

template <class Options>
ParsedCommand<Options> ParseCommand(const std::vector<std::string>& arguments,
                                    std::initializer_list<Flag<Options>> flags) {
    ParsedCommand<Options> parsed;
    std::vector<FlagOption> options;
    for (const Flag<Options>& flag : flags)
        options.push_back({flag.name, flag.shortName, &(parsed.options.*flag.member)});
    CommandArguments read = ReadArguments(arguments, options);
    parsed.action = read.action;
    parsed.options.paths = std::move(read.paths);
    parsed.error = std::move(read.error);
    return parsed;
}

// "kestrum-info 1.0.0" and a line end.
std::string VersionText(std::string_view program);

// Shows the help or the version on `out` (status 0, or 1 when it cannot be
// written), or the usage error and the usage on `err` (status 2); for
// CommandAction::Run, returns what `run` returns.
template <class Options, class Run>
int RunCommand(std::string_view program, const std::string& usage,
               const ParsedCommand<Options>& parsed, std::FILE* out, std::FILE* err, Run&& run);

// The last flush of the output, after a run: a failure is reported on `err`
// as "PROGRAM: standard output: REASON". True when it succeeded.
bool FlushOutput(std::string_view program, std::FILE* out, std::FILE* err);

// The status a run ends with: 128 plus the signal's number when a signal ended
// it (StopRequests), else kStatusAllDone or kStatusSomeFailed.
int RunStatus(bool anyFailed);

// A program's main: its arguments as strings, standard output and error; an
// exception that escapes ends it with its message and status 1.
using CommandMain = int (*)(const std::vector<std::string>& arguments, std::FILE* out,
                            std::FILE* err);
int ProgramMain(std::string_view program, int argc, char** argv, CommandMain main);

// Not for callers: the part of RunCommand that needs no template.
int ShowHelpVersionOrUsage(std::string_view program, const std::string& usage, CommandAction action,
                           const std::string& error, std::FILE* out, std::FILE* err);

template <class Options, class Run>
int RunCommand(std::string_view program, const std::string& usage,
               const ParsedCommand<Options>& parsed, std::FILE* out, std::FILE* err, Run&& run) {
    if (parsed.action == CommandAction::Run)
        return run(parsed.options);
    return ShowHelpVersionOrUsage(program, usage, parsed.action, parsed.error, out, err);
}

} // namespace kestrum
