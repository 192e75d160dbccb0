/*
 * Shows a planned patch in a scrolling viewport and turns wheel, keys and mouse into zoom and pan.
 * A new plan, zoom, size or font goes through Relayout, which makes the layout, then the scroll
 * bars and cursor, and ends in Redraw; scrolling and palette changes go to Redraw alone. Redraw
 * notes that a picture is wanted and either starts the drawing task or asks the running one to
 * stop, whose end then starts the next. Painting draws no modules: it stretches the newest
 * finished image over the place its content has now.
 */
#include "widgets/PatchMap.h"

#include "widgets/Accessible.h"
#include "widgets/FocusFrame.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kestrum {

namespace {

// The smallest label still readable: a part of the map's font, never below
// a few pixels.
constexpr double kSmallestLabelShare = 0.8;
constexpr int kSmallestLabelPixels = 7;
// Letters of the smallest label a box holds at least, before "…".
constexpr double kLeastLabelLetters = 4;

// Counts what the patch holds, so modules that the plan leaves out, off the grid or at a place
// already taken, are in the number too.
int CountModules(const PatchInfo& info) {
    return static_cast<int>(info.poly.modules.size() + info.common.modules.size());
}

int CountCables(const PatchInfo& info) {
    return static_cast<int>(info.poly.cables.size() + info.common.cables.size());
}

// Tests for Ctrl among the modifiers rather than for Ctrl alone: where plus needs Shift,
// Ctrl+Shift still zooms.
bool IsZoomKey(const QKeyEvent& event, int key) {
    return (event.modifiers() & Qt::ControlModifier) && event.key() == key;
}

} // namespace

