#pragma once
// Ending the program the normal way when the desktop session ends or the user
// interrupts it: SIGTERM, SIGHUP and SIGINT become a call on the event loop, so
// that the main window closes and the settings are saved. The signal handler
// itself only writes one byte into a pipe; everything else runs in the loop.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace kestrum {

class ShutdownSignals : public QObject {
public:
    // Installs the handlers; `onSignal` runs on the event loop for each signal.
    explicit ShutdownSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    // Puts the default handlers back.
    ~ShutdownSignals() override;

    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    void DrainPipe();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kestrum
