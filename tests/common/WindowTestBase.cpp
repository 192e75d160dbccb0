#include "common/WindowTestBase.h"

namespace kestrum::test {

void WindowTestBase::init() {
    errors = std::make_unique<FakeMessageBoxes>();
    if (fakes_.screen)
        screen = std::make_unique<FakeScreen>(1920, 1080);
    if (fakes_.launcher)
        launcher = std::make_unique<RecordingLauncher>();
    ws = std::make_unique<Workspace>();
}

void WindowTestBase::cleanup() {
    ws.reset();
    // Stays null when the test did not ask for it; reset() then does nothing.
    launcher.reset();
    screen.reset();
    errors.reset();
}

} // namespace kestrum::test
