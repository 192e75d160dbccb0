/*
 * Turns mouse, key and focus events into clicks and paints the button from a few flags. The event
 * handlers change hot_, pressed_, spaceHeld_ and down_ and ask for a repaint; paintEvent only
 * reads them. Clicks by mouse and by key both end in Click, called inside GuardEvent. Changes of
 * caption, glyph, font or bounds go through FitContent, which works out the width from
 * wantedWidth_ and the content.
 */
#include "widgets/SpeedButton.h"

#include "support/AsciiText.h"
#include "widgets/Accessible.h"
#include "widgets/ErrorReport.h"
#include "widgets/Label.h"
#include "widgets/QtText.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace kestrum {

namespace {

constexpr int kGlyphMargin = 4;  // from the left edge to the glyph
constexpr int kGlyphSpacing = 4; // between glyph and caption

// Light above and dark below looks raised; paintEvent swaps the two colours for a button that is
// down.
void DrawFrame(QPainter& painter, const QRect& rect, const QColor& topLeft,
               const QColor& bottomRight) {
    const QRect r = rect.adjusted(0, 0, -1, -1);
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

char AcceleratorOf(const std::string& caption) {
    // Stops one short of the end, so a lone "&" there marks nothing. In "Save && &Close" the pair
    // is skipped and the result is 'C'; the first mark wins.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        const char marked = caption[i + 1];
        if (marked == '&') {
            ++i; // "&&" is a plain "&"
            continue;
        }
        return AsciiUpper(marked);
    }
    return 0;
}

SpeedButton::SpeedButton(QWidget* parent) : QWidget(parent) {
    // As a tool button: reached by Tab, not taken by a click, which would pull
    // the focus away from the list whose file the command acts on.
    setFocusPolicy(Qt::TabFocus);
    // enterEvent and leaveEvent ask for the repaint themselves.
    setAttribute(Qt::WA_Hover, false);
    SetAccessibleRole(*this, QAccessible::Button);
}

void SpeedButton::SetBounds(int left, int top, int width, int height) {
    // Kept apart from width(), which FitContent may make larger.
    wantedWidth_ = width;
    setGeometry(left, top, width, height);
    FitContent();
}

void SpeedButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    setAccessibleName(ToQt(Label::ShownText(caption_)));
    FitContent();
    update();
}

char SpeedButton::AcceleratorChar() const {
    return AcceleratorOf(caption_);
}

void SpeedButton::SetHint(const std::string& hint) {
    hint_ = hint;
    setAccessibleDescription(ToQt(hint_));
    ShowHint();
}

void SpeedButton::SetShortcut(const QKeySequence& shortcut) {
    shortcut_ = shortcut;
    ShowHint();
}

// Built anew from both parts, so hint and shortcut can be set in either order.
void SpeedButton::ShowHint() {
    QString tip = ToQt(hint_);
    if (!shortcut_.isEmpty())
        tip += QStringLiteral(" (%1)").arg(shortcut_.toString(QKeySequence::NativeText));
    setToolTip(tip);
}

void SpeedButton::SetGlyph(const QPixmap& glyph) {
    glyph_ = glyph;
    FitContent();
    update();
}

void SpeedButton::SetGlyphLayout(GlyphLayout layout) {
    layout_ = layout;
    update();
}

int SpeedButton::CaptionWidth() const {
    if (caption_.empty())
        return 0;
    // Measured with the mnemonic flag that paintEvent draws with, so the "&" takes no room.
    return QFontMetrics(font()).size(Qt::TextShowMnemonic, ToQt(caption_)).width();
}

int SpeedButton::GlyphWidth() const {
    return GlyphImage().width();
}

// A glyph of 16 and a caption of 40 need 4 + 16 + 4 + 40 + 4 = 68; without the glyph its gap goes
// too, which leaves 48.
int SpeedButton::ContentWidth() const {
    const int glyph = GlyphWidth();
    const int caption = CaptionWidth();
    const int gap = glyph > 0 && caption > 0 ? kGlyphSpacing : 0;
    return kGlyphMargin + glyph + gap + caption + kGlyphMargin;
}

// Works from the width wanted, not the present one, so the button can shrink again: wanted 60, it
// grows to 75 for a long caption and returns to 60 for a short one.
void SpeedButton::FitContent() {
    const int fitting = std::max(wantedWidth_, ContentWidth());
    if (fitting != width())
        resize(fitting, height());
}

void SpeedButton::Click() {
    if (OnClick)
        OnClick();
}

QPixmap SpeedButton::GlyphImage() const {
    if (glyph_.isNull())
        return {};
    // A pixmap 32 wide is cut into two images of 16, the right one for the disabled state. One 17
    // wide is used whole, and the style makes its disabled look.
    const bool twoImages = glyph_.width() % 2 == 0 && glyph_.width() >= 2;
    const int imageWidth = twoImages ? glyph_.width() / 2 : glyph_.width();
    if (isEnabled())
        return glyph_.copy(0, 0, imageWidth, glyph_.height());
    if (twoImages)
        return glyph_.copy(imageWidth, 0, imageWidth, glyph_.height());
    QStyleOption option;
    option.initFrom(this);
    return style()->generatedIconPixmap(QIcon::Disabled, glyph_, &option);
}

