/*
 * Lays out child widgets by an alignment stored on each of them as a dynamic property, so that
 * widgets other than panels can take part, and draws panels with bevels and a caption.
 * AlignChildren hands one shrinking rectangle through the Top, Left and Client passes, and each
 * child placed lays out its own children in turn. Setting a panel's bounds or alignment also lays
 * out its siblings through RealignAround; a resize event or a new bevel concerns only the panel's
 * own children.
 */
#include "widgets/Panel.h"

#include "widgets/Accessible.h"
#include "widgets/ErrorReport.h"
#include "widgets/QtText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariant>

namespace kestrum {

namespace {

const char* const kAlignProperty = "kestrumAlign";

// isHidden rather than !isVisible: children of a window not yet shown are not visible, but must be
// laid out all the same. A child that is a window of its own, such as a dialog, takes no room.
bool TakesPart(const QWidget& child) {
    return child.isWidgetType() && !child.isWindow() && !child.isHidden();
}

// Places every child of `parent` aligned as `align`, in creation order, and
// shrinks `area` by the room they take.
void PlaceAligned(QWidget& parent, Align align, QRect& area) {
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || !TakesPart(*child) || WidgetAlign(*child) != align)
            continue;
        QRect place;
        switch (align) {
        case Align::Top:
            place = QRect(area.left(), area.top(), area.width(), child->height());
            // setTop moves only the upper edge, so the area shrinks. In an area of 100 x 80,
            // strips 20 and 10 high land at y 0 and 20 and leave 50 pixels of height from y 30.
            area.setTop(area.top() + child->height());
            break;
        case Align::Left:
            // Strips taller than the parent leave a negative height, hence the lower bound of 0.
            place = QRect(area.left(), area.top(), child->width(), std::max(0, area.height()));
            area.setLeft(area.left() + child->width());
            break;
        case Align::Client:
            // The area is not reduced here, so a second Client child would get the same rectangle
            // as the first.
            place = QRect(area.left(), area.top(), std::max(0, area.width()),
                          std::max(0, area.height()));
            break;
        case Align::None:
            continue;
        }
        child->setGeometry(place);
        // Called directly because setGeometry sends no resize event when the size is unchanged,
        // and delays it while the child is not visible. The recursion ends at widgets without
        // aligned children.
        AlignChildren(*child);
    }
}

QColor BevelTopLeft(Bevel bevel, const QPalette& palette) {
    return bevel == Bevel::Lowered ? palette.color(QPalette::Dark) : palette.color(QPalette::Light);
}

QColor BevelBottomRight(Bevel bevel, const QPalette& palette) {
    return bevel == Bevel::Lowered ? palette.color(QPalette::Light) : palette.color(QPalette::Dark);
}

void DrawBevel(QPainter& painter, QRect rect, Bevel bevel, const QPalette& palette) {
    if (bevel == Bevel::None || rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.setPen(BevelTopLeft(bevel, palette));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    // Drawn second, so the two corners that both pairs of lines share take the bottom-right
    // colour.
    painter.setPen(BevelBottomRight(bevel, palette));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

} // namespace

void SetWidgetAlign(QWidget& widget, Align align) {
    widget.setProperty(kAlignProperty, static_cast<int>(align));
    RealignAround(widget);
}

Align WidgetAlign(const QWidget& widget) {
    const QVariant value = widget.property(kAlignProperty);
    // A widget that was never aligned lacks the property and counts as None.
    return value.isValid() ? static_cast<Align>(value.toInt()) : Align::None;
}

QRect AlignArea(const QWidget& parent) {
    QRect area = parent.rect();
    if (const auto* panel = dynamic_cast<const Panel*>(&parent)) {
        const int inset = panel->BevelInset();
        // With both bevels the inset is 2: a panel of 100 x 50 leaves 96 x 46 from (2, 2).
        area.adjust(inset, inset, -inset, -inset);
    }
    return area;
}

void AlignChildren(QWidget& parent) {
    QRect area = AlignArea(parent);
    PlaceAligned(parent, Align::Top, area);
    PlaceAligned(parent, Align::Left, area);
    PlaceAligned(parent, Align::Client, area);
}

void RealignAround(QWidget& widget) {
    AlignChildren(widget);
    // A window may have a parent too, but it is not placed inside it, so the parent's layout is
    // left alone.
    if (QWidget* parent = widget.parentWidget(); parent && !widget.isWindow())
        AlignChildren(*parent);
}

Panel::Panel(QWidget* parent) : QWidget(parent) {
    SetAccessibleRole(*this, QAccessible::Pane);
}

void Panel::SetAlign(Align align) {
    SetWidgetAlign(*this, align);
}

void Panel::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, std::max(0, width), std::max(0, height));
    RealignAround(*this);
}

void Panel::SetLeft(int left) {
    SetBounds(left, y(), width(), height());
}

void Panel::SetTop(int top) {
    SetBounds(x(), top, width(), height());
}

void Panel::SetWidth(int width) {
    SetBounds(x(), y(), width, height());
}

void Panel::SetHeight(int height) {
    SetBounds(x(), y(), width(), height);
}

int Panel::BevelInset() const {
    return (outer_ != Bevel::None ? 1 : 0) + (inner_ != Bevel::None ? 1 : 0);
}

void Panel::SetBevelOuter(Bevel bevel) {
    outer_ = bevel;
    // The inset may change while the panel's size does not, so no resize event would bring about
    // the new layout.
    AlignChildren(*this);
    update();
}

void Panel::SetBevelInner(Bevel bevel) {
    inner_ = bevel;
    AlignChildren(*this);
    update();
}

void Panel::SetColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
    setAutoFillBackground(true);
}

void Panel::SetCaption(const std::string& caption) {
    caption_ = caption;
    setAccessibleName(ToQt(caption_));
    update();
}

void Panel::paintEvent(QPaintEvent*) {
    GuardEvent([&] {
        QPainter painter(this);
        QRect rect = this->rect().adjusted(0, 0, -1, -1);
        DrawBevel(painter, rect, outer_, palette());
        // The inner bevel moves in by a pixel only when there is an outer one; alone, it takes the
        // outer one's place.
        if (outer_ != Bevel::None)
            rect.adjust(1, 1, -1, -1);
        DrawBevel(painter, rect, inner_, palette());
        if (!caption_.empty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(this->rect(), Qt::AlignCenter | Qt::TextShowMnemonic, ToQt(caption_));
        }
    });
}

void Panel::resizeEvent(QResizeEvent*) {
    // Covers sizes set from outside SetBounds, such as by the parent's layout. Laying out the
    // siblings here as well would enter that layout again while it is still running.
    GuardEvent([&] { AlignChildren(*this); });
}

void Panel::mousePressEvent(QMouseEvent* event) {
    leftClick_.Press(*event);
}

void Panel::mouseReleaseEvent(QMouseEvent* event) {
    leftClick_.Release(*event, rect(), OnClick);
}

} // namespace kestrum
