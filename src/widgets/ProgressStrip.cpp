/*
 * Drives a strip that has two faces in one place: bar, Stop button and item name while a command
 * runs, then a result line with an optional action button. Start and Finish switch between the
 * faces by showing and hiding the child widgets, and Clear hides the whole strip. The full texts
 * stay in itemInHand_ and result_, and Arrange shortens them again whenever the layout changes. A
 * stop is a flag plus a callback, so the run goes on until its owner calls Finish.
 */
#include "widgets/ProgressStrip.h"

#include "widgets/Accessible.h"
#include "widgets/QtText.h"
#include "widgets/SpeedButton.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

namespace kestrum {

namespace {

constexpr int kRowGap = 3;
constexpr int kStopWidth = 64;
constexpr int kStopGap = 4;

int RowHeight(const QWidget& widget) {
    // The font sets a floor under the widget's own hint: with a line height of 16 and a hint of
    // 18, the row is 20 high.
    return std::max(widget.sizeHint().height(), widget.fontMetrics().height() + 4);
}

// A text too long for its label loses its middle: of a file's name the end
// with its number, of a result its counts stay. Screen readers get it whole.
void ShowElided(QLabel& label, const std::string& text, const QString& nameWhenEmpty) {
    const QString full = ToQt(text);
    label.setText(label.fontMetrics().elidedText(full, Qt::ElideMiddle, label.width()));
    label.setAccessibleName(full.isEmpty() ? nameWhenEmpty : full);
}

} // namespace

ProgressStrip::ProgressStrip(QWidget* parent) : QWidget(parent) {
    SetAccessibleRole(*this, QAccessible::Grouping);

    Bar = new QProgressBar(this);
    // Qt puts in the value and the maximum, as in "3 of 12".
    Bar->setFormat(QStringLiteral("%v of %m"));
    Bar->setTextVisible(true);
    Bar->setAccessibleName(QStringLiteral("Progress"));
    Bar->setAccessibleDescription(QStringLiteral("How many of the files are done"));

    StopButton = new SpeedButton(this);
    StopButton->SetCaption("&Stop");
    StopButton->SetHint("Stop after the file in hand (Esc)");
    StopButton->SetGlyphLayout(GlyphLayout::Centred);
    StopButton->OnClick = [this] { RequestStop(); };

    // Names are shown as they are: a name that looks like markup is no markup.
    ItemLabel = new QLabel(this);
    ItemLabel->setTextFormat(Qt::PlainText);
    ItemLabel->setAccessibleDescription(QStringLiteral("The file in hand"));

    ResultLine = new QLabel(this);
    ResultLine->setTextFormat(Qt::PlainText);
    ResultLine->setAccessibleDescription(QStringLiteral("The result of the last run"));

    ActionButton = new SpeedButton(this);
    ActionButton->SetGlyphLayout(GlyphLayout::Centred);
    ActionButton->OnClick = [this] {
        // A copy: the action may withdraw itself.
        if (const std::function<void()> act = action_)
            act();
    };
    // Hidden by name, because showing the strip would otherwise show this child too.
    ActionButton->hide();

    // Arrange uses all five child widgets, so it can run only once they exist.
    Arrange();
    hide();
}

// stopRequested_ is reset here and not in Finish, so the owner can still ask after a run whether
// it was stopped.
void ProgressStrip::Start(int total) {
    WithdrawAction();
    running_ = true;
    stopRequested_ = false;
    result_.clear();
    ResultLine->hide();
    // A total of 0 or less gives the range 0 to 0, which Qt draws as a busy bar without a count.
    Bar->setRange(0, std::max(total, 0));
    Bar->setValue(0);
    Bar->show();
    // RequestStop may have disabled it in the run before.
    StopButton->SetEnabled(true);
    StopButton->show();
    itemInHand_.clear();
    ShowTexts();
    ItemLabel->show();
    show();
}

void ProgressStrip::ShowProgress(int done, const std::string& itemInHand) {
    // QProgressBar ignores a value outside its range, so 12 of 10 is brought down to 10 instead of
    // leaving the bar where it was.
    Bar->setValue(std::clamp(done, 0, Bar->maximum()));
    if (itemInHand != itemInHand_) {
        itemInHand_ = itemInHand;
        ShowElided(*ItemLabel, itemInHand_, QStringLiteral("No file yet"));
    }
}

void ProgressStrip::Finish(const std::string& result) {
    running_ = false;
    result_ = result;
    Bar->hide();
    StopButton->hide();
    ItemLabel->hide();
    ShowElided(*ResultLine, result_, QStringLiteral("No result yet"));
    ResultLine->show();
    show();
}

void ProgressStrip::Clear() {
    // A running command keeps its strip: only Finish ends the run, and Clear works after that.
    if (running_)
        return;
    WithdrawAction();
    result_.clear();
    ShowElided(*ResultLine, result_, QStringLiteral("No result yet"));
    hide();
}

void ProgressStrip::OfferAction(const std::string& caption, const std::string& hint,
                                std::function<void()> act) {
    // Set before Arrange, which makes room for the button only while action_ holds something.
    action_ = std::move(act);
    ActionButton->SetCaption(caption);
    ActionButton->SetHint(hint);
    ActionButton->SetEnabled(true);
    ActionButton->show();
    Arrange();
}

void ProgressStrip::WithdrawAction() {
    if (!action_)
        return;
    action_ = nullptr;
    ActionButton->hide();
    Arrange();
}

void ProgressStrip::RequestStop() {
    if (!running_ || stopRequested_)
        return;
    // Set before the callback, so that StopRequested() is already true in it and a second request
    // from there returns at once.
    stopRequested_ = true;
    // Pressed once is enough: the run ends after the file in hand.
    StopButton->SetEnabled(false);
    if (OnStopRequested)
        OnStopRequested();
}

void ProgressStrip::SetStopGlyph(const QPixmap& glyph) {
    StopButton->SetGlyph(glyph);
    StopButton->SetGlyphLayout(GlyphLayout::LeftMargin);
    // The glyph may widen the button, and the bar has to give way.
    Arrange();
}

int ProgressStrip::NeededHeight() const {
    return RowHeight(*Bar) + kRowGap + RowHeight(*ItemLabel);
}

int ProgressStrip::Done() const {
    return Bar->value();
}

int ProgressStrip::Total() const {
    return Bar->maximum();
}

void ProgressStrip::resizeEvent(QResizeEvent*) {
    Arrange();
}

void ProgressStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        resize(width(), NeededHeight()); // and arranged anew
}

