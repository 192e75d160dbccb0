#include "units/ShutdownSignals.h"

#include "support/Error.h"
#include "widgets/ErrorReport.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kestrum {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe is process-wide because a signal handler can reach nothing else.
int signalPipe[2] = {-1, -1};

extern "C" void WriteSignalByte(int signalNumber) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    // A full pipe already holds a pending request to end; nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void SetHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

ShutdownSignals::ShutdownSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Error("Cannot watch for the end of the session");
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { DrainPipe(); });
    sigset_t mask;
    sigemptyset(&mask);
    for (int signalNumber : kSignals) {
        SetHandler(signalNumber, WriteSignalByte);
        sigaddset(&mask, signalNumber);
    }
    // A mask inherited from whoever started us must not keep the session's end
    // away; a signal that arrived while blocked is delivered now.
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
}

ShutdownSignals::~ShutdownSignals() {
    for (int signalNumber : kSignals)
        SetHandler(signalNumber, SIG_DFL);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void ShutdownSignals::DrainPipe() {
    char bytes[64];
    bool received = false;
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0)
        received = true;
    if (received)
        GuardEvent([this] { onSignal_(); });
}

} // namespace kestrum
