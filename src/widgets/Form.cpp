/*
 * Carries the behaviour shared by the program's top-level windows, and the modal showing of
 * dialogs. An application-wide event filter catches each key press at its first stop and hands it
 * to the window's PreviewKey, which runs FormKeyDown and then looks for a button to click.
 * Whole-window sizes asked for before the frame is known are kept pending, and the show, resize
 * and move events try to fit them. A dialog's showing is ended by its stored result, but not
 * before its modal loop is running.
 */
#include "widgets/Form.h"

#include "support/AsciiText.h"
#include "widgets/Accessible.h"
#include "widgets/ErrorReport.h"
#include "widgets/Panel.h"
#include "widgets/QtText.h"
#include "widgets/Screen.h"
#include "widgets/SpeedButton.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>

namespace kestrum {

namespace {

// Leaves out Qt's keypad modifier; otherwise a keypad Enter would not compare equal to an
// unmodified key in IsButtonPress or FindShortcut.
constexpr Qt::KeyboardModifiers kShiftState =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Hands every key press to the window it is meant for before the control
// that has the focus sees it.
class KeyPreviewRouter : public QObject {
public:
    // Called by each window's constructor, but installs the one router once per application
    // object. The QPointer becomes null when that object is destroyed, so a later application gets
    // the filter too.
    static void EnsureInstalled() {
        static KeyPreviewRouter router;
        static QPointer<QCoreApplication> installedOn;
        if (qApp && installedOn != qApp) {
            qApp->installEventFilter(&router);
            installedOn = qApp;
        }
    }

private:
    // A key that its receiver ignores travels on to the receiver's parents, and
    // each stop passes through here again; only the first stop counts. A window
    // hands its keys to its focused control, or takes them itself when none.
    static bool FirstStop(const QWidget& target) {
        const QWidget* focus = target.window()->focusWidget();
        return &target == focus || (!focus && target.isWindow());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* target = static_cast<QWidget*>(watched);
        // Null for a window that is not built on BasicForm; its keys pass through untouched.
        auto* form = dynamic_cast<KeyPreview*>(target->window());
        if (!form || !FirstStop(*target))
            return false;
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key() == Qt::Key_Enter ? int(Qt::Key_Return) : keyEvent->key();
        bool used = false;
        bool finished = false;
        GuardEvent([&] {
            used = form->PreviewKey(key, keyEvent->modifiers() & kShiftState);
            finished = true;
        });
        // A key whose handling failed goes no further.
        return used || !finished;
    }
};

// Qt's codes for A to Z and 0 to 9 equal the ASCII codes of the capitals and digits, so the cast
// yields the character itself. Any other key gives 0, for which FindAccelerator finds no button.
char AcceleratorKey(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<char>(key);
    return 0;
}

// The shown buttons below `parent`, children in the order they were created,
// each one's children before the next sibling.
void CollectButtons(const QWidget& form, const QWidget& parent, std::vector<SpeedButton*>& found) {
    // isVisibleTo asks whether the child would show if the form did, so the search also works
    // while the form itself is hidden. A child that is a window of its own is skipped with its
    // whole subtree.
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(&form))
            continue;
        if (auto* button = dynamic_cast<SpeedButton*>(child))
            found.push_back(button);
        else
            CollectButtons(form, *child, found);
    }
}

std::vector<SpeedButton*> ShownButtons(const QWidget& form) {
    std::vector<SpeedButton*> buttons;
    CollectButtons(form, form, buttons);
    return buttons;
}

// The letter is cast straight to a key code, so it has to be a capital or a digit.
QKeySequence AltLetter(char letter) {
    return QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(letter)));
}

// Space and Enter, which a focused button takes as a press.
bool IsButtonPress(const QWidget& form, int key, Qt::KeyboardModifiers modifiers) {
    // Testing for Return alone is enough, as the router has already turned the keypad's Enter into
    // it.
    const bool pressKey = key == Qt::Key_Space || key == Qt::Key_Return;
    return pressKey && modifiers == Qt::NoModifier &&
           dynamic_cast<SpeedButton*>(form.focusWidget()) != nullptr;
}

} // namespace

QFont DefaultFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

// ---------------------------------------------------------------- BasicForm

template <class QtWindow>
BasicForm<QtWindow>::BasicForm(QWidget* parent) : QtWindow(parent, Qt::Window) {
    this->setFont(DefaultFont());
    KeyPreviewRouter::EnsureInstalled();
    SetAccessibleRole(*this, QAccessible::Window);
}

template <class QtWindow> std::string BasicForm<QtWindow>::Caption() const {
    return FromQt(this->windowTitle());
}

template <class QtWindow> void BasicForm<QtWindow>::SetCaption(const std::string& caption) {
    this->setWindowTitle(ToQt(caption));
}