PatchMap::PatchMap(QWidget* parent) : QAbstractScrollArea(parent) {
    SetAccessibleRole(*this, QAccessible::Graphic);
    setAccessibleName(QStringLiteral("Patch map"));
    horizontalScrollBar()->setAccessibleName(QStringLiteral("Patch map across"));
    verticalScrollBar()->setAccessibleName(QStringLiteral("Patch map up and down"));
    horizontalScrollBar()->setAccessibleDescription(
        QStringLiteral("Moves a zoomed map left and right"));
    verticalScrollBar()->setAccessibleDescription(QStringLiteral("Moves a zoomed map up and down"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    new FocusFrame(*this);
    draw_.onDone = [this](MapPicture picture) {
        // A picture stopped short is not shown, nor one of a patch shown
        // before; the one wanted since is drawn.
        if (picture.drawn.whole && picture.plan == plan_)
            picture_ = std::move(picture);
        // Redraw never starts a second task beside a running one, so a change made meanwhile is
        // served here. Without this the last change would stay undrawn.
        if (pictureWanted_)
            StartDrawing();
        viewport()->update();
    };
    DescribeToScreenReaders();
}

void PatchMap::SetPlan(std::shared_ptr<const MapPlan> plan) {
    // Compares pointers, not contents: another plan of an equal patch is laid out and drawn anew.
    if (plan == plan_)
        return;
    plan_ = std::move(plan);
    picture_ = {}; // of another patch
    // Laid out before anything is drawn: the layout before points into the
    // plan before, which may be gone.
    Relayout();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    DescribeToScreenReaders();
}

MapMetrics PatchMap::Metrics() const {
    const QFontMetricsF font(this->font());
    QFont smallestFont(this->font());
    // QFontInfo gives pixels even for a font set in points, where QFont::pixelSize gives -1. A
    // font of 13 pixels makes the smallest label 10 (13 * 0.8 = 10.4); one of 8 would make 6 and
    // is held at 7.
    const int pixels = QFontInfo(this->font()).pixelSize();
    smallestFont.setPixelSize(std::max(
        kSmallestLabelPixels, static_cast<int>(std::lround(pixels * kSmallestLabelShare))));
    const QFontMetricsF smallest(smallestFont);
    MapMetrics metrics;
    metrics.titleHeight = font.height();
    metrics.labelLine = font.height();
    // For a font below the least label size the "smallest" font is the taller one; the minimum
    // keeps this line from exceeding a normal one.
    metrics.smallestLabelLine = std::min(smallest.height(), font.height());
    // The room of a label is the box less its margins, which grow with it.
    const double letters = smallest.averageCharWidth() * kLeastLabelLetters +
                           smallest.horizontalAdvance(QChar(0x2026));
    // Solved for the width of the box: that width times (1 - 2 * kConnectorInset), less two
    // margins, must still hold the letters and the ellipsis.
    metrics.smallestLabelWidth =
        std::ceil((letters + 2 * LabelMarginFor(0, kLargestEndRadius)) / (1 - 2 * kConnectorInset));
    return metrics;
}

QPoint PatchMap::ViewOrigin() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void PatchMap::SetZoom(double zoom, std::optional<QPointF> anchor) {
    // Clamped before the comparison, so that a further step at either limit changes nothing and
    // costs no layout.
    zoom = std::clamp(zoom, kLeastZoom, kMostZoom);
    if (std::abs(zoom - zoom_) < 1e-9)
        return;
    const QPointF at =
        anchor.value_or(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
    // Both are read before Relayout, which replaces the layout and may pull the scroll values into
    // a new range.
    const QSizeF before = layout_.content;
    const QPointF origin = ViewOrigin();
    zoom_ = zoom;
    Relayout();
    if (before.isEmpty())
        return;
    // The ratio of the contents, not of the zooms: margins and titles keep their size while the
    // cells grow.
    const double across = layout_.content.width() / before.width();
    const double down = layout_.content.height() / before.height();
    // The content point under the anchor is scaled, then brought back under it. With origin 100,
    // anchor 200 and a content 1.5 times as wide: 300 * 1.5 - 200 = 250. The scroll bar holds the
    // result within its range.
    horizontalScrollBar()->setValue(
        static_cast<int>(std::lround((origin.x() + at.x()) * across - at.x())));
    verticalScrollBar()->setValue(
        static_cast<int>(std::lround((origin.y() + at.y()) * down - at.y())));
}

void PatchMap::ZoomIn() {
    SetZoom(zoom_ * kZoomStep);
}

void PatchMap::ZoomOut() {
    // Steps back to the fit exactly, whatever steps led away from it.
    const double out = zoom_ / kZoomStep;
    // Anything within a twentieth of the fit becomes the fit: from 1.3 a step gives 1.04, which
    // would look like the fit yet leave a sliver to scroll.
    SetZoom(out < kLeastZoom * 1.05 ? kLeastZoom : out);
}

void PatchMap::ZoomToFit() {
    SetZoom(kLeastZoom);
}

// The order matters: the cursor depends on the scroll ranges, and a drawing started by Redraw
// takes its view from the scroll values, which the new ranges may have moved.
void PatchMap::Relayout() {
    layout_ = plan_ ? LayOutPatchMap(*plan_, QSizeF(viewport()->size()), Metrics(), zoom_)
                    : PatchMapLayout{};
    UpdateScrollBars();
    UpdateCursor();
    Redraw();
}

void PatchMap::UpdateScrollBars() {
    const QSize view = viewport()->size();
    const QSize content = layout_.content.toSize();
    const auto set = [](QScrollBar* bar, int contentLength, int viewLength, double step) {
        // Content 900 wide in a view of 600 gives 0 to 300; content that fits gives 0 to 0, which
        // Pannable reads as nothing to drag.
        bar->setRange(0, std::max(0, contentLength - viewLength));
        bar->setPageStep(std::max(1, viewLength));
        bar->setSingleStep(std::max(1, static_cast<int>(std::lround(step))));
    };
    set(horizontalScrollBar(), content.width(), view.width(), layout_.cellWidth / 2);
    set(verticalScrollBar(), content.height(), view.height(), layout_.cellHeight * 2);
}

bool PatchMap::Pannable() const {
    return horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
}

void PatchMap::UpdateCursor() {
    if (dragFrom_)
        viewport()->setCursor(Qt::ClosedHandCursor);
    else if (Pannable())
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

bool PatchMap::Drawing() const {
    return draw_.Running() || pictureWanted_;
}

void PatchMap::Redraw() {
    // Repaints at once with the old picture in its new place, without waiting for the new one.
    viewport()->update();
    if (plan_ == nullptr || layout_.areas.empty()) {
        picture_ = {};
        // Cleared so that the end of a drawing now being stopped starts no other.
        pictureWanted_ = false;
        draw_.RequestStop();
        return;
    }
    // A flag, not a queue: however many changes arrive during one drawing, a single new one
    // follows, made from the state at that time. It is set before the stop is asked for, so that
    // the done handler finds it.
    pictureWanted_ = true;
    if (draw_.Running())
        draw_.RequestStop();
    else
        StartDrawing();
}

void PatchMap::StartDrawing() {
    // Cleared before the order is made, so that from here on the flag stands for changes this
    // order does not know of.
    pictureWanted_ = false;
    MapPictureOrder order{
        plan_,     layout_, QRectF(ViewOrigin(), QSizeF(viewport()->size())), devicePixelRatioF(),
        palette(), font()};
    // The task captures the order alone and not the map, so the worker's thread reads no member of
    // the widget. It polls for a stop, which lets an outdated drawing end early.
    draw_.Start(
        [order = std::move(order)](AsyncTask<MapPicture>::Control& control) {
            return DrawMapPicture(order, [&control] { return control.StopRequested(); });
        },
        AsyncTask<MapPicture>::Thread::Pool);
}

void PatchMap::PaintText(QPainter& painter, const QString& text) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void PatchMap::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    // A plan without areas says so in words; with no plan at all the view stays blank.
    if (plan_ != nullptr && layout_.areas.empty()) {
        PaintText(painter, QStringLiteral("No modules"));
        return;
    }
    // Also keeps the divisions below from a content of no width or height.
    if (picture_.image.isNull() || picture_.content.isEmpty())
        return;
    // On a screen of another scale the picture is drawn again, sharp.
    if (picture_.image.devicePixelRatio() != devicePixelRatioF() && !Drawing())
        Redraw();
    // The picture stands where its content is now: moved when the view
    // moved, scaled when the layout changed since it was drawn.
    const double across = layout_.content.width() / picture_.content.width();
    const double down = layout_.content.height() / picture_.content.height();
    const QPointF origin = ViewOrigin();
    // For example, a picture whose view began at 100, in content since grown from 1000 to 1500
    // wide, now begins at 150; with the view scrolled to 120 it is painted at 30, half as wide
    // again.
    const QRectF target(picture_.view.left() * across - origin.x(),
                        picture_.view.top() * down - origin.y(), picture_.view.width() * across,
                        picture_.view.height() * down);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_.image);
}

void PatchMap::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Comes for the viewport's size, so also when a scroll bar appears or goes; the fit is then
    // made for the room left.
    Relayout();
}

// Scroll bars, drags, keys and the setValue calls of SetPlan and SetZoom all end here. The image
// covers just the view it was drawn for, so each move needs another.
void PatchMap::scrollContentsBy(int, int) {
    Redraw();
}

bool PatchMap::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        ShowToolTip(*static_cast<QHelpEvent*>(event));
        return true;
    }
    // The base class hands paint, resize, wheel and mouse events of the viewport on to the
    // handlers of this class; without this call they would not run.
    return QAbstractScrollArea::viewportEvent(event);
}

