/*
 * Turns arguments into options or a usage error, shows help, version and errors, and turns what
 * happened in a run into its exit status. Arguments pass through ReadCommandArguments before the
 * template in the header fills the options struct; the report lines of a run then go through
 * ReportOutput, which remembers a failure once it has met one. RunStatus comes last, since it
 * weighs the failures against a signal caught meanwhile.
 */
#include "cli/CommandLine.h"

#include "cli/ReportText.h"
#include "platform/RegularFile.h"
#include "platform/Streams.h"
#include "platform/TextFiles.h"
#include "platform/VersionInfo.h"
#include "support/IoErrors.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <unistd.h>

namespace kestrum {

ReadArgumentsResult ReadCommandArguments(const std::vector<std::string>& arguments,
                                         std::vector<OptionSpec> specs, CommandAction& action,
                                         std::string& error) {
    // The two built-in options take indices 0 and 1, so a program's first own option is read as 2
    // and the loop below brings it back to 0. ParseCommand looks up its own list by that index, so
    // the shift must match the number of entries added here.
    specs.insert(specs.begin(), {kHelpOption, kVersionOption});
    ReadArgumentsResult read;
    try {
        read = ReadArguments(arguments, specs);
    } catch (const UsageError& mistake) {
        action = CommandAction::UsageError;
        error = mistake.what();
        return {};
    }
    // --help and --version end the reading: the last option read is the one.
    if (!read.options.empty() && read.options.back().option < 2) {
        action =
            read.options.back().option == 0 ? CommandAction::ShowHelp : CommandAction::ShowVersion;
        return {};
    }
    for (GivenOption& given : read.options)
        given.option -= 2;
    return read;
}

std::string PathSourceError(bool anyPath, bool fromList) {
    if (anyPath && fromList)
        return "file operands cannot be combined with --files0-from";
    if (!anyPath && !fromList)
        return "no file or directory given";
    return {};
}

int ShowHelpVersionOrUsage(std::string_view program, const std::string& usage, CommandAction action,
                           const std::string& error, std::FILE* out, std::FILE* err) {
    switch (action) {
    case CommandAction::ShowHelp:
    case CommandAction::ShowVersion: {
        const std::string text =
            action == CommandAction::ShowHelp ? usage : OwnVersionText(program);
        std::fputs(text.c_str(), out);
        // The text may still wait in the stream's buffer after fputs, so the flush is what reveals
        // a full disk and turns the status to 1.
        return std::fflush(out) == 0 ? kStatusAllDone : kStatusSomeFailed;
    }
    case CommandAction::UsageError:
    case CommandAction::Run:
        break;
    }
    std::fputs(UsageErrorText(program, error).c_str(), err);
    return kStatusUsageError;
}

std::optional<std::vector<std::string>> ReadPathList(std::string_view program,
                                                     const std::string& list, std::FILE* err) {
    std::string names;
    try {
        names = list == kStandardInput ? *ReadStreamWithin(STDIN_FILENO, std::string::npos)
                                       : ReadNamedStream(list);
    } catch (const FileReadFailure& failure) {
        const std::string source = list == kStandardInput ? "standard input" : QuotedPath(list);
        const std::string line = std::string(program) + ": cannot read file names from " + source +
                                 ": " + ReadFailureReason(failure) + "\n";
        std::fputs(line.c_str(), err);
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (std::size_t at = 0; at < names.size();) {
        // A last name without a NUL runs to the end of the data. For "a", NUL, "b" the first pass
        // keeps "a" and moves to 2; the second finds no NUL, so end is 3 and "b" is kept. A
        // closing NUL adds no empty path, but two in a row do.
        const std::size_t end = std::min(names.find('\0', at), names.size());
        paths.push_back(names.substr(at, end - at));
        at = end + 1;
    }
    return paths;
}

bool ReportOutput::WriteLine(std::string_view line) {
    if (failed_)
        return false;
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    return Flush();
}

bool ReportOutput::Finish() {
    return !failed_ && Flush();
}

bool ReportOutput::Flush() {
    // A stream that failed once may flush an empty buffer without complaint.
    if (std::fflush(out_) == 0 && !std::ferror(out_))
        return true;
    // Saved first, because building and writing the message may change errno.
    const int error = errno;
    failed_ = true;
    if (!SignalWatch::Requested()) {
        const std::string text =
            std::string(program_) + ": standard output: " + SystemReason(error) + "\n";
        std::fputs(text.c_str(), err_);
        std::fflush(err_);
    }
    return false;
}

SignalWatch WatchStopRequests() {
    return SignalWatch({SIGINT, SIGTERM, SIGHUP, SIGPIPE}, SignalWatch::Inherited::KeepBlocked);
}

int RunStatus(bool anyFailed) {
    // A signal outranks failed files: SIGINT, number 2, gives 130 even when anyFailed is true.
    if (SignalWatch::Requested())
        return 128 + SignalWatch::Signal();
    return anyFailed ? kStatusSomeFailed : kStatusAllDone;
}

int ProgramMain(std::string_view program, int argc, char** argv, CommandMain main) {
    TakeClosedStandardStreams();
    try {
        return main(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
    } catch (const std::exception& error) {
        // The view need not end in a NUL, so its length goes along as the precision.
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                     error.what());
        return kStatusSomeFailed;
    }
}

} // namespace kestrum
