#pragma once
// Where the patch map puts things, worked out apart from any painting: the
// voice area over the common area (or beside it, where that gives larger
// cells), each a grid in which a module is a box one column wide and as many
// rows tall as its type, placed at its column and row, and the cables as lines
// between connector points on the boxes. The grid's cells are scaled to the
// space given, wider than tall as the editor draws them, but not so flat that
// a label no longer fits.

#include "core/PatchInfo.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace kestrum {

enum class MapAreaKind { Poly, Common };

// The measures the layout works with, in logical pixels.
struct MapMetrics {
    double margin = 4;      // around everything
    double titleHeight = 0; // the band above each area that holds its name
    double areaGap = 6;     // between the two areas
    double maxCellWidth = 120;
    double maxCellHeight = 16;
    // How much wider than tall a cell is: at most as flat as the editor's
    // cells (255 by 15), at least as square as this minimum.
    double minAspect = 3;
    double maxAspect = 17;
};

struct MapCableLine {
    int colour = kNoCableColour;
    QPointF from;
    QPointF to;
};

struct MapAreaLayout {
    MapAreaKind kind = MapAreaKind::Poly;
    const PatchArea* area = nullptr;
    QRectF title; // the band above the grid that holds the area's name
    QRectF grid;  // the columns and rows the modules reach
    // One for each module of the area, in the area's order.
    std::vector<QRectF> modules;
    // The cables whose two modules the area holds, in the area's order.
    std::vector<MapCableLine> cables;
};

struct PatchMapLayout {
    double cellWidth = 0;
    double cellHeight = 0;
    // The areas that hold modules, the voice area first; none when the patch
    // has no module or the space is too small to draw one.
    std::vector<MapAreaLayout> areas;
};

PatchMapLayout LayOutPatchMap(const PatchInfo& info, QSizeF space, const MapMetrics& metrics);

// Where a cable meets a module drawn in `box`: inputs along the left side of
// the box, outputs along the right, one above the other from the top, a half
// row apart, never below the box.
QPointF ConnectorPoint(const QRectF& box, const CableEnd& end, double cellHeight);

// The module under a point of the map; none when the point is on no module.
struct MapHit {
    const MapAreaLayout* area = nullptr;
    const PatchModule* module = nullptr;
};
MapHit ModuleAt(const PatchMapLayout& layout, QPointF point);

// The text a module's box shows: its label, or its type's name when the
// label is blank, or "Type N" for a type the table does not hold.
QString ModuleCaption(const PatchModule& module);
// The module's label and type together, for its tooltip.
QString ModuleDescription(const PatchModule& module);

} // namespace kestrum
