#pragma once
// The user at a window that the code under test shows, a dialog shown
// modally above all: the action runs each time the program shows the window,
// as it is being shown and before a modal showing's loop runs, so that what
// it does (a click, keys, a result) lands in the middle of the showing. A
// showing by the window system alone (the window coming back from being
// minimised) does not count. It watches from outside the window, for the
// lifetime of this object.

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <utility>

namespace kestrum::test {

class WhenShown : public QObject {
public:
    WhenShown(QWidget& window, std::function<void()> action) : action_(std::move(action)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && !event->spontaneous())
            action_();
        return false;
    }

private:
    std::function<void()> action_;
};

} // namespace kestrum::test