// For example, a frame geometry of 816 x 639 around a client area of 800 x 600 gives 16 x 39. The
// result is 0 x 0 both before the window system has framed the window and for a window without a
// frame.
template <class QtWindow> QSize BasicForm<QtWindow>::FrameExtra() const {
    return this->frameGeometry().size() - this->geometry().size();
}

template <class QtWindow> int BasicForm<QtWindow>::Left() const {
    return this->frameGeometry().x();
}

template <class QtWindow> int BasicForm<QtWindow>::Top() const {
    return this->frameGeometry().y();
}

template <class QtWindow> int BasicForm<QtWindow>::Width() const {
    return this->frameGeometry().width();
}

template <class QtWindow> int BasicForm<QtWindow>::Height() const {
    return this->frameGeometry().height();
}

template <class QtWindow>
void BasicForm<QtWindow>::SetBounds(int left, int top, int width, int height) {
    this->move(left, top);
    SetFrameSize(width, height);
}

// With a frame 16 wide, a width of 816 makes the client 800 wide. With no frame known yet the
// client becomes 816 wide and 816 is kept pending; FitPendingFrameSize later cuts it to 800. A
// dimension not given leaves its pending value alone.
template <class QtWindow>
void BasicForm<QtWindow>::SetFrameSize(std::optional<int> width, std::optional<int> height) {
    const QSize extra = FrameExtra();
    const bool framed = !extra.isNull();
    const int clientWidth = width ? *width - extra.width() : this->width();
    const int clientHeight = height ? *height - extra.height() : this->height();
    if (width)
        pendingFrameWidth_ = framed ? std::nullopt : width;
    if (height)
        pendingFrameHeight_ = framed ? std::nullopt : height;
    SetClientSize(clientWidth, clientHeight);
}

// Tried from the show, resize and move events, since the frame may become known at any of them. It
// does nothing when no size is pending.
template <class QtWindow> void BasicForm<QtWindow>::FitPendingFrameSize() {
    if ((!pendingFrameWidth_ && !pendingFrameHeight_) || !this->isVisible())
        return;
    // The size of a maximised or full-screen window is not the program's to set, so the wishes are
    // dropped rather than applied later.
    if (this->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        pendingFrameWidth_.reset();
        pendingFrameHeight_.reset();
        return;
    }
    const QSize extra = FrameExtra();
    // No frame yet: the wishes stay for a later event. A frameless window also stops here, and its
    // client size was already set to the size wanted.
    if (extra.isNull())
        return;
    QSize wanted = this->size();
    if (pendingFrameWidth_)
        wanted.setWidth(*pendingFrameWidth_ - extra.width());
    if (pendingFrameHeight_)
        wanted.setHeight(*pendingFrameHeight_ - extra.height());
    // Cleared before resizing, because the resize event calls this method again and must find
    // nothing left to fit.
    pendingFrameWidth_.reset();
    pendingFrameHeight_.reset();
    if (wanted != this->size())
        SetClientSize(wanted.width(), wanted.height());
}

template <class QtWindow> void BasicForm<QtWindow>::SetLeft(int left) {
    this->move(left, Top());
}

template <class QtWindow> void BasicForm<QtWindow>::SetTop(int top) {
    this->move(Left(), top);
}

template <class QtWindow> void BasicForm<QtWindow>::SetWidth(int width) {
    SetFrameSize(width, std::nullopt);
}

template <class QtWindow> void BasicForm<QtWindow>::SetHeight(int height) {
    SetFrameSize(std::nullopt, height);
}

template <class QtWindow> void BasicForm<QtWindow>::SetClientSize(int width, int height) {
    // A whole-window size smaller than the frame gives a negative client size: 10 - 16 = -6
    // becomes 0.
    const QSize size(std::max(0, width), std::max(0, height));
    // A Dialog's minimum and maximum both equal its size, so a plain resize would be held to the
    // old one; setFixedSize moves the limits along.
    if (border_ == FormBorder::Dialog)
        this->setFixedSize(size);
    else
        this->resize(size);
    // A hidden window gets its resize event only when shown; the children
    // must fit now already.
    Realign();
}

// Qt hides a shown window when its flags change, so a caller that changes the style of a visible
// window has to show it again.
template <class QtWindow> void BasicForm<QtWindow>::SetBorderStyle(FormBorder border) {
    border_ = border;
    switch (border) {
    case FormBorder::Sizeable:
        this->setWindowFlags(Qt::Window);
        // Lifts the fixed size that an earlier Dialog style may have left.
        this->setMinimumSize(0, 0);
        this->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        break;
    case FormBorder::Dialog:
        this->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        // Freezes the size the window has now; later changes go through SetClientSize.
        this->setFixedSize(this->size());
        break;
    case FormBorder::None:
        this->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        this->setMinimumSize(0, 0);
        this->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        break;
    }
}

