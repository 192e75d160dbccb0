#pragma once
// The base of the program's windows: a top-level window with a caption, bounds
// in screen coordinates, a key preview and the alignment of its child panels.
// It also turns Alt+letter into a click of the button that marks the letter.
// The main window is a Form; a window shown modally is a DialogForm, built on
// QDialog, so that its modal showing ends when the application ends.

#include "support/Seam.h"
#include "widgets/LeftClick.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QKeySequence>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// What the key preview asks of the window a key is meant for.
class KeyPreview {
public:
    // Called for each key press meant for a control of this window, before
    // the control. Returns true when the key was used up (an accelerator).
    virtual bool PreviewKey(int key, Qt::KeyboardModifiers modifiers) = 0;

protected:
    ~KeyPreview() = default;
};

// Everything our windows share, on top of the Qt window class they are built
// on: QWidget for the main window, QDialog for the windows shown modally.
template <class QtWindow> class BasicForm : public QtWindow, public KeyPreview {
public:
    explicit BasicForm(QWidget* parent = nullptr);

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
    // The size of the whole window, frame included; a dimension left empty
    // keeps the client size it has. Until the window system has framed the
    // window its frame counts as nothing; the size is corrected once the frame
    // is known, so that a size saved from a framed window does not grow by the
    // frame at every start.
    void SetFrameSize(std::optional<int> width, std::optional<int> height);

    // The inside of the window, without the frame.
    int ClientWidth() const { return this->width(); }
    int ClientHeight() const { return this->height(); }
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
    std::function<void()>
        OnResize; // after every change of the client size, the children already laid out
    std::function<void()> OnDestroy; // from Destroy()
    std::function<void()> OnClick;   // left click on the window itself

    // Each time the program shows the window; a window that prepares its
    // showing overrides it.
    virtual void FormShow() {}
    virtual void FormResize();
    virtual void FormDestroy();
    // Sees every key press in the window before the focused control does; the
    // key then goes on to that control. Space and Enter on a focused button
    // are the button's own and are not seen. `key` is Qt's key code (both Enter keys
    // arrive as Qt::Key_Return) and `modifiers` holds only Shift, Ctrl, Alt
    // and Meta. A window with keys of its own overrides it.
    virtual void FormKeyDown(int /*key*/, Qt::KeyboardModifiers /*modifiers*/) {}

    // Hides the window and runs FormDestroy once; an error there is reported
    // and the caller destroys the window all the same.
    void Destroy();

    // Alt+letter: clicks the first shown and enabled button in the window
    // whose caption marks the letter, searching children in the order they
    // were created, each one's children before the next sibling. Returns
    // whether a button was found.
    bool ClickAccelerator(char letter);
    SpeedButton* FindAccelerator(char letter) const;
    // The first shown and enabled button whose shortcut is `key`, searched
    // as for Alt+letter.
    SpeedButton* FindShortcut(const QKeySequence& key) const;

    // The keys that the window's shown buttons answer: Alt+letter of each
    // caption that marks one, and each shortcut, in the order of the search.
    struct KeyBinding {
        QKeySequence key;
        SpeedButton* button;
    };
    std::vector<KeyBinding> KeyBindings() const;

    bool PreviewKey(int key, Qt::KeyboardModifiers modifiers) override;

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
    bool destroyed_ = false;
    LeftClick leftClick_;
    // Whole-window width and height asked for before the frame's thickness was known.
    std::optional<int> pendingFrameWidth_;
    std::optional<int> pendingFrameHeight_;
};

extern template class BasicForm<QWidget>;
extern template class BasicForm<QDialog>;

// A window that is never shown modally: the main window.
using Form = BasicForm<QWidget>;

// A window shown modally with a result. Its modal showing is QDialog's, which
// ends when the application ends (the session's end, a signal), with Cancel.
// Keys are the window's own business: QDialog's Esc and Enter handling is left
// out, the key preview decides.
class DialogForm : public BasicForm<QDialog> {
public:
    explicit DialogForm(QWidget* parent = nullptr);

    // Shows the window modally and waits until it has a result (SetModalResult,
    // Close, or the title bar's close box, which give Cancel), then hides it.
    // The result is cleared at each showing. When the application ends during
    // the showing, or the window is hidden without a result, the result is Cancel.
    ModalResult ShowModal();
    // Gives the window its result; during a modal showing that ends the showing.
    void SetModalResult(ModalResult result);
    ModalResult GetModalResult() const { return modalResult_; }
    bool IsShownModal() const { return shownModal_; }

    // Closes the window: one shown modally with Cancel (unless it already has a
    // result), any other one is hidden.
    void Close();

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void EndShowingWithResult();

    ModalResult modalResult_ = ModalResult::None;
    bool shownModal_ = false;
    // The modal loop of the present showing runs: a result can end it now.
    bool loopRunning_ = false;
    int showings_ = 0;
};

// Who answers a dialog of type `Dialog` when its ShowModal is called: the
// user, in the dialog's modal loop (Dialog::RunModalLoop), or a test's
// stand-in (see support/Seam.h).
template <class Dialog> class ModalAnswer : public Seam<ModalAnswer<Dialog>> {
public:
    virtual ~ModalAnswer() = default;
    virtual ModalResult Answer(Dialog& dialog) { return dialog.RunModalLoop(); }

    static ModalAnswer& Real() {
        static ModalAnswer real;
        return real;
    }
};

} // namespace kestrum
