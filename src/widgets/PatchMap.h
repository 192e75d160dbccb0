#pragma once
// A picture of a patch: its modules as labelled boxes at their places on the
// grid of each area, and its cables between them in their colours. It is
// drawn from the patch's PatchInfo straight onto the screen at every paint,
// so that it stays sharp at any scale, in the colours of the window's palette.

#include "widgets/PatchMapLayout.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace kestrum {

class PatchMap : public QWidget {
public:
    explicit PatchMap(QWidget* parent = nullptr);

    // The patch to draw; none draws an empty map.
    void SetPatch(std::shared_ptr<const PatchInfo> info);
    const PatchInfo* Patch() const { return info_.get(); }

    // The layout for the map's present size.
    const PatchMapLayout& Layout() const;
    // The measures the layout is made with, from the map's font.
    MapMetrics Metrics() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DescribeToScreenReaders();

    std::shared_ptr<const PatchInfo> info_;
    // Made again only when the patch or the size changed.
    mutable std::optional<PatchMapLayout> layout_;
    mutable QSize layoutSize_;
};

} // namespace kestrum
