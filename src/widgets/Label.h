#pragma once
// A line of static text. "&" in the text marks a letter and is not shown
// ("&&" shows one "&").

#include "widgets/LeftClick.h"

#include <QColor>
#include <QLabel>
#include <functional>
#include <string>

namespace kestrum {

class Label : public QLabel {
public:
    explicit Label(QWidget* parent = nullptr);
    Label(const std::string& text, QWidget* parent);

    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);

    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }

    // On (the default): the label is always as wide as its text, on one line;
    // its height stays as set.
    void SetAutoSize(bool autoSize);
    bool AutoSize() const { return autoSize_; }

    // The background, transparent (the parent's colour) until set.
    void SetColor(const QColor& color);
    void SetFontColor(const QColor& color);

    // Raised by a click of the left mouse button on the label.
    std::function<void()> OnClick;

    // The text as shown, without the letter marks.
    static std::string ShownText(const std::string& text);

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Qt's setters of the same things would skip the rules above (the letter
    // marks, the width that follows the text): only ours are open to callers.
    using QLabel::setGeometry;
    using QLabel::setText;

    void FitToText();

    std::string text_;
    bool autoSize_ = true;
    LeftClick leftClick_;
};

} // namespace kestrum
