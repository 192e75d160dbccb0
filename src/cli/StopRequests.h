#pragma once
// How the command-line programs end on a signal: for the length of a run,
// SIGINT, SIGTERM, SIGHUP and SIGPIPE only ask it to stop; the run then
// finishes the file in hand and ends in order, with 128 plus the signal's
// number. SIGPIPE comes when the reader of the output went away, as `head`
// does once it has its lines.

#include <csignal>
#include <cstddef>
#include <iterator>

namespace kestrum {

class StopRequests {
public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // True once one of the signals came.
    static bool Requested();
    // The number of the first signal that came; 0 for none.
    static int Signal();

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    struct sigaction previous_[std::size(kSignals)]{};
};

} // namespace kestrum
