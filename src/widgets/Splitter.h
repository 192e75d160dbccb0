#pragma once
// A bar between two columns that the user drags to change the width of the
// column on its left. While dragging only a hatched line shows where the edge
// will go; the column changes when the button is released, Esc cancels.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace kestrum {

class Panel;

class Splitter : public QWidget {
public:
    // Aligned Left, 3 pixels wide.
    explicit Splitter(QWidget* parent = nullptr);
    ~Splitter() override;

    // The column that the splitter resizes. Without one, the nearest column
    // aligned Left that was created before the splitter in the same parent.
    void SetResizeTarget(QWidget* target);
    QWidget* ResizeTarget() const;

    // Narrower than this, a column collapses to 0. The filler right of the
    // columns keeps this much too, or its own minimum width when larger.
    static constexpr int MinSize = 30;

    // Raised after a drag gave the column a width other than the one this
    // splitter set last (the first drag always counts).
    std::function<void()> OnMoved;

    // While dragging: the left edge of the drag line in the parent, else empty.
    std::optional<int> DragLinePosition() const;
    bool Dragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BeginDrag(int globalX);
    void FollowMouse(int globalX);
    void EndDrag();
    void CancelDrag();
    void StopDragging();
    int LargestWidth() const;
    int WidthFor(int globalX) const;
    void MoveLine();

    QPointer<QWidget> target_;
    bool dragging_ = false;
    int downX_ = 0;      // global x where the button went down
    int startWidth_ = 0; // the column's width then
    int maxWidth_ = 0;
    int newWidth_ = 0;
    int lastSet_ = -1; // the width this splitter gave its column last
    QPointer<QWidget> line_;
};

} // namespace kestrum