void PatchMap::ShowToolTip(const QHelpEvent& help) {
    const MapHit hit = ModuleAt(layout_, QPointF(help.pos() + ViewOrigin()));
    if (hit.module != nullptr)
        QToolTip::showText(help.globalPos(), ModuleDescription(*hit.module), viewport());
    else
        QToolTip::hideText();
}

void PatchMap::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // A notch is 120; a touchpad sends smaller steps, which zoom as smoothly.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        SetZoom(zoom_ * std::pow(kZoomStep, notches), event->position());
    // Accepted even when nothing zoomed, so that Ctrl+wheel does not scroll a widget around the
    // map.
    event->accept();
}

void PatchMap::keyPressEvent(QKeyEvent* event) {
    // Equal counts as plus because many keyboards have both on one key. Keys not matched here, the
    // arrows among them, go to the base class, which scrolls.
    if (IsZoomKey(*event, Qt::Key_Plus) || IsZoomKey(*event, Qt::Key_Equal) ||
        event->matches(QKeySequence::ZoomIn))
        ZoomIn();
    else if (IsZoomKey(*event, Qt::Key_Minus) || event->matches(QKeySequence::ZoomOut))
        ZoomOut();
    else if (IsZoomKey(*event, Qt::Key_0))
        ZoomToFit();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void PatchMap::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !Pannable()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Kept in view coordinates: a place in the content would shift under the pointer as the drag
    // scrolls.
    dragFrom_ = event->position().toPoint();
    UpdateCursor();
    event->accept();
}

void PatchMap::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - *dragFrom_;
    // Each move counts from the one before. A pointer going from 200 to 190 adds 10 to the scroll
    // value, and after a push past the end the map follows again as soon as the pointer turns
    // back.
    dragFrom_ = at;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
    event->accept();
}

void PatchMap::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button leaves the drag going.
    if (!dragFrom_ || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    dragFrom_.reset();
    UpdateCursor();
    event->accept();
}

void PatchMap::changeEvent(QEvent* event) {
    // The font sets the label measures and so the cell sizes; the palette changes colours alone,
    // so the layout can stay.
    if (event->type() == QEvent::FontChange)
        Relayout();
    else if (event->type() == QEvent::PaletteChange)
        Redraw();
    QAbstractScrollArea::changeEvent(event);
}

QSize PatchMap::sizeHint() const {
    const QFontMetrics font(this->font());
    return {font.averageCharWidth() * 30, font.height() * 8};
}

QSize PatchMap::minimumSizeHint() const {
    // Lets a splitter shrink the map down to nothing.
    return {0, 0};
}

void PatchMap::DescribeToScreenReaders() {
    const PatchInfo* info = Patch();
    if (info == nullptr) {
        setAccessibleDescription(QStringLiteral("No patch is shown"));
        return;
    }
    setAccessibleDescription(QStringLiteral("%1 modules and %2 cables; point at a module to see "
                                            "its name; Ctrl+plus and Ctrl+minus zoom, Ctrl+0 fits")
                                 .arg(CountModules(*info))
                                 .arg(CountCables(*info)));
}

} // namespace kestrum