template <class QtWindow> void BasicForm<QtWindow>::SetColor(const QColor& color) {
    QPalette colours = this->palette();
    colours.setColor(QPalette::Window, color);
    this->setPalette(colours);
    this->setAutoFillBackground(true);
}

template <class QtWindow> QColor BasicForm<QtWindow>::Color() const {
    return this->palette().color(QPalette::Window);
}

// On a screen 1920 wide a window of 816 goes to (1920 - 816) / 2 = 552. One of 2000 would give -40
// and is put at 0, so that its left edge stays on the screen.
template <class QtWindow> void BasicForm<QtWindow>::CentreOnScreen() {
    const QSize screen = ScreenQuery::Current().PrimarySize();
    this->move(std::max(0, (screen.width() - Width()) / 2),
               std::max(0, (screen.height() - Height()) / 2));
}

template <class QtWindow> void BasicForm<QtWindow>::Realign() {
    kestrum::AlignChildren(*this);
}

template <class QtWindow> void BasicForm<QtWindow>::FormResize() {
    if (OnResize)
        OnResize();
}

template <class QtWindow> void BasicForm<QtWindow>::FormDestroy() {
    if (OnDestroy)
        OnDestroy();
}

template <class QtWindow> void BasicForm<QtWindow>::Destroy() {
    if (destroyed_)
        return;
    // Set before the handler runs, so a call to Destroy from within FormDestroy returns at once.
    destroyed_ = true;
    this->hide();
    GuardEvent([&] { FormDestroy(); });
}

template <class QtWindow> SpeedButton* BasicForm<QtWindow>::FindAccelerator(char letter) const {
    letter = AsciiUpper(letter);
    // Buttons that mark no letter report 0, so without this test a zero letter would match the
    // first of them.
    if (!letter)
        return nullptr;
    for (SpeedButton* button : ShownButtons(*this)) {
        if (button->isEnabled() && button->AcceleratorChar() == letter)
            return button;
    }
    return nullptr;
}

template <class QtWindow>
SpeedButton* BasicForm<QtWindow>::FindShortcut(const QKeySequence& key) const {
    // Buttons without a shortcut hold an empty sequence, which an empty key would match.
    if (key.isEmpty())
        return nullptr;
    for (SpeedButton* button : ShownButtons(*this)) {
        if (button->isEnabled() && button->Shortcut() == key)
            return button;
    }
    return nullptr;
}

// Disabled buttons are listed too, though FindAccelerator and FindShortcut pass them over. A
// button with both a marked letter and a shortcut gives two entries, the letter first.
template <class QtWindow>
std::vector<typename BasicForm<QtWindow>::KeyBinding> BasicForm<QtWindow>::KeyBindings() const {
    std::vector<KeyBinding> bindings;
    for (SpeedButton* button : ShownButtons(*this)) {
        if (const char letter = button->AcceleratorChar(); letter != 0)
            bindings.push_back({AltLetter(letter), button});
        if (!button->Shortcut().isEmpty())
            bindings.push_back({button->Shortcut(), button});
    }
    return bindings;
}

template <class QtWindow> bool BasicForm<QtWindow>::ClickAccelerator(char letter) {
    SpeedButton* button = FindAccelerator(letter);
    if (!button)
        return false;
    button->Click();
    return true;
}

// The order matters: a focused button's own keys are left to it, FormKeyDown then sees the key,
// and the accelerators and shortcuts come last. FormKeyDown returns nothing, so it cannot keep the
// key from the buttons.
template <class QtWindow>
bool BasicForm<QtWindow>::PreviewKey(int key, Qt::KeyboardModifiers modifiers) {
    if (IsButtonPress(*this, key, modifiers))
        return false;
    FormKeyDown(key, modifiers);
    // Ctrl+Alt is not taken as Alt, because Windows reports AltGr that way and AltGr types
    // characters on many keyboards.
    const bool altLetter = (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier);
    if (altLetter && ClickAccelerator(AcceleratorKey(key)))
        return true;
    if (SpeedButton* button =
            FindShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))))) {
        button->Click();
        return true;
    }
    return false;
}

template <class QtWindow> void BasicForm<QtWindow>::showEvent(QShowEvent* event) {
    GuardEvent([&] {
        // A spontaneous show comes from the window system, such as a restore after minimising, and
        // is not a showing by the program.
        if (!event->spontaneous())
            FormShow();
        FitPendingFrameSize();
    });
}

