#pragma once
// A click as the program's controls understand it: the left button pressed
// and released over the same control. Forms, panels and labels share it.

#include "widgets/ErrorReport.h"

#include <QMouseEvent>
#include <QRect>
#include <functional>

namespace kestrum {

class LeftClick {
public:
    void Press(const QMouseEvent& event) { pressed_ = event.button() == Qt::LeftButton; }

    // Ends the press; raises `onClick` when a left click over `area` is complete.
    void Release(const QMouseEvent& event, const QRect& area,
                 const std::function<void()>& onClick) {
        const bool click = pressed_ && event.button() == Qt::LeftButton &&
                           area.contains(event.position().toPoint());
        pressed_ = false;
        if (click && onClick)
            GuardEvent([&] { onClick(); });
    }

private:
    bool pressed_ = false;
};

} // namespace kestrum
