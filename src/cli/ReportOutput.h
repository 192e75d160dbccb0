#pragma once
// Where a command-line program's report goes: its lines to standard output,
// each flushed at once, and its messages to standard error, with what failed
// for the exit status.

#include <cstdio>
#include <string>
#include <string_view>

namespace kestrum {

class ReportOutput {
public:
    ReportOutput(std::string_view program, std::FILE* out, std::FILE* err)
        : program_(program), out_(out), err_(err) {}

    // A line of the report, flushed at once so that a reader sees each as
    // soon as it is done. Output that cannot be written ends the run
    // (OutputFailed); a reader that went away has already asked for that with
    // SIGPIPE, which is no failure of the run.
    void Print(const std::string& line);
    // "PROGRAM: PATH: MESSAGE" on standard error, the path quoted (ErrorLine).
    void Complain(const std::string& path, const std::string& message);
    // "PROGRAM: MESSAGE" on standard error.
    void Tell(const std::string& message);
    // Complain or Tell, and the run failed.
    void Fail(const std::string& path, const std::string& message);
    void Fail(const std::string& message);

    bool OutputFailed() const { return outputFailed_; }
    // The last flush of the output, then the exit status (RunStatus).
    int Finish();

private:
    std::string_view program_;
    std::FILE* out_;
    std::FILE* err_;
    bool failed_ = false;
    bool outputFailed_ = false;
};

} // namespace kestrum
