#pragma once
// Panels and the alignment rules that lay out a window: strips along the top,
// columns along the left and a control that fills the rest, the way the
// program's windows were designed.

#include "widgets/LeftClick.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <string>

namespace kestrum {

enum class Align {
    None,   // keeps its own bounds
    Top,    // a strip along the parent's top edge over the full width; keeps its height
    Left,   // a column along the left edge over the height the strips leave; keeps its width
    Client, // fills what the strips and columns leave
};

// Alignment of any control, a panel or not. Aligned children are laid out in
// the order they were created: first every Top strip, then every Left column,
// then the Client filler. Hidden controls take no room.
void SetWidgetAlign(QWidget& widget, Align align);
Align WidgetAlign(const QWidget& widget);

// Lays out the aligned children of `parent` within its client area, and then
// those of each aligned child in turn.
void AlignChildren(QWidget& parent);

// To call after `widget` changed its own size or alignment: lays out its
// children and then its siblings, so that a column grown by a splitter pushes
// the columns right of it along.
void RealignAround(QWidget& widget);

// The part of `parent` in which its aligned children are placed (inside a
// panel's bevels).
QRect AlignArea(const QWidget& parent);

enum class Bevel { None, Lowered, Raised };

class Panel : public QWidget {
public:
    explicit Panel(QWidget* parent = nullptr);

    void SetAlign(Align align);

    // Place and size in pixels relative to the parent. For an aligned panel
    // only the size that its alignment keeps matters (height of a strip, width
    // of a column); the layout sets the rest.
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }

    // One-pixel bevels; by default neither is drawn. Each bevel drawn narrows
    // the area of the aligned children by one pixel on every side.
    void SetBevelOuter(Bevel bevel);
    void SetBevelInner(Bevel bevel);
    Bevel BevelOuter() const { return outer_; }
    Bevel BevelInner() const { return inner_; }
    int BevelInset() const;

    // By default the panel shows its parent's colour.
    void SetColor(const QColor& color);

    // Text drawn in the middle of the panel; empty by default.
    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return caption_; }

    // Raised by a click of the left mouse button in the panel.
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Qt's setters of the bounds would skip laying out the panels around this
    // one: only ours are open to callers. (The layout itself places panels
    // as plain widgets.)
    using QWidget::move;
    using QWidget::resize;
    using QWidget::setGeometry;

    Bevel outer_ = Bevel::None;
    Bevel inner_ = Bevel::None;
    std::string caption_;
    LeftClick leftClick_;
};

} // namespace kestrum
