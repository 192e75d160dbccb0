#pragma once
// Paints a part of a patch map: the areas' grids, the modules as boxes with
// their labels, and the cables in their colours, each with a ring where it
// starts and a dot where it ends, on top of the labels. The work is bounded
// whatever the patch holds: only what is in view is drawn, labels and boxes
// are as many as readable boxes fit into the view, and cables are drawn in
// full when few, as plain lines when many, and only counted beyond that.
// A picture is drawn on any thread, from copies of what it shows, and stops
// short when asked to.

#include "widgets/PatchMapLayout.h"

#include <QFont>
#include <QImage>
#include <QPalette>
#include <cstddef>
#include <functional>
#include <memory>

class QPainter;

namespace kestrum {

// How the cables in view are drawn.
enum class CableDetail {
    Curves,  // each a hanging curve on an edge of the text's colour, with its ends marked
    Lines,   // straight lines, one path for each colour
    Counted, // not drawn: the map says how many there are
};

// Up to this many cables in view are drawn as curves, up to kMostCableLines
// as lines.
inline constexpr std::size_t kMostCableCurves = 1500;
inline constexpr std::size_t kMostCableLines = 20000;

CableDetail CableDetailFor(std::size_t cablesInView);

// What a painting drew, for tests and the benchmark.
struct MapDrawn {
    std::size_t boxes = 0;
    std::size_t labels = 0;
    std::size_t cablesInView = 0;
    CableDetail cables = CableDetail::Curves;
    bool whole = true; // false when the painting was stopped short
};

// Asked now and then while painting: true stops it.
using StopPainting = std::function<bool()>;

// Paints the part `view` of the layout's content (in its pixels) with the
// painter's origin at the view's top left. `font` is the map's: labels are
// drawn in it at the layout's label size. The background is left to the caller.
MapDrawn PaintPatchMap(QPainter& painter, const PatchMapLayout& layout, const QRectF& view,
                       const QPalette& palette, const QFont& font,
                       const StopPainting& stop = nullptr);

// What a picture of a map is drawn from: copies, so that it can be drawn on
// any thread while the map moves on.
struct MapPictureOrder {
    std::shared_ptr<const MapPlan> plan; // what the layout points into
    PatchMapLayout layout;
    QRectF view;      // the part of the layout's content drawn
    double ratio = 1; // device pixels to a logical pixel
    QPalette palette;
    QFont font;
};

struct MapPicture {
    std::shared_ptr<const MapPlan> plan; // the patch it shows
    QImage image;                        // of the view, on the palette's base colour
    QRectF view;
    QSizeF content; // of the layout it was drawn from
    MapDrawn drawn;
};

MapPicture DrawMapPicture(const MapPictureOrder& order, const StopPainting& stop = nullptr);

// The most a mark at a cable's end reaches from the end.
inline constexpr double kLargestEndRadius = 4.5;

// The room a label leaves on either side of its box, in cells `cellWidth`
// wide whose cables' ends are marked `endRadius` wide: past the connectors.
inline double LabelMarginFor(double cellWidth, double endRadius) {
    return kConnectorInset * cellWidth + endRadius + 2;
}

// The text that stands for cables too many to draw.
QString CountedCablesText(std::size_t cables);

} // namespace kestrum
