/*
 * Places a patch's modules and cables on a surface in two stages. PlanPatchMap does what depends
 * on the patch alone: it picks the modules and cables to draw and puts cable ends in grid units.
 * LayOutPatchMap then fits the areas into a pane for a font and zoom, going over areas and not
 * modules, so it can run on each resize. The layout points into the plan and the plan into the
 * patch, so each must outlive what is made from it. Hit tests and pixel positions use the cell
 * size of the finished layout.
 */
#include "widgets/PatchMapLayout.h"

#include "widgets/QtText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrum {

namespace {

// The rows between two connectors of one side of a box.
constexpr double kConnectorSpacing = 0.5;
// More of a label than a box can show is not looked at: a patch may hold
// megabytes there.
constexpr std::size_t kLongestCaption = 64;

// Cut in bytes before the conversion, so a huge label costs no more than a short one.
QString FromPatch(std::string_view bytes) {
    return FromPatchText(bytes.substr(0, kLongestCaption));
}

MapArea PlanArea(MapAreaKind kind, const PatchArea& area) {
    MapArea planned;
    planned.kind = kind;
    const GridExtent extent = area.Extent();
    // At least one cell each way, so that an area without modules gives no zero to divide by.
    planned.extent = {std::max(1, extent.columns), std::max(1, extent.rows)};
    std::vector<bool> taken(static_cast<std::size_t>(planned.extent.columns) *
                            static_cast<std::size_t>(planned.extent.rows));
    for (const PatchModule& module : area.modules) {
        if (!module.OnGrid())
            continue;
        // Cells are numbered row by row: with 4 columns, row 2 and column 3 give 11. This relies
        // on the extent covering each module that is on the grid.
        const auto place = static_cast<std::size_t>(module.row) *
                               static_cast<std::size_t>(planned.extent.columns) +
                           static_cast<std::size_t>(module.column);
        // The first module at a place wins. Just the top cell is compared, so a tall module
        // reaching over one below it does not remove that one.
        if (taken[place])
            continue;
        taken[place] = true;
        planned.modules.push_back(&module);
    }
    planned.cables.reserve(area.cables.size());
    for (const PatchCable& cable : area.cables) {
        // Looked up in the whole area, not among the planned modules: a cable to a module left out
        // as a duplicate is still drawn, to the same place on the grid.
        const PatchModule* from = area.FindModule(cable.source.module);
        const PatchModule* to = area.FindModule(cable.destination.module);
        if (from == nullptr || to == nullptr || !from->OnGrid() || !to->OnGrid())
            continue;
        planned.cables.push_back({cable.colour, ConnectorPoint(*from, cable.source),
                                  ConnectorPoint(*to, cable.destination), !cable.JoinsInputs()});
    }
    return planned;
}

// The areas one over the other, or side by side: whichever gives the larger
// cells. A patch of many rows in a wide pane reads better side by side.
enum class Arrangement { Stacked, SideBySide };

struct Fit {
    Arrangement arrangement = Arrangement::Stacked;
    QSizeF room; // for the grids alone: without margins, titles and gaps
    int columns = 0;
    int rows = 0;
    QSizeF cell; // filling the room, as flat as allowed
};

// The cell that fills `columns` by `rows` into the room, as flat as allowed.
QSizeF FillingCell(QSizeF room, int columns, int rows, const MapMetrics& metrics) {
    // A pane smaller than its margins and titles leaves negative room, taken as 0 here;
    // BoundedCell then raises the cell to a readable size.
    double width = std::max(0.0, room.width() / columns);
    double height = std::max(0.0, room.height() / rows);
    // Only the side that is too long is cut, so the cell still fits. Room of 600 by 400 for 6
    // columns and 40 rows gives 100 by 10; with a largest aspect of 4 that becomes 40 by 10.
    if (width > height * metrics.maxAspect)
        width = height * metrics.maxAspect;
    else if (width < height * metrics.minAspect)
        height = width / metrics.minAspect;
    return {width, height};
}

Fit FitAreas(const std::vector<MapArea>& areas, QSizeF pane, const MapMetrics& metrics,
             Arrangement arrangement) {
    const auto count = static_cast<double>(areas.size());
    const bool stacked = arrangement == Arrangement::Stacked;
    int columns = 0;
    int rows = 0;
    for (const MapArea& area : areas) {
        // Stacked areas share columns and add up rows; side by side it is the reverse. Areas of 5
        // by 20 and 3 by 10 need 5 by 30 or 8 by 20. Each stacked area has a title line of its
        // own, while areas side by side share one.
        columns = stacked ? std::max(columns, area.extent.columns) : columns + area.extent.columns;
        rows = stacked ? rows + area.extent.rows : std::max(rows, area.extent.rows);
    }
    const double gaps = (count - 1) * metrics.areaGap;
    const QSizeF room(pane.width() - 2 * metrics.margin - (stacked ? 0 : gaps),
                      pane.height() - 2 * metrics.margin -
                          (stacked ? count * metrics.titleHeight + gaps : metrics.titleHeight));
    return {arrangement, room, columns, rows, FillingCell(room, columns, rows, metrics)};
}

bool Larger(QSizeF cell, QSizeF than) {
    // Height decides, and width only between equal heights. Equal cells are not larger, so a tie
    // stays stacked.
    return cell.height() != than.height() ? cell.height() > than.height()
                                          : cell.width() > than.width();
}

// The filling cell, no taller than the text warrants and no smaller than a
// readable label needs. Where a readable label makes the cell taller than
// the room holds, the map scrolls down, and the cell still fills the room
// across as far as its flatness allows.
QSizeF BoundedCell(const Fit& fit, const MapMetrics& metrics, int smallestRows) {
    double height = std::min(fit.cell.height(), metrics.labelLine * metrics.mostLinesPerCell);
    double width = std::min(fit.cell.width(), height * metrics.maxAspect);
    // The shortest module must hold one line: a line of 12 pixels over 2 rows needs rows of 6.
    const double leastHeight = metrics.smallestLabelLine / std::max(1, smallestRows);
    if (height < leastHeight) {
        height = leastHeight;
        width = std::clamp(fit.room.width() / fit.columns, height * metrics.minAspect,
                           height * metrics.maxAspect);
    }
    // Comes last and only ever raises the height, so the least height set above still holds on
    // return.
    if (width < metrics.smallestLabelWidth) {
        width = metrics.smallestLabelWidth;
        height = std::max(height, width / metrics.maxAspect);
    }
    return {width, height};
}

MapAreaPlace PlaceArea(const MapArea& area, QPointF topLeft, double titleWidth, QSizeF cell,
                       const MapMetrics& metrics) {
    MapAreaPlace place;
    place.area = &area;
    place.title = QRectF(topLeft, QSizeF(titleWidth, metrics.titleHeight));
    place.grid = QRectF(topLeft.x(), topLeft.y() + metrics.titleHeight,
                        area.extent.columns * cell.width(), area.extent.rows * cell.height());
    // Side by side, the title is given no width and takes that of its grid; stacked, it spans the
    // room, or the grid once that is wider.
    place.title.setWidth(std::max(titleWidth, place.grid.width()));
    return place;
}

} // namespace

