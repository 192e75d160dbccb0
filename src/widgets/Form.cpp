#include "widgets/Form.h"

#include "widgets/Accessible.h"
#include "widgets/ErrorReport.h"
#include "widgets/Panel.h"
#include "widgets/QtText.h"
#include "widgets/Screen.h"
#include "widgets/SpeedButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QShowEvent>

namespace kestrum {

namespace {

constexpr Qt::KeyboardModifiers shiftState =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Hands every key press to the window it is meant for before the control
// that has the focus sees it.
class KeyPreviewRouter : public QObject {
public:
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
        auto* form = dynamic_cast<Form*>(target->window());
        if (!form || !FirstStop(*target))
            return false;
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key() == Qt::Key_Enter ? int(Qt::Key_Return) : keyEvent->key();
        bool used = false;
        bool finished = false;
        GuardEvent([&] {
            used = form->PreviewKey(key, keyEvent->modifiers() & shiftState);
            finished = true;
        });
        // A key whose handling failed goes no further.
        return used || !finished;
    }
};

char AcceleratorKey(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<char>(key);
    return 0;
}

SpeedButton* FindAcceleratorBelow(const QWidget& form, const QWidget& parent, char letter) {
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(&form))
            continue;
        if (auto* button = dynamic_cast<SpeedButton*>(child)) {
            if (button->isEnabled() && button->AcceleratorChar() == letter)
                return button;
            continue;
        }
        if (SpeedButton* found = FindAcceleratorBelow(form, *child, letter))
            return found;
    }
    return nullptr;
}

} // namespace

QFont DefaultFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window) {
    setFont(DefaultFont());
    KeyPreviewRouter::EnsureInstalled();
    SetAccessibleRole(*this, QAccessible::Window);
}

Form::~Form() {
    if (loop_)
        loop_->quit();
}

std::string Form::Caption() const {
    return FromQt(windowTitle());
}

void Form::SetCaption(const std::string& caption) {
    setWindowTitle(ToQt(caption));
}

QSize Form::FrameExtra() const {
    return frameGeometry().size() - geometry().size();
}

int Form::Left() const {
    return frameGeometry().x();
}

int Form::Top() const {
    return frameGeometry().y();
}

int Form::Width() const {
    return frameGeometry().width();
}

int Form::Height() const {
    return frameGeometry().height();
}

void Form::SetBounds(int left, int top, int width, int height) {
    const QSize extra = FrameExtra();
    pendingFrameSize_.reset();
    move(left, top);
    SetClientSize(width - extra.width(), height - extra.height());
    // Until the window system has framed the window its frame counts as
    // nothing; the size is corrected once the frame is known, so that bounds
    // saved from a framed window do not grow by the frame at every start.
    if (extra.isNull())
        pendingFrameSize_ = QSize(width, height);
    else
        pendingFrameSize_.reset();
}

void Form::FitPendingFrameSize() {
    if (!pendingFrameSize_ || !isVisible())
        return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        pendingFrameSize_.reset();
        return;
    }
    const QSize extra = FrameExtra();
    if (extra.isNull())
        return;
    const QSize wanted = *pendingFrameSize_ - extra;
    pendingFrameSize_.reset();
    if (wanted != size())
        SetClientSize(wanted.width(), wanted.height());
}

void Form::SetLeft(int left) {
    SetBounds(left, Top(), Width(), Height());
}

void Form::SetTop(int top) {
    SetBounds(Left(), top, Width(), Height());
}

void Form::SetWidth(int width) {
    SetBounds(Left(), Top(), width, Height());
}

void Form::SetHeight(int height) {
    SetBounds(Left(), Top(), Width(), height);
}

void Form::SetClientSize(int width, int height) {
    const QSize size(std::max(0, width), std::max(0, height));
    if (border_ == FormBorder::Dialog)
        setFixedSize(size);
    else
        resize(size);
    // A hidden window gets its resize event only when shown; the children
    // must fit now already.
    Realign();
}

void Form::SetBorderStyle(FormBorder border) {
    border_ = border;
    switch (border) {
    case FormBorder::Sizeable:
        setWindowFlags(Qt::Window);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        break;
    case FormBorder::Dialog:
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        setFixedSize(size());
        break;
    case FormBorder::None:
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        break;
    }
}

void Form::SetColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
    setAutoFillBackground(true);
}

QColor Form::Color() const {
    return palette().color(QPalette::Window);
}

void Form::CentreOnScreen() {
    const QSize screen = ScreenQuery::Current().PrimarySize();
    move(std::max(0, (screen.width() - Width()) / 2),
         std::max(0, (screen.height() - Height()) / 2));
}

void Form::Realign() {
    kestrum::AlignChildren(*this);
}

void Form::FormShow() {
    if (OnShow)
        OnShow();
}

void Form::FormResize() {
    if (OnResize)
        OnResize();
}

void Form::FormDestroy() {
    if (OnDestroy)
        OnDestroy();
}

void Form::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (OnKeyDown)
        OnKeyDown(key, modifiers);
}

ModalResult Form::ShowModal() {
    modalResult_ = ModalResult::None;
    QEventLoop loop;
    QEventLoop* outer = loop_;
    loop_ = &loop;
    struct Restore {
        Form& form;
        QEventLoop* outer;
        ~Restore() {
            form.loop_ = outer;
            form.hide();
            form.setWindowModality(Qt::NonModal);
        }
    } restore{*this, outer};

    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    while (modalResult_ == ModalResult::None && isVisible())
        loop.exec();
    if (modalResult_ == ModalResult::None)
        modalResult_ = ModalResult::Cancel; // hidden without a result
    return modalResult_;
}

void Form::SetModalResult(ModalResult result) {
    modalResult_ = result;
    if (loop_ && result != ModalResult::None)
        loop_->quit();
}

void Form::Close() {
    if (loop_) {
        if (modalResult_ == ModalResult::None)
            SetModalResult(ModalResult::Cancel);
        return;
    }
    close();
}

void Form::Destroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    hide();
    GuardEvent([&] { FormDestroy(); });
}

SpeedButton* Form::FindAccelerator(char letter) const {
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    return letter ? FindAcceleratorBelow(*this, *this, letter) : nullptr;
}

bool Form::ClickAccelerator(char letter) {
    SpeedButton* button = FindAccelerator(letter);
    if (!button)
        return false;
    button->Click();
    return true;
}

bool Form::PreviewKey(int key, Qt::KeyboardModifiers modifiers) {
    FormKeyDown(key, modifiers);
    const bool altLetter = (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier);
    return altLetter && ClickAccelerator(AcceleratorKey(key));
}

void Form::showEvent(QShowEvent* event) {
    GuardEvent([&] {
        if (!event->spontaneous())
            FormShow();
        FitPendingFrameSize();
    });
}

void Form::resizeEvent(QResizeEvent*) {
    GuardEvent([&] {
        Realign();
        FormResize();
        FitPendingFrameSize();
    });
}

void Form::moveEvent(QMoveEvent*) {
    GuardEvent([&] { FitPendingFrameSize(); });
}

void Form::closeEvent(QCloseEvent* event) {
    GuardEvent([&] {
        if (loop_ && modalResult_ == ModalResult::None)
            SetModalResult(ModalResult::Cancel);
    });
    event->accept();
}

void Form::mousePressEvent(QMouseEvent* event) {
    leftClick_.Press(*event);
}

void Form::mouseReleaseEvent(QMouseEvent* event) {
    leftClick_.Release(*event, rect(), OnClick);
}

} // namespace kestrum