template <class QtWindow> void BasicForm<QtWindow>::resizeEvent(QResizeEvent*) {
    GuardEvent([&] {
        Realign();
        FormResize();
        // Comes last because it may resize the window again, which brings another resize event.
        FitPendingFrameSize();
    });
}

template <class QtWindow> void BasicForm<QtWindow>::moveEvent(QMoveEvent*) {
    GuardEvent([&] { FitPendingFrameSize(); });
}

template <class QtWindow> void BasicForm<QtWindow>::closeEvent(QCloseEvent* event) {
    // Accepting lets Qt hide the window. In the QDialog variant this also replaces QDialog's own
    // close handling; DialogForm overrides it again for modal showings.
    event->accept();
}

template <class QtWindow> void BasicForm<QtWindow>::mousePressEvent(QMouseEvent* event) {
    leftClick_.Press(*event);
}

template <class QtWindow> void BasicForm<QtWindow>::mouseReleaseEvent(QMouseEvent* event) {
    leftClick_.Release(*event, this->rect(), OnClick);
}

// The header declares these two instantiations extern and the member bodies are only here, so a
// form on another Qt base needs its own line here as well as there.
template class BasicForm<QWidget>;
template class BasicForm<QDialog>;

// ---------------------------------------------------------------- DialogForm

namespace {

QDialog::DialogCode DialogCodeOf(ModalResult result) {
    return result == ModalResult::Ok ? QDialog::Accepted : QDialog::Rejected;
}

} // namespace

DialogForm::DialogForm(QWidget* parent) : BasicForm<QDialog>(parent) {
    // Closing a dialog never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
}

ModalResult DialogForm::ShowModal() {
    modalResult_ = ModalResult::None;
    shownModal_ = true;
    loopRunning_ = false;
    // Numbers the showing, so that a queued call left over from showing 1 sees showings_ at 2 and
    // does not act on the later one.
    const int showing = ++showings_;
    // A result given while the window is being shown (by FormShow, say) comes
    // before the modal loop runs, and a window hidden then would leave the
    // loop waiting for nothing; such a result ends the showing at the loop's
    // first turn.
    QMetaObject::invokeMethod(
        this,
        [this, showing] {
            if (showing != showings_ || !shownModal_)
                return;
            loopRunning_ = true;
            EndShowingWithResult();
        },
        Qt::QueuedConnection);
    // The code exec returns is not used: modalResult_ decides. If FormShow sets Ok,
    // EndShowingWithResult does nothing yet as loopRunning_ is false; the queued call then sets
    // the flag and ends the loop with Ok.
    exec();
    shownModal_ = false;
    loopRunning_ = false;
    // The application's end stops the loop with the window still shown.
    hide();
    if (modalResult_ == ModalResult::None)
        modalResult_ = ModalResult::Cancel;
    return modalResult_;
}

void DialogForm::SetModalResult(ModalResult result) {
    modalResult_ = result;
    EndShowingWithResult();
}

// Reached both from SetModalResult and from the queued call in ShowModal, whichever finds the loop
// running and a result present. Outside a modal showing the result is merely stored.
void DialogForm::EndShowingWithResult() {
    if (loopRunning_ && modalResult_ != ModalResult::None)
        done(DialogCodeOf(modalResult_));
}

void DialogForm::Close() {
    if (shownModal_) {
        // A result already given stays: an Ok set during FormShow is not turned into Cancel by a
        // Close that follows it.
        if (modalResult_ == ModalResult::None)
            SetModalResult(ModalResult::Cancel);
        return;
    }
    // Goes through closeEvent, which accepts because no modal showing is on.
    close();
}

void DialogForm::setVisible(bool visible) {
    if (!visible) {
        QDialog::setVisible(false); // also ends the modal loop
        return;
    }
    // Shown as any window is: QDialog's showing would hand the focused control
    // a Tab focus as well, which selects the whole text of an edit box.
    QWidget::setVisible(true);
    // QDialog's showing, passed over above, would have announced the dialog to assistive
    // technology, so it is done here.
    QAccessibleEvent event(this, QAccessible::DialogStart);
    QAccessible::updateAccessibility(&event);
}

// Calls QWidget's handler directly, passing over both BasicForm and QDialog, so that Esc does not
// reject the dialog and Enter does not press a default button.
void DialogForm::keyPressEvent(QKeyEvent* event) {
    QWidget::keyPressEvent(event);
}

void DialogForm::closeEvent(QCloseEvent* event) {
    if (!shownModal_) {
        event->accept();
        return;
    }
    // A modal showing ends through its result, which hides the window.
    GuardEvent([&] { Close(); });
    // Ignored so that Qt does not hide the window on its own: either Close has ended the showing
    // already, or the stored result ends it at the loop's first turn.
    event->ignore();
}

} // namespace kestrum
