#include "widgets/PatchMap.h"

#include "core/CableColours.h"
#include "widgets/Accessible.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace kestrum {

namespace {

QColor CableColour(int code, const QPalette& palette) {
    if (const kestrum::CableColour* colour = FindCableColour(code))
        return QColor::fromRgb(static_cast<QRgb>(colour->rgb));
    return palette.color(QPalette::Text);
}

// A cable hangs a little below the straight line between its ends, as a real
// cable does, so that two cables between the same boxes stay apart.
QPainterPath CablePath(const MapCableLine& cable, double cellHeight) {
    const QPointF middle = (cable.from + cable.to) / 2;
    const QPointF span = cable.to - cable.from;
    const double length = std::hypot(span.x(), span.y());
    const double sag = std::min(length / 4, cellHeight * 3);
    QPainterPath path(cable.from);
    path.quadTo(middle + QPointF(0, sag), cable.to);
    return path;
}

QString AreaTitle(MapAreaKind kind) {
    return kind == MapAreaKind::Poly ? QStringLiteral("Poly") : QStringLiteral("Common");
}

int CountModules(const PatchInfo& info) {
    return static_cast<int>(info.poly.modules.size() + info.common.modules.size());
}

int CountCables(const PatchInfo& info) {
    return static_cast<int>(info.poly.cables.size() + info.common.cables.size());
}

// Labels smaller than this are not drawn: the tooltip names the module.
constexpr int kSmallestLabelPixels = 7;

// The font of the labels: the map's own, or smaller where a module of the
// smallest height would not hold a line of it.
QFont LabelFont(const QFont& font, double cellHeight) {
    QFont label(font);
    const int pixels = QFontInfo(font).pixelSize();
    const auto fits = static_cast<int>(kUnknownModuleHeight * cellHeight * 0.7);
    if (fits < pixels)
        label.setPixelSize(std::max(1, fits));
    return label;
}

// A hairline of room between neighbouring boxes, when there is room for it.
QRectF ModuleBox(const QRectF& cell) {
    const double gap = cell.width() > 8 ? 1 : 0;
    return cell.adjusted(gap, gap / 2, -gap, -gap / 2);
}

void PaintModules(QPainter& painter, const MapAreaLayout& area, const QPalette& palette) {
    QColor border = palette.color(QPalette::WindowText);
    border.setAlphaF(0.45f);
    painter.setBrush(palette.button());
    painter.setPen(QPen(border, 1));
    for (const QRectF& cell : area.modules)
        painter.drawRoundedRect(ModuleBox(cell), 2, 2);
}

// Labels go over the cables, on a backing of the box's colour, so that a
// cable across a box never hides its name.
void PaintLabels(QPainter& painter, const MapAreaLayout& area, double cellHeight,
                 const QPalette& palette) {
    painter.save();
    painter.setFont(LabelFont(painter.font(), cellHeight));
    const QFontMetricsF metrics(painter.font());
    if (QFontInfo(painter.font()).pixelSize() < kSmallestLabelPixels) {
        painter.restore();
        return;
    }
    QColor backing = palette.color(QPalette::Button);
    backing.setAlphaF(0.85f);
    painter.setPen(palette.color(QPalette::ButtonText));
    for (std::size_t i = 0; i < area.modules.size(); ++i) {
        const QRectF box = ModuleBox(area.modules[i]);
        if (box.width() < metrics.averageCharWidth() * 3)
            continue;
        const double room = box.width() - 6;
        const QString text =
            metrics.elidedText(ModuleCaption(area.area->modules[i]), Qt::ElideRight, room);
        const QRectF line(box.left() + 3, box.top() + 1, room, metrics.height());
        painter.fillRect(
            QRectF(line.topLeft(), QSizeF(metrics.horizontalAdvance(text), line.height()))
                .adjusted(-1, 0, 1, 0),
            backing);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter.restore();
}

void PaintCables(QPainter& painter, const MapAreaLayout& area, double cellHeight,
                 const QPalette& palette) {
    const double width = std::clamp(cellHeight / 6, 1.2, 3.0);
    // An edge in the text colour keeps every cable colour visible on any
    // background: white cables on a light one, blue ones on a dark one.
    QColor edge = palette.color(QPalette::Text);
    edge.setAlphaF(0.35f);
    painter.setBrush(Qt::NoBrush);
    for (const MapCableLine& cable : area.cables) {
        const QPainterPath path = CablePath(cable, cellHeight);
        painter.setPen(QPen(edge, width + 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
        painter.setPen(
            QPen(CableColour(cable.colour, palette), width, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
}

} // namespace

PatchMap::PatchMap(QWidget* parent) : QWidget(parent) {
    SetAccessibleRole(*this, QAccessible::Graphic);
    setAccessibleName(QStringLiteral("Patch map"));
    DescribeToScreenReaders();
}

void PatchMap::SetPatch(std::shared_ptr<const PatchInfo> info) {
    if (info == info_)
        return;
    info_ = std::move(info);
    layout_.reset();
    DescribeToScreenReaders();
    update();
}

MapMetrics PatchMap::Metrics() const {
    const QFontMetricsF font(this->font());
    MapMetrics metrics;
    metrics.titleHeight = font.height();
    // A module of the smallest height holds a line of its label, and a cell
    // at its widest a label of a dozen letters.
    metrics.maxCellHeight = std::max(8.0, std::ceil(font.height() * 0.75));
    metrics.maxCellWidth = std::ceil(font.averageCharWidth() * 14);
    return metrics;
}

const PatchMapLayout& PatchMap::Layout() const {
    if (!layout_ || layoutSize_ != size()) {
        static const PatchInfo kNoPatch;
        layout_ = LayOutPatchMap(info_ ? *info_ : kNoPatch, QSizeF(size()), Metrics());
        layoutSize_ = size();
    }
    return *layout_;
}

QSize PatchMap::sizeHint() const {
    const QFontMetrics font(this->font());
    return {font.averageCharWidth() * 30, font.height() * 8};
}

QSize PatchMap::minimumSizeHint() const {
    return {0, 0};
}

void PatchMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.base());
    if (info_ == nullptr)
        return;
    const PatchMapLayout& layout = Layout();
    if (layout.areas.empty()) {
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         CountModules(*info_) == 0 ? QStringLiteral("No modules") : QString());
        return;
    }
    const QFontMetricsF metrics(font());
    for (const MapAreaLayout& area : layout.areas) {
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(
            area.title, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(AreaTitle(area.kind), Qt::ElideRight, area.title.width()));
        painter.fillRect(area.grid, colours.alternateBase());
        PaintModules(painter, area, colours);
    }
    for (const MapAreaLayout& area : layout.areas)
        PaintCables(painter, area, layout.cellHeight, colours);
    for (const MapAreaLayout& area : layout.areas)
        PaintLabels(painter, area, layout.cellHeight, colours);
}

bool PatchMap::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const MapHit hit = ModuleAt(Layout(), help->pos());
    if (hit.module != nullptr)
        QToolTip::showText(help->globalPos(), ModuleDescription(*hit.module), this);
    else
        QToolTip::hideText();
    return true;
}

void PatchMap::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        layout_.reset();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void PatchMap::DescribeToScreenReaders() {
    if (info_ == nullptr) {
        setAccessibleDescription(QStringLiteral("No patch is shown"));
        return;
    }
    setAccessibleDescription(QStringLiteral("%1 modules and %2 cables; point at a module to see "
                                            "its name")
                                 .arg(CountModules(*info_))
                                 .arg(CountCables(*info_)));
}

} // namespace kestrum
