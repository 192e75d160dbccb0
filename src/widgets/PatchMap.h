#pragma once
// A picture of a patch: its modules as labelled boxes at their places on the
// grid of each area, and its cables between them in their colours (see
// PatchMapLayout.h and PatchMapPainter.h). At zoom 1 the picture fits its pane
// as well as readable labels allow; Ctrl+wheel, Ctrl+plus and Ctrl+minus zoom
// in and out, Ctrl+0 fits again, and a zoomed picture pans by dragging, by the
// scroll bars and by the arrow keys. Pointing at a module names it and its type.
//
// The picture is drawn once for each patch, size, zoom and place in it into
// an image, off the window's thread; every repaint shows the newest image:
// hovering, a tooltip, a window passing over cost nothing, and a picture that
// takes long to draw never holds up the window. Until the picture of a new
// size, zoom or place arrives, the one before stands in, scaled and moved to
// where its content now is. The plan it is drawn from is made off the
// window's thread too (PlanPatchMap).

#include "widgets/AsyncTask.h"
#include "widgets/PatchMapLayout.h"
#include "widgets/PatchMapPainter.h"

#include <QAbstractScrollArea>
#include <memory>
#include <optional>

class QHelpEvent;

namespace kestrum {

class PatchMap : public QAbstractScrollArea {
public:
    static constexpr double kLeastZoom = 1;
    static constexpr double kMostZoom = 8;
    // One step of Ctrl+plus, Ctrl+minus or the wheel.
    static constexpr double kZoomStep = 1.25;

    explicit PatchMap(QWidget* parent = nullptr);

    // The plan to draw; none draws an empty map. The zoom stays; the view
    // goes back to the top left.
    void SetPlan(std::shared_ptr<const MapPlan> plan);
    const MapPlan* Plan() const { return plan_.get(); }
    const PatchInfo* Patch() const { return plan_ ? plan_->patch.get() : nullptr; }

    double Zoom() const { return zoom_; }
    // Zooms to `zoom` (held between kLeastZoom and kMostZoom), keeping the
    // point `anchor` of the view where it is (its middle when none).
    void SetZoom(double zoom, std::optional<QPointF> anchor = std::nullopt);
    void ZoomIn();
    void ZoomOut();
    void ZoomToFit();

    // The layout for the view's present size and zoom.
    const PatchMapLayout& Layout() const { return layout_; }
    // The measures the layout is made with, from the map's font.
    MapMetrics Metrics() const;
    // Where the view's top left is in the layout's content.
    QPoint ViewOrigin() const;
    // The newest picture drawn, and what it shows.
    const MapPicture& Picture() const { return picture_; }
    const MapDrawn& Drawn() const { return picture_.drawn; }
    // True while the picture of what the map now shows is being drawn.
    bool Drawing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Relayout();
    void UpdateScrollBars();
    void UpdateCursor();
    bool Pannable() const;
    void Redraw();
    void StartDrawing();
    void PaintText(QPainter& painter, const QString& text);
    void ShowToolTip(const QHelpEvent& help);
    void DescribeToScreenReaders();

    std::shared_ptr<const MapPlan> plan_;
    double zoom_ = 1;
    PatchMapLayout layout_;
    std::optional<QPoint> dragFrom_; // where a drag that pans went on, in the view
    // The newest picture drawn, and whether another is wanted.
    MapPicture picture_;
    bool pictureWanted_ = false;
    // Last, so that it goes first, with its work.
    AsyncTask<MapPicture> draw_;
};

} // namespace kestrum
