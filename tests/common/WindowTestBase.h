#pragma once
// The fixture of the tests that drive the program's windows. Before each test:
// the stand-in for the error boxes, those the test asks for beside it (the
// screen, the start of programs), and a fresh workspace; after it the
// workspace goes first (its windows save their settings, reporting to the
// stand-ins still there), then the stand-ins. A test class derives from it and
// names the stand-ins in its constructor; one that needs more before or after
// each test defines init() or cleanup() itself and calls these.

#include "common/FakeDialogs.h"
#include "common/RecordingLauncher.h"
#include "common/Workspace.h"

#include <QObject>
#include <memory>

namespace kestrum::test {

// The stand-ins beside the error boxes.
struct WindowTestFakes {
    bool screen = false;   // a screen of 1920 by 1080
    bool launcher = false; // programs are not started, only recorded
};

class WindowTestBase : public QObject {
    Q_OBJECT

public:
    explicit WindowTestBase(WindowTestFakes fakes = {}) : fakes_(fakes) {}

protected slots:
    void init();
    void cleanup();

protected:
    std::unique_ptr<FakeMessageBoxes> errors;
    std::unique_ptr<FakeScreen> screen;
    std::unique_ptr<RecordingLauncher> launcher;
    std::unique_ptr<Workspace> ws;

private:
    WindowTestFakes fakes_;
};

} // namespace kestrum::test
