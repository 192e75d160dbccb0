/*
 * Records the first of several signals in a flag that the handler sets and the run polls. The
 * constructor clears the flag before it installs the handler, and the destructor puts the earlier
 * actions back. The flag belongs to the whole process, so it serves one run at a time.
 */
#include "cli/StopRequests.h"

namespace kestrum {

namespace {

// Of this type because a signal handler can portably write little else.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void RequestStop(int signalNumber) {
    if (stopSignal == 0)
        stopSignal = signalNumber;
}

} // namespace

StopRequests::StopRequests() {
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    // Calls that can be restarted go on after the signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &previous_[i]);
}

StopRequests::~StopRequests() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &previous_[i], nullptr);
}

bool StopRequests::Requested() {
    return stopSignal != 0;
}

int StopRequests::Signal() {
    return stopSignal;
}

} // namespace kestrum
