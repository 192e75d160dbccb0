#pragma once
// Where the patch map puts things, worked out apart from any painting, in two
// steps. The plan, made once per patch and on any thread, holds each area's
// modules and cables in grid units: a module is a box one column wide and as
// many rows tall as its type, at its column and row; a cable runs between
// connector points on two boxes. The layout, made for each size of the map's
// pane, font and zoom, costs the same for any patch: it fixes the size of a
// grid cell and where each area's grid stands, which turns grid units into
// pixels.
//
// Cells grow to fill the pane, the voice area over the common area or beside
// it, whichever gives larger cells; wider than tall as the editor draws them,
// within bounds of flatness, and no taller than the labels warrant. They never
// grow so small that the smallest module cannot hold a line of the smallest
// readable label: the map then scrolls.

#include "core/PatchInfo.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

namespace kestrum {

enum class MapAreaKind { Poly, Common };

// A cable, its ends in grid units (a module's box at column c, row r spans c
// to c + 1 and r to r + height).
struct MapCable {
    int colour = kNoCableColour;
    QPointF from;           // at its source
    QPointF to;             // at its destination, always an input
    bool fromOutput = true; // else it continues the input at its source

    bool operator==(const MapCable&) const = default;
};

struct MapArea {
    MapAreaKind kind = MapAreaKind::Poly;
    GridExtent extent; // at least one column and one row
    // The modules on the grid, one for each place: a module at the place of
    // an earlier one would be drawn under it, unseen.
    std::vector<const PatchModule*> modules;
    // The cables between two modules on the grid, in the area's order.
    std::vector<MapCable> cables;
};

struct MapPlan {
    std::shared_ptr<const PatchInfo> patch; // what the modules point into
    // The areas with modules on the grid, the voice area first.
    std::vector<MapArea> areas;
    // Rows of the smallest module drawn: it must hold a line of its label.
    int smallestModuleRows = kUnknownModuleHeight;
};

// Plans the map of a patch; none plans an empty map. Runs on any thread.
std::shared_ptr<const MapPlan> PlanPatchMap(std::shared_ptr<const PatchInfo> patch);

// Where a cable meets a module, in grid units: inputs along the left side of
// the box, outputs along the right, one above the other from the middle of
// the top row, a half row apart, never below the middle of the bottom row.
QPointF ConnectorPoint(const PatchModule& module, const CableEnd& end);
// How far in from its box's side a connector sits, as a part of the box's width.
inline constexpr double kConnectorInset = 0.05;

// The measures a layout is made with, in logical pixels, from the map's font.
struct MapMetrics {
    double margin = 4;              // around everything
    double titleHeight = 14;        // the band above each area that holds its name
    double areaGap = 6;             // between the two areas
    double labelLine = 14;          // a line of the map's font: labels are no larger at zoom 1
    double smallestLabelLine = 11;  // of the smallest label still readable
    double smallestLabelWidth = 32; // a few letters of it, the least room for a label
    // How much wider than tall a cell is: at least as square as the minimum;
    // at most twice as flat as the editor's cells (255 by 15), so that a patch
    // of many rows still fills a wide pane: a box holds one line of label.
    double minAspect = 3;
    double maxAspect = 34;
    // At zoom 1 a cell is at most this many label lines tall: a small patch
    // in a large pane is not blown up beyond its text.
    double mostLinesPerCell = 1.5;
};

struct MapAreaPlace {
    const MapArea* area = nullptr;
    QRectF title; // the band above the grid that holds the area's name
    QRectF grid;  // the columns and rows the modules reach
};

struct PatchMapLayout {
    double cellWidth = 0;
    double cellHeight = 0;
    // The height of a line of the labels: the map's font, or smaller where a
    // module of the smallest height would not hold it, never below the least
    // readable.
    double labelLine = 0;
    // All the map takes, margins included: larger than the pane when zoomed,
    // or when the pane is too small for readable labels.
    QSizeF content;
    // The areas that hold modules, the voice area first; none when the patch
    // has none.
    std::vector<MapAreaPlace> areas;

    QRectF ModuleBox(const MapAreaPlace& place, const PatchModule& module) const;
    QPointF ToPixels(const MapAreaPlace& place, QPointF gridPoint) const;
};

// The layout of a plan in a pane of that size; `zoom` 1 is the fit.
PatchMapLayout LayOutPatchMap(const MapPlan& plan, QSizeF pane, const MapMetrics& metrics,
                              double zoom = 1);

// The module under a point of the map; none when the point is on no module.
struct MapHit {
    const MapAreaPlace* place = nullptr;
    const PatchModule* module = nullptr;
};
MapHit ModuleAt(const PatchMapLayout& layout, QPointF point);

// The text a module's box shows: its label, or its type's name when the
// label is blank, or "Type N" for a type the table does not hold. A label is
// cut to what a box can show.
QString ModuleCaption(const PatchModule& module);
// The module's label and type together, for its tooltip.
QString ModuleDescription(const PatchModule& module);

} // namespace kestrum
