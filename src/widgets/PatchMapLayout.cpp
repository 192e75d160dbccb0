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

PatchMapLayout LayOutPatchMap(const PatchInfo& info, QSizeF space, const MapMetrics& metrics) {
    PatchMapLayout layout;
    const std::vector<AreaToDraw> toDraw = AreasToDraw(info);
    if (toDraw.empty())
        return layout;
    int columns = 0;
    int rows = 0;
    for (const AreaToDraw& area : toDraw) {
        columns = std::max(columns, area.extent.columns);
        rows += area.extent.rows;
    }
    const auto areaCount = static_cast<double>(toDraw.size());
    const QSizeF room(space.width() - 2 * metrics.margin, space.height() - 2 * metrics.margin -
                                                              areaCount * metrics.titleHeight -
                                                              (areaCount - 1) * metrics.areaGap);
    if (room.width() <= 0 || room.height() <= 0)
        return layout;
    const QSizeF cell = CellSize(room, columns, rows, metrics);
    layout.cellWidth = cell.width();
    layout.cellHeight = cell.height();
    QPointF topLeft(metrics.margin, metrics.margin);
    for (const AreaToDraw& area : toDraw) {
        layout.areas.push_back(LayOutArea(area, topLeft, room.width(), cell, metrics));
        topLeft.setY(layout.areas.back().grid.bottom() + metrics.areaGap);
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
