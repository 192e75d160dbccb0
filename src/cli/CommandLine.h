#pragma once
// What the command-line programs share around their work: reading their
// arguments (support/Arguments.h, as GNU programs read theirs), --help and
// --version, usage errors, the paths to visit (named, or read from a list),
// standard output's last flush, and the exit status.
//
// A program describes its options as a list of Option, each bound to the
// member of its options struct that it sets, and gets a ParsedCommand back.
// The options struct holds the operands in `paths`; when it also has
// `std::optional<std::string> files0From`, the paths may come from a list of
// names instead (--files0-from=FILE, as du and wc take it). A program whose
// operands are not paths holds them in `terms` instead, and may be given none.

#include "platform/SignalWatch.h"
#include "support/Arguments.h"

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrum {

// The statuses of a run; a signal that ends it gives 128 plus its number.
inline constexpr int kStatusAllDone = 0;
inline constexpr int kStatusSomeFailed = 1;
inline constexpr int kStatusUsageError = 2;

// The operand that stands for standard input.
inline constexpr std::string_view kStandardInput = "-";

enum class CommandAction { Run, ShowHelp, ShowVersion, UsageError };

// An option and the member of `Options` it sets: a flag (true when given), a
// value (the last one given) or a list of values (each one given, in order).
template <class Options> struct Option {
    std::string_view name; // the long name, without "--"
    char letter;           // 0 for none
    std::variant<bool Options::*, std::optional<std::string> Options::*,
                 std::vector<std::string> Options::*>
        member;
};

template <class Options> struct ParsedCommand {
    CommandAction action = CommandAction::Run;
    Options options;
    std::string error; // for UsageError: what was wrong, in one line
};

// Not for callers: the parts of ParseCommand that need no template.
ReadArgumentsResult ReadCommandArguments(const std::vector<std::string>& arguments,
                                         std::vector<OptionSpec> specs, CommandAction& action,
                                         std::string& error);
std::string PathSourceError(bool anyPath, bool fromList);

// Reads the arguments (without the program's name): an unknown or ambiguous
// option, a missing value, no path at all (where the operands are paths), or
// paths beside --files0-from is a usage error.
template <class Options>
ParsedCommand<Options> ParseCommand(const std::vector<std::string>& arguments,
                                    std::initializer_list<Option<Options>> options) {
    ParsedCommand<Options> parsed;
    std::vector<OptionSpec> specs;
    for (const Option<Options>& option : options) {
        const bool takesValue = !std::holds_alternative<bool Options::*>(option.member);
        specs.push_back({option.name, option.letter, takesValue});
    }
    ReadArgumentsResult read = ReadCommandArguments(arguments, specs, parsed.action, parsed.error);
    if (parsed.action != CommandAction::Run)
        return parsed;
    for (const GivenOption& given : read.options) {
        std::visit(
            [&](auto member) {
                if constexpr (std::is_same_v<decltype(member), bool Options::*>)
                    parsed.options.*member = true;
                else if constexpr (std::is_same_v<decltype(member),
                                                  std::vector<std::string> Options::*>)
                    (parsed.options.*member).push_back(given.value);
                else
                    parsed.options.*member = given.value;
            },
            options.begin()[given.option].member);
    }
    if constexpr (requires { parsed.options.terms; }) {
        parsed.options.terms = std::move(read.operands);
    } else {
        parsed.options.paths = std::move(read.operands);
        bool fromList = false;
        if constexpr (requires { parsed.options.files0From; })
            fromList = parsed.options.files0From.has_value();
        parsed.error = PathSourceError(!parsed.options.paths.empty(), fromList);
        if (!parsed.error.empty())
            parsed.action = CommandAction::UsageError;
    }
    return parsed;
}

// Shows the help or the version on `out` (status 0, or 1 when it cannot be
// written), or the usage error and "Try 'PROGRAM --help' ..." on `err`
// (status 2); for CommandAction::Run, returns what `run` returns.
template <class Options, class Run>
int RunCommand(std::string_view program, const std::string& usage,
               const ParsedCommand<Options>& parsed, std::FILE* out, std::FILE* err, Run&& run);

// The paths named in the list of --files0-from: NUL-separated names, read
// from the file `list` ("-" for standard input) whatever kind of file it is;
// every name in it is a path, "-" too. None, with the error said on `err`,
// when the list cannot be read.
std::optional<std::vector<std::string>> ReadPathList(std::string_view program,
                                                     const std::string& list, std::FILE* err);

// Fills options.paths from the list of --files0-from, when one was given;
// false, with the error said, when the list cannot be read.
template <class Options>
bool TakePathList(std::string_view program, Options& options, std::FILE* err) {
    if (!options.files0From)
        return true;
    std::optional<std::vector<std::string>> paths = ReadPathList(program, *options.files0From, err);
    if (paths)
        options.paths = std::move(*paths);
    return paths.has_value();
}

// Where a program writes its report: each line flushed at once, so that a
// reader sees it as soon as it is known and a run that is killed has reported
// every line it wrote. Output that cannot be written (a full disk, a closed
// standard output) is said once on standard error, "PROGRAM: standard output:
// REASON", unless a signal (SIGPIPE: the reader went away) asked the run to
// stop; the run should then stop too.
class ReportOutput {
public:
    ReportOutput(std::string_view program, std::FILE* out, std::FILE* err)
        : program_(program), out_(out), err_(err) {}

    // Writes the line and its end; false once the output has failed.
    bool WriteLine(std::string_view line);
    bool Failed() const { return failed_; }
    // The last flush, after the run; false when the output failed at any time.
    bool Finish();

private:
    bool Flush();

    std::string_view program_;
    std::FILE* out_;
    std::FILE* err_;
    bool failed_ = false;
};

// The status a run ends with: 128 plus the signal's number when a signal ended
// it (WatchStopRequests), else kStatusAllDone or kStatusSomeFailed.
int RunStatus(bool anyFailed);

// How the command-line programs end on a signal: for the length of a run,
// SIGINT, SIGTERM, SIGHUP and SIGPIPE only ask it to stop (SignalWatch::
// Requested); the run then finishes the file in hand and ends in order, with
// 128 plus the signal's number. SIGPIPE comes when the reader of the output
// went away, as `head` does once it has its lines.
SignalWatch WatchStopRequests();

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
