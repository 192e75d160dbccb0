/*
 * Turns a left-button press, moves and release into a new width for one column. The press freezes
 * the starting width and the upper limit; moves then change only newWidth_ and the drag line, so
 * cancelling has nothing to undo. Release, Esc and the destructor meet in StopDragging, which
 * removes the line and the application-wide key filter, and only the release goes on to resize the
 * column and raise OnMoved. dragging_ gates the handlers, so a release that follows Esc does
 * nothing.
 */
#include "widgets/Splitter.h"

#include "widgets/Accessible.h"
#include "widgets/ErrorReport.h"
#include "widgets/Panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kestrum {

namespace {

constexpr int kSplitterWidth = 3;

// The colour of an active window's border on the classic desktop.
const QColor kActiveBorder(0xB4, 0xB4, 0xB4);

// The hatched line that shows where the column's edge will go.
class DragLine : public QWidget {
public:
    explicit DragLine(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }
};

// What the filler right of the columns keeps: its own minimum width, and
// MinSize at least.
int FillerMinimum(const QWidget& parent) {
    int least = Splitter::MinSize;
    for (QObject* object : parent.children()) {
        auto* sibling = qobject_cast<QWidget*>(object);
        // Dialogs can be children too, but as windows of their own they take no room here. Of
        // several fillers, the largest minimum counts.
        if (sibling && !sibling->isHidden() && !sibling->isWindow() &&
            WidgetAlign(*sibling) == Align::Client)
            least = std::max(least, sibling->minimumWidth());
    }
    return least;
}

} // namespace

Splitter::Splitter(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
    resize(kSplitterWidth, height());
    SetWidgetAlign(*this, Align::Left);
    SetAccessibleRole(*this, QAccessible::Separator);
    setAccessibleName(QStringLiteral("Column edge"));
    setAccessibleDescription(QStringLiteral("Drag to change the width of the column on its left"));
}

Splitter::~Splitter() {
    // The line is a child of the parent, not of the splitter, so without this it would outlive a
    // splitter destroyed in mid-drag.
    StopDragging();
}

void Splitter::SetResizeTarget(QWidget* target) {
    target_ = target;
}

QWidget* Splitter::ResizeTarget() const {
    // A QPointer reads null once its widget is destroyed, so the search below then takes over.
    if (target_)
        return target_;
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    QWidget* before = nullptr;
    // Later matches replace earlier ones and the walk ends at this splitter, so the last column
    // before it wins. Other splitters are aligned Left too and must be passed over.
    for (QObject* object : parent->children()) {
        if (object == this)
            break;
        auto* sibling = qobject_cast<QWidget*>(object);
        if (sibling && !sibling->isHidden() && WidgetAlign(*sibling) == Align::Left &&
            !dynamic_cast<Splitter*>(sibling))
            before = sibling;
    }
    return before;
}

std::optional<int> Splitter::DragLinePosition() const {
    if (!dragging_ || !line_)
        return std::nullopt;
    return line_->x();
}

// The widest the column may become so that the filler keeps its minimum.
int Splitter::LargestWidth() const {
    QWidget* parent = parentWidget();
    QWidget* target = ResizeTarget();
    if (!parent || !target)
        return 0;
    int room = AlignArea(*parent).width();
    for (QObject* object : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(object);
        if (sibling && !sibling->isHidden() && !sibling->isWindow() &&
            WidgetAlign(*sibling) == Align::Left)
            room -= sibling->width();
    }
    // The loop also took off the column's own width, so it is added back. With an area of 600, a
    // column of 200, this splitter of 3 and a filler minimum of 30: 600 - 203 + 200 - 30 = 567.
    return room + target->width() - FillerMinimum(*parent);
}

int Splitter::WidthFor(int globalX) const {
    // For a column of 200 pressed at x 500, a pointer at 331 gives 31, while 330 gives 30 and so
    // 0. A limit of 30 or less, even a negative one, also ends at 0, so the result is never
    // negative.
    int width = std::min(startWidth_ + (globalX - downX_), maxWidth_);
    if (width <= MinSize)
        width = 0; // the column collapses; the splitter stays at its edge
    return width;
}

void Splitter::MoveLine() {
    QWidget* target = ResizeTarget();
    if (!line_ || !target)
        return;
    line_->setGeometry(target->x() + newWidth_, y(), width(), height());
    line_->raise();
}

void Splitter::BeginDrag(int globalX) {
    QWidget* target = ResizeTarget();
    if (!target || !parentWidget())
        return;
    dragging_ = true;
    downX_ = globalX;
    startWidth_ = target->width();
    maxWidth_ = LargestWidth();
    // WidthFor reads the three values set just above, so it has to come after them.
    newWidth_ = WidthFor(globalX);
    line_ = new DragLine(parentWidget());
    MoveLine();
    line_->show();
    // Esc ends the drag wherever the keyboard focus is.
    qApp->installEventFilter(this);
}

void Splitter::FollowMouse(int globalX) {
    const int width = WidthFor(globalX);
    if (width == newWidth_)
        return;
    newWidth_ = width;
    MoveLine();
}

void Splitter::StopDragging() {
    if (!dragging_)
        return;
    dragging_ = false;
    if (qApp)
        qApp->removeEventFilter(this);
    delete line_;
}

void Splitter::CancelDrag() {
    StopDragging();
}

void Splitter::EndDrag() {
    StopDragging();
    QWidget* target = ResizeTarget();
    // lastSet_ starts at -1, which WidthFor cannot return, so the first drag gets past this test.
    if (!target || newWidth_ == lastSet_)
        return;
    lastSet_ = newWidth_;
    target->resize(newWidth_, target->height());
    RealignAround(*target);
    if (OnMoved)
        OnMoved();
}

void Splitter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kActiveBorder);
}

void Splitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !dragging_)
        GuardEvent([&] { BeginDrag(qRound(event->globalPosition().x())); });
}

void Splitter::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        GuardEvent([&] { FollowMouse(qRound(event->globalPosition().x())); });
}

void Splitter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    GuardEvent([&] {
        // The button may come up at a point that no move event reported.
        FollowMouse(qRound(event->globalPosition().x()));
        EndDrag();
    });
}

bool Splitter::eventFilter(QObject* watched, QEvent* event) {
    if (dragging_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CancelDrag();
        // Swallowing the key keeps Esc from also closing a dialog that holds the splitter.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrum
