/*
 * Writes report lines and messages to two streams and remembers what failed. Print, Complain and
 * Tell flush each time; the Fail overloads also set failed_, which Finish turns into the exit
 * status after a last flush.
 */
#include "cli/ReportOutput.h"

#include "cli/CommandLine.h"
#include "cli/ReportText.h"
#include "cli/StopRequests.h"

#include <cerrno>
#include <cstring>

namespace kestrum {

void ReportOutput::Print(const std::string& line) {
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    if (std::fflush(out_) == 0)
        return;
    // After a stop request the lost output is noted without a message and without marking the run
    // as failed.
    if (!StopRequests::Requested())
        Fail("standard output: " + std::string(std::strerror(errno)));
    outputFailed_ = true;
}

void ReportOutput::Complain(const std::string& path, const std::string& message) {
    std::fputs((ErrorLine(program_, path, message) + "\n").c_str(), err_);
    std::fflush(err_);
}

void ReportOutput::Tell(const std::string& message) {
    // A string_view need not end in a null, so its length is passed as the precision, which printf
    // takes as an int.
    std::fprintf(err_, "%.*s: %s\n", static_cast<int>(program_.size()), program_.data(),
                 message.c_str());
    std::fflush(err_);
}

void ReportOutput::Fail(const std::string& path, const std::string& message) {
    failed_ = true;
    Complain(path, message);
}

void ReportOutput::Fail(const std::string& message) {
    failed_ = true;
    Tell(message);
}

int ReportOutput::Finish() {
    // Output already known to be broken is not flushed again.
    if (!outputFailed_ && !FlushOutput(program_, out_, err_))
        failed_ = true;
    std::fflush(err_);
    return RunStatus(failed_);
}

} // namespace kestrum
