#include "widgets/PatchMapLayout.h"

#include <algorithm>

namespace kestrum {

namespace {

// The rows between two connectors of one side of a box.
constexpr double kConnectorSpacing = 0.5;
// How far in from the box's side a connector sits, as a part of its width.
constexpr double kConnectorInset = 0.12;

struct AreaToDraw {
    MapAreaKind kind;
    const PatchArea* area;
    GridExtent extent;
};

std::vector<AreaToDraw> AreasToDraw(const PatchInfo& info) {
    std::vector<AreaToDraw> areas;
    for (const auto& [kind, area] :
         {std::pair{MapAreaKind::Poly, &info.poly}, std::pair{MapAreaKind::Common, &info.common}}) {
        if (area->modules.empty())
            continue;
        const GridExtent extent = area->Extent();
        areas.push_back({kind, area, {std::max(1, extent.columns), std::max(1, extent.rows)}});
    }
    return areas;
}

// The cell that fits `columns` by `rows` into the room, within the metrics' bounds.
QSizeF CellSize(QSizeF room, int columns, int rows, const MapMetrics& metrics) {
    double width = std::min(room.width() / columns, metrics.maxCellWidth);
    double height = std::min(room.height() / rows, metrics.maxCellHeight);
    if (width > height * metrics.maxAspect)
        width = height * metrics.maxAspect;
    if (width < height * metrics.minAspect)
        height = width / metrics.minAspect;
    return {width, height};
}

MapAreaLayout LayOutArea(const AreaToDraw& toDraw, QPointF topLeft, double titleWidth, QSizeF cell,
                         const MapMetrics& metrics) {
    MapAreaLayout area;
    area.kind = toDraw.kind;
    area.area = toDraw.area;
    area.title = QRectF(topLeft, QSizeF(titleWidth, metrics.titleHeight));
    area.grid = QRectF(topLeft.x(), topLeft.y() + metrics.titleHeight,
                       toDraw.extent.columns * cell.width(), toDraw.extent.rows * cell.height());
    for (const PatchModule& module : toDraw.area->modules) {
        area.modules.emplace_back(area.grid.left() + module.column * cell.width(),
                                  area.grid.top() + module.row * cell.height(), cell.width(),
                                  module.height * cell.height());
    }
    const auto boxOf = [&](int index) -> const QRectF* {
        const PatchModule* module = toDraw.area->FindModule(index);
        if (module == nullptr)
            return nullptr;
        return &area.modules[static_cast<std::size_t>(module - toDraw.area->modules.data())];
    };
    for (const PatchCable& cable : toDraw.area->cables) {
        const QRectF* from = boxOf(cable.source.module);
        const QRectF* to = boxOf(cable.destination.module);
        if (from == nullptr || to == nullptr)
            continue;
        area.cables.push_back({cable.colour, ConnectorPoint(*from, cable.source, cell.height()),
                               ConnectorPoint(*to, cable.destination, cell.height())});
    }
    return area;
}

} // namespace

namespace {

// The areas one over the other, or side by side: whichever gives the larger
// cells. A patch of many rows in a wide space reads better side by side.
enum class Arrangement { Stacked, SideBySide };

struct Fit {
    Arrangement arrangement;
    QSizeF room; // for the grids alone: without margins, titles and gaps
    QSizeF cell;
};

Fit FitAreas(const std::vector<AreaToDraw>& toDraw, QSizeF space, const MapMetrics& metrics,
             Arrangement arrangement) {
    const auto count = static_cast<double>(toDraw.size());
    const bool stacked = arrangement == Arrangement::Stacked;
    int columns = 0;
    int rows = 0;
    for (const AreaToDraw& area : toDraw) {
        columns = stacked ? std::max(columns, area.extent.columns) : columns + area.extent.columns;
        rows = stacked ? rows + area.extent.rows : std::max(rows, area.extent.rows);
    }
    const double gaps = (count - 1) * metrics.areaGap;
    const QSizeF room(space.width() - 2 * metrics.margin - (stacked ? 0 : gaps),
                      space.height() - 2 * metrics.margin -
                          (stacked ? count * metrics.titleHeight + gaps : metrics.titleHeight));
    if (room.width() <= 0 || room.height() <= 0)
        return {arrangement, room, {}};
    return {arrangement, room, CellSize(room, columns, rows, metrics)};
}

bool Larger(QSizeF cell, QSizeF than) {
    return cell.height() != than.height() ? cell.height() > than.height()
                                          : cell.width() > than.width();
}

} // namespace

PatchMapLayout LayOutPatchMap(const PatchInfo& info, QSizeF space, const MapMetrics& metrics) {
    PatchMapLayout layout;
    const std::vector<AreaToDraw> toDraw = AreasToDraw(info);
    if (toDraw.empty())
        return layout;
    Fit fit = FitAreas(toDraw, space, metrics, Arrangement::Stacked);
    const Fit side = FitAreas(toDraw, space, metrics, Arrangement::SideBySide);
    if (Larger(side.cell, fit.cell))
        fit = side;
    if (fit.cell.isEmpty())
        return layout;
    layout.cellWidth = fit.cell.width();
    layout.cellHeight = fit.cell.height();
    QPointF topLeft(metrics.margin, metrics.margin);
    for (const AreaToDraw& area : toDraw) {
        if (fit.arrangement == Arrangement::Stacked) {
            layout.areas.push_back(LayOutArea(area, topLeft, fit.room.width(), fit.cell, metrics));
            topLeft.setY(layout.areas.back().grid.bottom() + metrics.areaGap);
        } else {
            const double width = area.extent.columns * fit.cell.width();
            layout.areas.push_back(LayOutArea(area, topLeft, width, fit.cell, metrics));
            topLeft.setX(layout.areas.back().grid.right() + metrics.areaGap);
        }
    }
    return layout;
}

QPointF ConnectorPoint(const QRectF& box, const CableEnd& end, double cellHeight) {
    const bool output = end.kind == ConnectorKind::Output;
    const double x = output ? box.right() - kConnectorInset * box.width()
                            : box.left() + kConnectorInset * box.width();
    const double lowest = box.bottom() - cellHeight / 2;
    const double y = box.top() + cellHeight / 2 + end.connector * kConnectorSpacing * cellHeight;
    return {x, std::min(y, lowest)};
}

MapHit ModuleAt(const PatchMapLayout& layout, QPointF point) {
    for (const MapAreaLayout& area : layout.areas) {
        for (std::size_t i = 0; i < area.modules.size(); ++i) {
            if (area.modules[i].contains(point))
                return {&area, &area.area->modules[i]};
        }
    }
    return {};
}

QString ModuleCaption(const PatchModule& module) {
    const QString label =
        QString::fromLatin1(module.label.data(), static_cast<qsizetype>(module.label.size()))
            .trimmed();
    if (!label.isEmpty())
        return label;
    if (!module.typeName.empty())
        return QString::fromLatin1(module.typeName.data(),
                                   static_cast<qsizetype>(module.typeName.size()));
    return QStringLiteral("Type %1").arg(module.type);
}

QString ModuleDescription(const PatchModule& module) {
    const QString caption = ModuleCaption(module);
    const QString type = module.typeName.empty()
                             ? QStringLiteral("type %1").arg(module.type)
                             : QString::fromLatin1(module.typeName.data(),
                                                   static_cast<qsizetype>(module.typeName.size()));
    if (caption == type)
        return caption;
    return QStringLiteral("%1 (%2)").arg(caption, type);
}

} // namespace kestrum
