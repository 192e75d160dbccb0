#include "platform/SignalWatch.h"

#include "support/Error.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrum {

namespace {

// Process-wide, because a signal handler can reach nothing else.
volatile std::sig_atomic_t firstSignal = 0;
int signalPipe[2] = {-1, -1};

extern "C" void NoteSignal(int signalNumber) {
    const int savedErrno = errno;
    if (firstSignal == 0)
        firstSignal = signalNumber;
    const char byte = static_cast<char>(signalNumber);
    // A full pipe already holds a signal not yet seen; nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalWatch::SignalWatch(std::initializer_list<int> watched, Inherited inherited) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Error("Cannot watch for the end of the session");
    firstSignal = 0;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t mask;
    sigemptyset(&mask);
    for (const int signalNumber : watched) {
        Previous previous{signalNumber, {}};
        sigaction(signalNumber, &action, &previous.action);
        previous_.push_back(previous);
        sigaddset(&mask, signalNumber);
    }
    // A mask inherited from whoever started the window must not keep the
    // session's end away.
    if (inherited == Inherited::Unblock)
        sigprocmask(SIG_UNBLOCK, &mask, nullptr);
}

SignalWatch::~SignalWatch() {
    for (const Previous& previous : previous_)
        sigaction(previous.signal, &previous.action, nullptr);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

bool SignalWatch::Requested() {
    return firstSignal != 0;
}

int SignalWatch::Signal() {
    return firstSignal;
}

int SignalWatch::Descriptor() const {
    return signalPipe[0];
}

bool SignalWatch::Drain() {
    char bytes[64];
    bool received = false;
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0)
        received = true;
    return received;
}

} // namespace kestrum