// Places both faces, hidden or not, so that each fits when it is shown. At a width of 300 with
// short captions, Stop takes 64 and the gap 4, which leaves 232 for the bar.
void ProgressStrip::Arrange() {
    const int barHeight = RowHeight(*Bar);
    const int stopWidth = std::max(kStopWidth, StopButton->ContentWidth());
    const int barWidth = std::max(0, width() - stopWidth - kStopGap);
    Bar->setGeometry(0, 0, barWidth, barHeight);
    StopButton->SetBounds(barWidth + kStopGap, 0, stopWidth, barHeight);
    ItemLabel->setGeometry(0, barHeight + kRowGap, width(), RowHeight(*ItemLabel));
    // The result keeps half the width at least, however narrow the strip.
    const int actionWidth =
        action_
            ? std::min(std::max(kStopWidth, ActionButton->ContentWidth()) + kStopGap, width() / 2)
            : 0;
    // actionWidth includes the gap: 68 in a strip 300 wide puts a button of 64 at 236. Without an
    // offer it is 0, and the hidden button lies past the right edge.
    ActionButton->SetBounds(width() - actionWidth + kStopGap, 0, actionWidth - kStopGap, barHeight);
    ResultLine->setGeometry(0, 0, std::max(0, width() - actionWidth), barHeight);
    // Comes last, as the texts are shortened to the widths just set.
    ShowTexts();
}

// Starts from the full strings, not from what the labels show, so a wider strip brings back what a
// narrow one cut.
void ProgressStrip::ShowTexts() {
    ShowElided(*ItemLabel, itemInHand_, QStringLiteral("No file yet"));
    ShowElided(*ResultLine, result_, QStringLiteral("No result yet"));
}

} // namespace kestrum