// The result is never null: a missing patch, or one with no module on the grid, gives a plan
// without areas.
std::shared_ptr<const MapPlan> PlanPatchMap(std::shared_ptr<const PatchInfo> patch) {
    auto plan = std::make_shared<MapPlan>();
    plan->patch = std::move(patch);
    if (plan->patch == nullptr)
        return plan;
    int smallest = std::numeric_limits<int>::max();
    for (const auto& [kind, area] : {std::pair{MapAreaKind::Poly, &plan->patch->poly},
                                     std::pair{MapAreaKind::Common, &plan->patch->common}}) {
        MapArea planned = PlanArea(kind, *area);
        // An area with nothing to show takes no room and gets no title.
        if (planned.modules.empty())
            continue;
        for (const PatchModule* module : planned.modules)
            smallest = std::min(smallest, module->height);
        plan->areas.push_back(std::move(planned));
    }
    if (!plan->areas.empty())
        plan->smallestModuleRows = std::max(1, smallest);
    return plan;
}

QPointF ConnectorPoint(const PatchModule& module, const CableEnd& end) {
    const bool output = end.kind == ConnectorKind::Output;
    const double x = module.column + (output ? 1 - kConnectorInset : kConnectorInset);
    // Connectors past the bottom of the box gather half a row above its lower edge. In a module at
    // row 2 of height 2, connector 3 would lie at 2 + 0.5 + 1.5 = 4 and is held at 3.5.
    const double lowest = module.row + module.height - 0.5;
    const double y = module.row + 0.5 + end.connector * kConnectorSpacing;
    return {x, std::min(y, lowest)};
}

