#pragma once
// The rules a window's layout keeps whatever its numbers: each of the named
// controls lies whole inside the window, has a size, and overlaps none of the
// others. The numbers of the design stay in the window's code; a test names
// the controls that must keep the rules, and reads any number it needs from
// the code.

#include <QLabel>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace kestrum::test {

struct NamedControl {
    std::string name;
    const QWidget* widget;
};

// The place of `control` in the client area of `window`, an ancestor of it. A
// label counts as high as its line of text: its widget often reaches further
// down, under the control built after it, which is drawn over it.
inline QRect PlaceIn(const QWidget& window, const QWidget& control) {
    QSize size = control.size();
    if (qobject_cast<const QLabel*>(&control) != nullptr)
        size.setHeight(std::min(size.height(), control.fontMetrics().height()));
    return QRect(control.mapTo(&window, QPoint(0, 0)), size);
}

// What breaks the rules, a line a fault; empty when nothing does.
inline std::string LayoutFaults(const QWidget& window, const std::vector<NamedControl>& controls) {
    std::string faults;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QRect place = PlaceIn(window, *controls[i].widget);
        if (place.isEmpty())
            faults += controls[i].name + " has no size\n";
        else if (!window.rect().contains(place))
            faults += controls[i].name + " reaches out of the window\n";
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (place.intersects(PlaceIn(window, *controls[j].widget)))
                faults += controls[i].name + " overlaps " + controls[j].name + "\n";
        }
    }
    return faults;
}

} // namespace kestrum::test
