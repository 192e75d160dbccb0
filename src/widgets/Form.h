#pragma once
// The base of the program's windows: a top-level window with a caption, bounds
// in screen coordinates, a key preview, modal showing with a result, and the
// alignment of its child panels. It also turns Alt+letter into a click of the
// button that marks the letter.

#include "widgets/LeftClick.h"

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QEventLoop;

namespace kestrum {

class SpeedButton;

enum class ModalResult { None, Ok, Cancel };

enum class FormBorder {
    Sizeable, // the normal frame: resizable, minimise and maximise boxes
    Dialog,   // fixed size, only a close box
    None,     // no frame and no title bar
};

// The font of every control that sets none of its own: the system's sans-serif
// at 8 points.
QFont DefaultFont();

class Form : public QWidget {
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    // Bounds of the whole window, frame included, in screen coordinates.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);

    // The inside of the window, without the frame.
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientSize(int width, int height);

    void SetBorderStyle(FormBorder border);
    FormBorder BorderStyle() const { return border_; }

    void SetColor(const QColor& color);
    QColor Color() const;

    // Places the window in the middle of the primary screen (ScreenQuery),
    // no edge above or left of the screen's.
    void CentreOnScreen();

    // Lays out the aligned children anew.
    void Realign();

    // Events. The virtual methods run the matching callbacks unless overridden.
    std::function<void()> OnShow; // each time the window is shown
    std::function<void()>
        OnResize; // after every change of the client size, the children already laid out
    std::function<void()> OnDestroy; // from Destroy()
    std::function<void()> OnClick;   // left click on the window itself
    // Sees every key press in the window before the focused control does; the
    // key then goes on to that control. `key` is Qt's key code (both Enter keys
    // arrive as Qt::Key_Return) and `modifiers` holds only Shift, Ctrl, Alt
    // and Meta.
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> OnKeyDown;

    virtual void FormShow();
    virtual void FormResize();
    virtual void FormDestroy();
    virtual void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // Shows the window modally and waits until it has a result (SetModalResult,
    // Close, or the title bar's close box, which give Cancel), then hides it.
    // The result is cleared at each showing.
    ModalResult ShowModal();
    void SetModalResult(ModalResult result);
    ModalResult GetModalResult() const { return modalResult_; }
    bool IsShownModal() const { return loop_ != nullptr; }

    // Closes the window: a modal one with Cancel (unless it already has a
    // result), any other one is hidden.
    void Close();

    // Hides the window and runs FormDestroy once; an error there is reported
    // and the caller destroys the window all the same.
    void Destroy();

    // Alt+letter: clicks the first shown and enabled button in the window
    // whose caption marks the letter, searching children in the order they
    // were created, each one's children before the next sibling. Returns
    // whether a button was found.
    bool ClickAccelerator(char letter);
    SpeedButton* FindAccelerator(char letter) const;

    // Called for each key press meant for a control of this window, before
    // the control. Returns true when the key was used up (an accelerator).
    bool PreviewKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize FrameExtra() const;
    void FitPendingFrameSize();

    FormBorder border_ = FormBorder::Sizeable;
    ModalResult modalResult_ = ModalResult::None;
    QEventLoop* loop_ = nullptr;
    bool destroyed_ = false;
    LeftClick leftClick_;
    // Whole-window size asked for before the frame's thickness was known.
    std::optional<QSize> pendingFrameSize_;
};

} // namespace kestrum