PatchMapLayout LayOutPatchMap(const MapPlan& plan, QSizeF pane, const MapMetrics& metrics,
                              double zoom) {
    PatchMapLayout layout;
    if (plan.areas.empty())
        return layout;
    Fit fit = FitAreas(plan.areas, pane, metrics, Arrangement::Stacked);
    const Fit side = FitAreas(plan.areas, pane, metrics, Arrangement::SideBySide);
    if (plan.areas.size() > 1 && Larger(side.cell, fit.cell))
        fit = side;
    // Zoomed after the bounds, so they shape the fit alone and zoom 2 gives cells of exactly twice
    // the size.
    const QSizeF cell = BoundedCell(fit, metrics, plan.smallestModuleRows) * zoom;
    layout.cellWidth = cell.width();
    layout.cellHeight = cell.height();
    // Text grows with the zoom but stays within the shortest box: a line of 16 at zoom 2 would be
    // 32, yet a box of 2 rows of 12 pixels holds it at 24. The smallest readable line wins over
    // both.
    layout.labelLine =
        std::max(metrics.smallestLabelLine,
                 std::min(metrics.labelLine * zoom, plan.smallestModuleRows * cell.height()));
    QPointF topLeft(metrics.margin, metrics.margin);
    QPointF farthest = topLeft;
    for (const MapArea& area : plan.areas) {
        const bool stacked = fit.arrangement == Arrangement::Stacked;
        // The reference is good until the next emplace_back, which may move the places; it is not
        // used beyond this round.
        const MapAreaPlace& place = layout.areas.emplace_back(
            PlaceArea(area, topLeft, stacked ? fit.room.width() : 0, cell, metrics));
        farthest.setX(std::max(farthest.x(), std::max(place.grid.right(), place.title.right())));
        farthest.setY(std::max(farthest.y(), place.grid.bottom()));
        if (stacked)
            topLeft.setY(place.grid.bottom() + metrics.areaGap);
        else
            topLeft.setX(place.grid.right() + metrics.areaGap);
    }
    layout.content = QSizeF(farthest.x() + metrics.margin, farthest.y() + metrics.margin);
    return layout;
}

QRectF PatchMapLayout::ModuleBox(const MapAreaPlace& place, const PatchModule& module) const {
    // The place must come from this layout, as its grid was sized with the same cells.
    return {place.grid.left() + module.column * cellWidth,
            place.grid.top() + module.row * cellHeight, cellWidth, module.height * cellHeight};
}

QPointF PatchMapLayout::ToPixels(const MapAreaPlace& place, QPointF gridPoint) const {
    return {place.grid.left() + gridPoint.x() * cellWidth,
            place.grid.top() + gridPoint.y() * cellHeight};
}

MapHit ModuleAt(const PatchMapLayout& layout, QPointF point) {
    for (const MapAreaPlace& place : layout.areas) {
        if (!place.grid.contains(point))
            continue;
        // With the grid at 10 and cells 60 wide, x = 250 is column 4. The row keeps its fraction,
        // as a module spans several: one at row 2 of height 3 takes 2 up to, but not including, 5.
        const int column = static_cast<int>((point.x() - place.grid.left()) / layout.cellWidth);
        const double row = (point.y() - place.grid.top()) / layout.cellHeight;
        for (const PatchModule* module : place.area->modules) {
            if (module->column == column && row >= module->row &&
                row < module->row + module->height)
                return {&place, module};
        }
    }
    return {};
}

QString ModuleCaption(const PatchModule& module) {
    // Trimmed after the cut, so a label that begins with more blanks than the cut keeps counts as
    // empty and the type name stands in.
    const QString label = FromPatch(module.label).trimmed();
    if (!label.isEmpty())
        return label;
    if (!module.typeName.empty())
        return FromPatch(module.typeName);
    return QStringLiteral("Type %1").arg(module.type);
}

QString ModuleDescription(const PatchModule& module) {
    const QString caption = ModuleCaption(module);
    const QString type = module.typeName.empty() ? QStringLiteral("type %1").arg(module.type)
                                                 : FromPatch(module.typeName);
    // A module without a label already has its type name as caption, which is then said once; a
    // label "Lead" on a type "Osc" gives "Lead (Osc)".
    if (caption == type)
        return caption;
    return QStringLiteral("%1 (%2)").arg(caption, type);
}

} // namespace kestrum
