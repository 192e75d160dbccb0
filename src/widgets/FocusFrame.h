#pragma once
// Shows which control has the keyboard focus: while it has it, a frame in the
// palette's highlight colour lines the control's edge. The browser's lists
// need it: the desktop's style marks their current row at most, so a keyboard
// user cannot tell which list the keys go to.

#include <QWidget>

namespace kestrum {

class FocusFrame : public QWidget {
public:
    static constexpr int Thickness = 2;

    // Lines `control`, as a child of it laid over its other children.
    explicit FocusFrame(QWidget& control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget& control_;
};

} // namespace kestrum
