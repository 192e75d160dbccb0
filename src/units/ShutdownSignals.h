#pragma once
// Ending the program the normal way when the desktop session ends or the user
// interrupts it: SIGTERM, SIGHUP and SIGINT become a call on the event loop, so
// that the main window closes and the settings are saved. The signals are
// noted by the one signal watch (platform/SignalWatch.h); everything else runs
// in the loop.

#include "platform/SignalWatch.h"

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace kestrum {

class ShutdownSignals : public QObject {
public:
    // Watches the signals; `onSignal` runs on the event loop for each signal.
    explicit ShutdownSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~ShutdownSignals() override;

    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    void Wake();

    std::function<void()> onSignal_;
    SignalWatch watch_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kestrum
