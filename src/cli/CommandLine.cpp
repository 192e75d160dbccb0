#include "cli/CommandLine.h"

#include "cli/ReportText.h"
#include "cli/StopRequests.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

namespace kestrum {

CommandArguments ReadArguments(const std::vector<std::string>& arguments,
                               std::span<const FlagOption> flags) {
    CommandArguments read;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            read.paths.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            read.action = CommandAction::ShowHelp;
            return read;
        }
        if (argument == "--version") {
            read.action = CommandAction::ShowVersion;
            return read;
        }
        const auto flag = std::find_if(flags.begin(), flags.end(), [&](const FlagOption& f) {
            return argument == f.name || (!f.shortName.empty() && argument == f.shortName);
        });
        if (flag == flags.end()) {
            read.action = CommandAction::UsageError;
            read.error = "unknown option '" + QuotedPath(argument) + "'";
            return read;
        }
        *flag->value = true;
    }
    if (read.paths.empty()) {
        read.action = CommandAction::UsageError;
        read.error = "no file or directory given";
    }
    return read;
}

std::string VersionText(std::string_view program) {
    return std::string(program) + " " + KESTRUM_VERSION + "\n";
}

int ShowHelpVersionOrUsage(std::string_view program, const std::string& usage, CommandAction action,
                           const std::string& error, std::FILE* out, std::FILE* err) {
    switch (action) {
    case CommandAction::ShowHelp:
    case CommandAction::ShowVersion: {
        const std::string text = action == CommandAction::ShowHelp ? usage : VersionText(program);
        std::fputs(text.c_str(), out);
        return std::fflush(out) == 0 ? kStatusAllDone : kStatusSomeFailed;
    }
    case CommandAction::UsageError:
    case CommandAction::Run:
        break;
    }
    std::fprintf(err, "%.*s: %s\n%s", static_cast<int>(program.size()), program.data(),
                 error.c_str(), usage.c_str());
    return kStatusUsageError;
}

bool FlushOutput(std::string_view program, std::FILE* out, std::FILE* err) {
    if (std::fflush(out) == 0)
        return true;
    std::fprintf(err, "%.*s: standard output: %s\n", static_cast<int>(program.size()),
                 program.data(), std::strerror(errno));
    return false;
}

int RunStatus(bool anyFailed) {
    if (StopRequests::Requested())
        return 128 + StopRequests::Signal();
    return anyFailed ? kStatusSomeFailed : kStatusAllDone;
}

int ProgramMain(std::string_view program, int argc, char** argv, CommandMain main) {
    try {
        return main(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                     error.what());
        return kStatusSomeFailed;
    }
}

} // namespace kestrum
