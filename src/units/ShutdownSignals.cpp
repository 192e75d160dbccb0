/*
 * Carries signals from the watch's descriptor to the event loop: the notifier fires when the
 * descriptor can be read, and Wake drains it and runs the callback.
 */
#include "units/ShutdownSignals.h"

#include "widgets/ErrorReport.h"

#include <QSocketNotifier>
#include <csignal>

namespace kestrum {

ShutdownSignals::ShutdownSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)),
      watch_({SIGTERM, SIGHUP, SIGINT}, SignalWatch::Inherited::Unblock) {
    notifier_ = new QSocketNotifier(watch_.Descriptor(), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Wake(); });
}

// The notifier goes before the watch closes the pipe it watches.
ShutdownSignals::~ShutdownSignals() {
    delete notifier_;
}

void ShutdownSignals::Wake() {
    // Drained first: a descriptor left readable would make the notifier fire again.
    if (watch_.Drain())
        GuardEvent([this] { onSignal_(); });
}

} // namespace kestrum
