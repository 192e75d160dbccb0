#include "widgets/PatchMapPainter.h"

#include "core/CableColours.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

namespace kestrum {

namespace {

QColor CableColour(int code, const QPalette& palette) {
    if (const kestrum::CableColour* colour = FindCableColour(code))
        return QColor::fromRgb(static_cast<QRgb>(colour->rgb));
    return palette.color(QPalette::Text);
}

// Asks whether to stop every so many steps of a painting, not at each: the
// question costs more than a step.
class Interruption {
public:
    explicit Interruption(const StopPainting& stop) : stop_(stop) {}
    // A step of a loop that asks every `every` steps.
    bool Due(unsigned every = kCheapSteps) {
        if (!stopped_ && stop_ && ++steps_ % every == 0)
            stopped_ = stop_();
        return stopped_;
    }
    bool Stopped() const { return stopped_; }

    // Between steps that cost more than a look.
    static constexpr unsigned kCostlySteps = 8;

private:
    static constexpr unsigned kCheapSteps = 256;
    const StopPainting& stop_;
    unsigned steps_ = 0;
    bool stopped_ = false;
};

QString AreaTitle(MapAreaKind kind) {
    return kind == MapAreaKind::Poly ? QStringLiteral("Poly") : QStringLiteral("Common");
}

// A rectangle whose edges fall on the middle of device pixels, so that a line
// of one device pixel along them is sharp at any scale.
QRectF OnPixels(const QRectF& rect, double ratio) {
    const auto snap = [ratio](double at) { return (std::round(at * ratio) + 0.5) / ratio; };
    const double left = snap(rect.left());
    const double top = snap(rect.top());
    return {left, top, std::max(0.0, snap(rect.right()) - left - 1 / ratio),
            std::max(0.0, snap(rect.bottom()) - top - 1 / ratio)};
}

// A hairline of room between neighbouring boxes, when there is room for it.
QRectF ModuleBox(const PatchMapLayout& layout, const MapAreaPlace& place,
                 const PatchModule& module) {
    const QRectF cell = layout.ModuleBox(place, module);
    const double gap = cell.width() > 8 ? 1 : 0;
    return cell.adjusted(gap, gap / 2, -gap, -gap / 2);
}

// Each area's boxes in view, with their places.
struct BoxInView {
    QRectF box;
    const PatchModule* module;
};

std::vector<BoxInView> BoxesInView(const PatchMapLayout& layout, const QRectF& view,
                                   Interruption& interruption) {
    std::vector<BoxInView> boxes;
    for (const MapAreaPlace& place : layout.areas) {
        if (!place.grid.intersects(view))
            continue;
        for (const PatchModule* module : place.area->modules) {
            if (interruption.Due())
                return boxes;
            const QRectF box = ModuleBox(layout, place, *module);
            if (box.intersects(view))
                boxes.push_back({box, module});
        }
    }
    return boxes;
}

struct CableInView {
    QPointF from;
    QPointF to;
    const MapCable* cable;
};

std::vector<CableInView> CablesInView(const PatchMapLayout& layout, const QRectF& view,
                                      Interruption& interruption) {
    // A curve swings out of the line between its ends by up to two cells.
    const QRectF reach = view.adjusted(-2 * layout.cellWidth, -2 * layout.cellHeight,
                                       2 * layout.cellWidth, 2 * layout.cellHeight);
    std::vector<CableInView> cables;
    for (const MapAreaPlace& place : layout.areas) {
        for (const MapCable& cable : place.area->cables) {
            if (interruption.Due())
                return cables;
            const QPointF from = layout.ToPixels(place, cable.from);
            const QPointF to = layout.ToPixels(place, cable.to);
            const QRectF span = QRectF(from, to).normalized();
            if (span.right() >= reach.left() && span.left() <= reach.right() &&
                span.bottom() >= reach.top() && span.top() <= reach.bottom())
                cables.push_back({from, to, &cable});
        }
    }
    return cables;
}

void PaintAreas(QPainter& painter, const PatchMapLayout& layout, const QPalette& palette,
                const QFont& font) {
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const MapAreaPlace& place : layout.areas) {
        painter.setPen(palette.color(QPalette::PlaceholderText));
        painter.drawText(
            place.title, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(AreaTitle(place.area->kind), Qt::ElideRight, place.title.width()));
        painter.fillRect(place.grid, palette.alternateBase());
    }
}

void PaintBoxes(QPainter& painter, const std::vector<BoxInView>& boxes, const QPalette& palette,
                double ratio) {
    QColor border = palette.color(QPalette::WindowText);
    border.setAlphaF(0.45f);
    painter.setBrush(palette.button());
    painter.setPen(QPen(border, 1 / ratio));
    for (const BoxInView& box : boxes)
        painter.drawRoundedRect(OnPixels(box.box, ratio), 2, 2);
}

// The labels' font: the map's at the layout's size of a line.
QFont LabelFont(const QFont& font, double line) {
    QFont label(font);
    const QFontMetricsF metrics(font);
    const double pixels = QFontInfo(font).pixelSize() * line / metrics.height();
    label.setPixelSize(std::max(1, static_cast<int>(std::floor(pixels))));
    return label;
}

// The radius of the mark at a cable's end.
double EndRadius(const PatchMapLayout& layout) {
    return std::clamp(layout.cellHeight * 0.22, 2.2, kLargestEndRadius);
}

// Labels go over the cables, on a backing of the box's colour that lets them
// show through, so that a cable across a box never hides its name; they keep
// clear of the marks at the cables' ends on either side.
std::size_t PaintLabels(QPainter& painter, const std::vector<BoxInView>& boxes,
                        const PatchMapLayout& layout, const QPalette& palette, const QFont& font,
                        Interruption& interruption) {
    const double margin = LabelMarginFor(layout.cellWidth, EndRadius(layout));
    painter.setFont(LabelFont(font, layout.labelLine));
    const QFontMetricsF metrics(painter.font());
    QColor backing = palette.color(QPalette::Button);
    backing.setAlphaF(0.8f);
    painter.setPen(palette.color(QPalette::ButtonText));
    for (const BoxInView& box : boxes) {
        if (interruption.Due(Interruption::kCostlySteps))
            return 0;
        const double room = std::max(0.0, box.box.width() - 2 * margin);
        const QString text = metrics.elidedText(ModuleCaption(*box.module), Qt::ElideRight, room);
        const QRectF band(box.box.left() + margin, box.box.top(), room,
                          std::min(box.box.height(), metrics.height() + 2));
        painter.fillRect(
            QRectF(band.topLeft(), QSizeF(metrics.horizontalAdvance(text), band.height()))
                .adjusted(-1, 0, 1, 0),
            backing);
        painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return boxes.size();
}

// A cable leaves an output to the right and enters an input from the left,
// as a jack's plug would, and hangs a little on its way: which end is which
// shows even between boxes of one column. It swings out no further than a
// few rows or half a box, and never off the map.
QPainterPath CablePath(const CableInView& cable, const PatchMapLayout& layout) {
    const double span = std::abs(cable.to.x() - cable.from.x());
    const double reach =
        std::min(std::clamp(span * 0.4, 1.5 * layout.cellHeight, 6 * layout.cellHeight),
                 0.5 * layout.cellWidth);
    const double length = std::hypot(cable.to.x() - cable.from.x(), cable.to.y() - cable.from.y());
    const double sag = std::min(length / 5, 2 * layout.cellHeight);
    const double out = cable.cable->fromOutput ? reach : -reach;
    const auto onMap = [&layout](double x) { return std::clamp(x, 0.0, layout.content.width()); };
    QPainterPath path(cable.from);
    path.cubicTo(QPointF(onMap(cable.from.x() + out), cable.from.y() + sag),
                 QPointF(onMap(cable.to.x() - reach), cable.to.y() + sag), cable.to);
    return path;
}

double CableWidth(const PatchMapLayout& layout) {
    return std::clamp(layout.cellHeight / 6, 1.2, 3.0);
}

void PaintCurves(QPainter& painter, const std::vector<CableInView>& cables,
                 const PatchMapLayout& layout, const QPalette& palette,
                 Interruption& interruption) {
    const double width = CableWidth(layout);
    // An edge in the text colour keeps every cable colour visible on any
    // background: white cables on a light one, blue ones on a dark one.
    QColor edge = palette.color(QPalette::Text);
    edge.setAlphaF(0.3f);
    painter.setBrush(Qt::NoBrush);
    for (const CableInView& cable : cables) {
        if (interruption.Due(Interruption::kCostlySteps))
            return;
        const QPainterPath path = CablePath(cable, layout);
        painter.setPen(QPen(edge, width + 1.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
        painter.setPen(
            QPen(CableColour(cable.cable->colour, palette), width, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
}

// Lines drawn between two looks at whether to stop.
constexpr std::size_t kLinesAtOnce = 1024;

// The ends over everything: a ring where the cable starts, a dot where it ends.
void PaintCableEnds(QPainter& painter, const std::vector<CableInView>& cables,
                    const PatchMapLayout& layout, const QPalette& palette) {
    const double radius = EndRadius(layout);
    QColor edge = palette.color(QPalette::Text);
    edge.setAlphaF(0.6f);
    for (const CableInView& cable : cables) {
        const QColor colour = CableColour(cable.cable->colour, palette);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(colour);
        painter.drawEllipse(cable.to, radius, radius);
        painter.setBrush(palette.base());
        painter.setPen(QPen(colour, std::max(1.5, radius * 0.55)));
        painter.drawEllipse(cable.from, radius * 0.8, radius * 0.8);
    }
}

// Draws lines a batch at a time, looking between batches whether to stop.
bool DrawLines(QPainter& painter, const std::vector<QLineF>& lines, Interruption& interruption) {
    for (std::size_t at = 0; at < lines.size(); at += kLinesAtOnce) {
        if (interruption.Due(1))
            return false;
        painter.drawLines(lines.data() + at,
                          static_cast<int>(std::min(kLinesAtOnce, lines.size() - at)));
    }
    return true;
}

// All the lines on one edge of the text's colour, then each colour's lines
// over it: white and yellow show on a light background, blue on a dark one.
void PaintLines(QPainter& painter, const std::vector<CableInView>& cables, const QPalette& palette,
                Interruption& interruption) {
    // One batch for each colour of the table, one for any other code.
    std::array<std::vector<QLineF>, 8> batches;
    std::vector<QLineF> all;
    all.reserve(cables.size());
    for (const CableInView& cable : cables) {
        const auto slot = static_cast<std::size_t>(
            FindCableColour(cable.cable->colour) ? cable.cable->colour : 7);
        batches[slot].emplace_back(cable.from, cable.to);
        all.emplace_back(cable.from, cable.to);
    }
    QColor edge = palette.color(QPalette::Text);
    edge.setAlphaF(0.3f);
    painter.setPen(QPen(edge, 2.5));
    if (!DrawLines(painter, all, interruption))
        return;
    for (std::size_t slot = 0; slot < batches.size(); ++slot) {
        painter.setPen(
            QPen(CableColour(slot < 7 ? static_cast<int>(slot) : kNoCableColour, palette), 1.2));
        if (!DrawLines(painter, batches[slot], interruption))
            return;
    }
}

void PaintCountedCables(QPainter& painter, std::size_t count, const QRectF& view,
                        const QPalette& palette, const QFont& font) {
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(CountedCablesText(count), Qt::ElideRight,
                                            std::max(0.0, view.width() - 16));
    const QRectF band(view.left(), view.bottom() - metrics.height() - 8, view.width(),
                      metrics.height() + 8);
    QColor backing = palette.color(QPalette::Base);
    backing.setAlphaF(0.85f);
    painter.fillRect(band, backing);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(band.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

CableDetail CableDetailFor(std::size_t cablesInView) {
    if (cablesInView <= kMostCableCurves)
        return CableDetail::Curves;
    return cablesInView <= kMostCableLines ? CableDetail::Lines : CableDetail::Counted;
}

QString CountedCablesText(std::size_t cables) {
    return QStringLiteral("%1 cables in view: too many to draw")
        .arg(QLocale().toString(static_cast<qulonglong>(cables)));
}

MapDrawn PaintPatchMap(QPainter& painter, const PatchMapLayout& layout, const QRectF& view,
                       const QPalette& palette, const QFont& font, const StopPainting& stop) {
    MapDrawn drawn;
    Interruption interruption(stop);
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-view.topLeft());
    PaintAreas(painter, layout, palette, font);
    const std::vector<BoxInView> boxes = BoxesInView(layout, view, interruption);
    PaintBoxes(painter, boxes, palette, ratio);
    drawn.boxes = boxes.size();
    const std::vector<CableInView> cables = CablesInView(layout, view, interruption);
    drawn.cablesInView = cables.size();
    drawn.cables = CableDetailFor(cables.size());
    if (drawn.cables == CableDetail::Curves)
        PaintCurves(painter, cables, layout, palette, interruption);
    else if (drawn.cables == CableDetail::Lines)
        PaintLines(painter, cables, palette, interruption);
    drawn.labels = PaintLabels(painter, boxes, layout, palette, font, interruption);
    if (!interruption.Stopped() && drawn.cables == CableDetail::Curves)
        PaintCableEnds(painter, cables, layout, palette);
    else if (!interruption.Stopped() && drawn.cables == CableDetail::Counted)
        PaintCountedCables(painter, cables.size(), view, palette, font);
    painter.restore();
    drawn.whole = !interruption.Stopped();
    return drawn;
}

MapPicture DrawMapPicture(const MapPictureOrder& order, const StopPainting& stop) {
    MapPicture picture;
    picture.plan = order.plan;
    picture.view = order.view;
    picture.content = order.layout.content;
    picture.image =
        QImage((order.view.size() * order.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (picture.image.isNull())
        return picture;
    picture.image.setDevicePixelRatio(order.ratio);
    picture.image.fill(order.palette.color(QPalette::Base));
    QPainter painter(&picture.image);
    picture.drawn =
        PaintPatchMap(painter, order.layout, order.view, order.palette, order.font, stop);
    return picture;
}

} // namespace kestrum