void SpeedButton::paintEvent(QPaintEvent*) {
    GuardEvent([&] {
        QPainter painter(this);
        // Down is tested before hot, as a pressed button usually has the mouse over it as well.
        if (down_)
            DrawFrame(painter, rect(), palette().color(QPalette::Dark),
                      palette().color(QPalette::Light));
        else if (hot_ && isEnabled())
            DrawFrame(painter, rect(), palette().color(QPalette::Light),
                      palette().color(QPalette::Dark));

        const QPixmap image = GlyphImage();
        const QString text = ToQt(caption_);
        const int textWidth = CaptionWidth();
        const int glyphWidth = image.isNull() ? 0 : image.width();
        const int gap = glyphWidth > 0 && !caption_.empty() ? kGlyphSpacing : 0;

        int left = kGlyphMargin;
        // With a width of 100, a glyph of 16, a gap of 4 and a text of 40, the content starts at
        // 20.
        if (layout_ == GlyphLayout::Centred)
            left = (width() - glyphWidth - gap - textWidth) / 2;
        // Glyph and caption both move a pixel right and down while the button is down.
        const int shift = down_ ? 1 : 0;
        if (!image.isNull())
            painter.drawPixmap(left + shift, (height() - image.height()) / 2 + shift, image);

        // Chosen by the button's own state, so the caption keeps its colour in a window that is
        // not active.
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        painter.setPen(palette().color(group, QPalette::WindowText));
        // Reaches past the right edge on purpose of width: the text is left-aligned, and the
        // widget clips what lies outside.
        const QRect textRect(left + glyphWidth + gap + shift, shift, width(), height());
        painter.drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
            text);
        if (hasFocus())
            PaintFocus(painter);
    });
}

void SpeedButton::PaintFocus(QPainter& painter) {
    QStyleOptionFocusRect option;
    // initFrom fills in the rectangle too, so ours has to be set after it.
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

namespace {

bool IsPressKey(const QKeyEvent& event) {
    // Enter on the keypad carries the keypad modifier and must still count; with Ctrl, Alt or
    // Shift held the key is no press.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return modifiers == Qt::NoModifier &&
           (event.key() == Qt::Key_Space || event.key() == Qt::Key_Return ||
            event.key() == Qt::Key_Enter);
}

} // namespace

void SpeedButton::keyPressEvent(QKeyEvent* event) {
    if (!IsPressKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even when nothing follows, so that a repeated key does not go on to the parent.
    // Holding Enter thus clicks once.
    event->accept();
    if (event->isAutoRepeat() || !isEnabled())
        return;
    // Space presses as the mouse does, the click at its release; Enter at once.
    if (event->key() == Qt::Key_Space) {
        spaceHeld_ = true;
        down_ = true;
        update();
        return;
    }
    GuardEvent([&] { Click(); });
}

void SpeedButton::keyReleaseEvent(QKeyEvent* event) {
    // A Space that went down elsewhere, before the focus came here, clicks nothing on its release.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat() || !spaceHeld_) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // The flags are cleared before Click, so the handler finds the button up.
    spaceHeld_ = false;
    down_ = false;
    update();
    if (isEnabled())
        GuardEvent([&] { Click(); });
}

void SpeedButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Space held while the focus went elsewhere presses nothing.
    if (spaceHeld_) {
        spaceHeld_ = false;
        // A mouse press still under way keeps the button down.
        down_ = pressed_;
    }
    update();
}

void SpeedButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    down_ = true;
    update();
}

void SpeedButton::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_)
        return;
    // While the button is held, Qt sends moves from outside the widget too: dragging off raises
    // the button, and coming back pushes it down again.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != down_) {
        down_ = inside;
        update();
    }
}

void SpeedButton::mouseReleaseEvent(QMouseEvent* event) {
    // pressed_ is also false when the button was disabled during the press, and the release then
    // does nothing.
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    // Where the mouse is let go decides, so a press can be taken back by dragging off.
    const bool click = rect().contains(event->position().toPoint());
    pressed_ = false;
    down_ = false;
    update();
    if (click)
        GuardEvent([&] { Click(); });
}

void SpeedButton::enterEvent(QEnterEvent*) {
    hot_ = true;
    update();
}

void SpeedButton::leaveEvent(QEvent*) {
    hot_ = false;
    update();
}

void SpeedButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The caption's width changes with the font.
    if (event->type() == QEvent::FontChange)
        FitContent();
    if (event->type() == QEvent::EnabledChange) {
        // A press or a held Space does not outlast the change: after enabling again, its release
        // clicks nothing.
        hot_ = false;
        pressed_ = false;
        down_ = false;
        spaceHeld_ = false;
        update();
    }
}

} // namespace kestrum
