#pragma once
// A flat tool button: no frame until the mouse is over it, a glyph and a
// caption, a tooltip from its hint, an accelerator letter marked by "&" in the
// caption. Tab reaches it (a click leaves the focus where it was); while it
// has the focus the style's focus frame lines it, and Space or Enter presses
// it. Alt+letter and its shortcut are handled by the Form that holds the
// button, which decides between buttons marking the same letter. A button is
// never narrower than its glyph and caption need: where the width it is given
// is too small for the font, it widens to the right. Screen readers know it as
// a push button named by its caption without the "&" and described by its hint.

#include <QKeySequence>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>

class QPainter;

namespace kestrum {

enum class GlyphLayout {
    LeftMargin, // the glyph 4 pixels from the left edge, the caption to its right
    Centred,    // glyph and caption together in the middle
};

class SpeedButton : public QWidget {
public:
    explicit SpeedButton(QWidget* parent = nullptr);

    // `width` is the width wanted; the button takes more when its glyph and
    // caption need more.
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // The upper-case letter that the caption marks with "&", or 0 for none.
    char AcceleratorChar() const;

    // Shown as a tooltip, with the shortcut after it.
    void SetHint(const std::string& hint);
    const std::string& Hint() const { return hint_; }

    // A key besides Alt+letter that clicks the button, such as Ctrl+Shift+A;
    // empty for none.
    void SetShortcut(const QKeySequence& shortcut);
    const QKeySequence& Shortcut() const { return shortcut_; }

    // Two images side by side, each half the pixmap's width: the normal one
    // and the one for the disabled state. A pixmap of odd width is taken as a
    // single image.
    void SetGlyph(const QPixmap& glyph);
    void SetGlyphLayout(GlyphLayout layout);

    // The width the glyph and the caption take, with a margin on either side.
    int ContentWidth() const;

    void SetEnabled(bool enabled) { setEnabled(enabled); }
    bool Enabled() const { return isEnabled(); }

    // Raises OnClick as a click of the mouse would; an error in the handler
    // passes up to the caller.
    void Click();
    std::function<void()> OnClick;

    // What the button currently looks like (for its painting, and for tests).
    bool IsHot() const { return hot_; }
    bool IsDown() const { return down_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Qt's setters of the size would skip the width asked for in SetBounds,
    // which the button keeps when its caption changes: only ours are open.
    using QWidget::resize;
    using QWidget::setGeometry;

    QPixmap GlyphImage() const;
    int CaptionWidth() const;
    void ShowHint();
    void PaintFocus(QPainter& painter);
    int GlyphWidth() const;
    // Gives the button the width wanted, or the width its content needs.
    void FitContent();

    std::string caption_;
    std::string hint_;
    QKeySequence shortcut_;
    QPixmap glyph_;
    GlyphLayout layout_ = GlyphLayout::LeftMargin;
    bool hot_ = false;
    bool pressed_ = false;   // the left button went down on us and is still held
    bool down_ = false;      // pressed and the mouse is over the button
    bool spaceHeld_ = false; // Space went down on us: the click comes at its release
    int wantedWidth_ = 0;    // as given by SetBounds
};

// The letter that `caption` marks with "&" (upper-cased), or 0. "&&" is a
// plain "&".
char AcceleratorOf(const std::string& caption);

} // namespace kestrum
