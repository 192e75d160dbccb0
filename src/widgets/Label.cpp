/*
 * Keeps the caller's text, letter marks included, in text_, and hands QLabel the same text without
 * them. Changes of text, bounds, auto-size or font all end in FitToText, which measures what is
 * shown and overrides the width while auto-sizing is on. Mouse presses and releases go to
 * leftClick_, which decides when OnClick is raised.
 */
#include "widgets/Label.h"

#include "widgets/ErrorReport.h"
#include "widgets/QtText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>

namespace kestrum {

Label::Label(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

Label::Label(const std::string& text, QWidget* parent) : Label(parent) {
    SetText(text);
}

std::string Label::ShownText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "&" at the very end marks nothing and is kept: "A&&B" gives "A&B", "R&D&" gives "RD&".
        if (text[i] == '&' && i + 1 < text.size())
            ++i; // "&x" shows x, "&&" shows "&"
        shown += text[i];
    }
    return shown;
}

void Label::SetText(const std::string& text) {
    text_ = text;
    setText(ToQt(ShownText(text_)));
    FitToText();
}

void Label::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, std::max(0, width), std::max(0, height));
    // With auto-size on, the width just set gives way to the text's; the height stays.
    FitToText();
}

void Label::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitToText();
}

void Label::SetColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
    setAutoFillBackground(true);
}

void Label::SetFontColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void Label::FitToText() {
    if (!autoSize_)
        return;
    // Measures text(), the shown string, not text_, whose marks would widen the label. A text 40
    // pixels wide with margin 2 and frame 1 gives 40 + 4 + 2 = 46.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    resize(textWidth + 2 * margin() + 2 * frameWidth(), height());
}

void Label::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        GuardEvent([&] { FitToText(); });
}

void Label::mousePressEvent(QMouseEvent* event) {
    leftClick_.Press(*event);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    leftClick_.Release(*event, rect(), OnClick);
}

} // namespace kestrum
