/*
 * Overlays a control with a child widget that is shown and hidden by the control's own focus
 * events, seen through an event filter.
 */
#include "widgets/FocusFrame.h"

#include <QEvent>
#include <QPainter>

namespace kestrum {

FocusFrame::FocusFrame(QWidget& control) : QWidget(&control), control_(control) {
    // The frame covers the whole control, so mouse events must pass through it to what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control.rect());
    setVisible(control.hasFocus());
    control.installEventFilter(this);
}

bool FocusFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &control_) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(control_.rect());
            break;
        case QEvent::FocusIn:
            raise(); // over the children the control made since
            show();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        default:
            break;
        }
    }
    // The base filter returns false, so the control still handles the events seen here.
    return QWidget::eventFilter(watched, event);
}

void FocusFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    const QRect r = rect();
    painter.fillRect(r.left(), r.top(), r.width(), Thickness, colour);
    // QRect's bottom() is top + height - 1: at height 100 it is 99, so the strip starts at 98 and
    // covers rows 98 and 99. The right edge works the same way.
    painter.fillRect(r.left(), r.bottom() - Thickness + 1, r.width(), Thickness, colour);
    painter.fillRect(r.left(), r.top(), Thickness, r.height(), colour);
    painter.fillRect(r.right() - Thickness + 1, r.top(), Thickness, r.height(), colour);
}

} // namespace kestrum
