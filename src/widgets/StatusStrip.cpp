/*
 * Keeps the full text in message_ and derives the label's text from it, so that a resize can
 * shorten it afresh for the new width. ShowMessage and Clear both pass through ShowText, and the
 * single-shot timer calls Clear when the time is up.
 */
#include "widgets/StatusStrip.h"

#include "widgets/Accessible.h"
#include "widgets/QtText.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>
#include <algorithm>

namespace kestrum {

namespace {

const QString kNoMessage = QStringLiteral("No message");

} // namespace

StatusStrip::StatusStrip(QWidget* parent) : QWidget(parent) {
    SetAccessibleRole(*this, QAccessible::StatusBar);
    setAccessibleName(QStringLiteral("Last command"));
    setAccessibleDescription(QStringLiteral("What the last command did"));
    // A file's name is shown as it is: a name that looks like markup is none.
    MessageLine = new QLabel(this);
    MessageLine->setTextFormat(Qt::PlainText);
    MessageLine->setAccessibleName(kNoMessage);
    MessageLine->setAccessibleDescription(QStringLiteral("What the last command did"));
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, [this] { Clear(); });
    hide();
}

void StatusStrip::ShowMessage(const std::string& text, std::chrono::milliseconds duration) {
    message_ = text;
    ShowText();
    show();
    // Starting a running timer restarts it, so the time left from an earlier message cannot cut
    // this one short.
    expiry_.start(duration);
    QAccessibleEvent told(MessageLine, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&told);
}

void StatusStrip::Clear() {
    expiry_.stop();
    message_.clear();
    ShowText();
    hide();
}

int StatusStrip::NeededHeight() const {
    return std::max(MessageLine->sizeHint().height(), fontMetrics().height() + 4);
}

void StatusStrip::resizeEvent(QResizeEvent*) {
    // ShowText measures against the label's width, so the label must have its new geometry first.
    MessageLine->setGeometry(rect());
    ShowText();
}

void StatusStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        resize(width(), NeededHeight());
}

void StatusStrip::ShowText() {
    const QString full = ToQt(message_);
    MessageLine->setText(
        MessageLine->fontMetrics().elidedText(full, Qt::ElideMiddle, MessageLine->width()));
    // The accessible name carries the whole text even where the label shows it shortened.
    MessageLine->setAccessibleName(full.isEmpty() ? kNoMessage : full);
}

} // namespace kestrum
