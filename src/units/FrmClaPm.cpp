/*
 * Builds and runs a small modal dialog for the path of an editor program, with its button pictures
 * drawn in code. Typing, browsing and SetExeName all end in exeName_, which the edit box mirrors,
 * so one string is current however the path came in. Ok, Cancel, Return and Esc only set the modal
 * result and leave exeName_ alone, so it is the caller that keeps or drops the path by that
 * result.
 */
#include "units/FrmClaPm.h"

#include "widgets/EditBox.h"
#include "widgets/Label.h"
#include "widgets/Panel.h"
#include "widgets/SpeedButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <utility>

namespace kestrum {

namespace {

// A button picture: the drawing in colour on the left half, and on the right
// half the same drawing in grey for the disabled button.
template <class Draw> QPixmap TwoStateGlyph(Draw draw) {
    QPixmap glyph(32, 16);
    // A new pixmap's pixels are undefined; without the fill, rubbish would show around the
    // drawing.
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each half is a 16 by 16 cell, and the drawing must add the given x to its own coordinates: a
    // point at x + 3 lands on 3 in the first cell and on 19 in the second.
    draw(painter, 0, true);
    draw(painter, 16, false);
    return glyph;
}

QPixmap OkGlyph() {
    return TwoStateGlyph([](QPainter& painter, int x, bool enabled) {
        painter.setPen(QPen(enabled ? QColor(0x10, 0x80, 0x20) : QColor(0x80, 0x80, 0x80), 2.4));
        QPainterPath tick;
        tick.moveTo(x + 3, 8.5);
        tick.lineTo(x + 6.5, 12);
        tick.lineTo(x + 13, 4);
        painter.drawPath(tick);
    });
}

QPixmap CancelGlyph() {
    return TwoStateGlyph([](QPainter& painter, int x, bool enabled) {
        painter.setPen(QPen(enabled ? QColor(0xC0, 0x20, 0x20) : QColor(0x80, 0x80, 0x80), 2.4));
        painter.drawLine(QPointF(x + 4, 4), QPointF(x + 12, 12));
        painter.drawLine(QPointF(x + 12, 4), QPointF(x + 4, 12));
    });
}

QPixmap BrowseGlyph() {
    return TwoStateGlyph([](QPainter& painter, int x, bool enabled) {
        painter.setPen(QPen(enabled ? QColor(0x70, 0x50, 0x10) : QColor(0x80, 0x80, 0x80), 1));
        painter.setBrush(enabled ? QColor(0xF0, 0xD0, 0x00) : QColor(0xC0, 0xC0, 0xC0));
        QPainterPath folder;
        folder.moveTo(x + 1.5, 3.5);
        folder.lineTo(x + 6.5, 3.5);
        folder.lineTo(x + 8.5, 5.5);
        folder.lineTo(x + 14.5, 5.5);
        folder.lineTo(x + 14.5, 13.5);
        folder.lineTo(x + 1.5, 13.5);
        // Closing the path draws the left edge, from (1.5, 13.5) back up to (1.5, 3.5). The half
        // coordinates put the one-pixel pen on whole pixels, so straight edges stay sharp despite
        // antialiasing.
        folder.closeSubpath();
        painter.drawPath(folder);
    });
}

SpeedButton* MakeButton(QWidget* parent, int left, int width, const char* caption,
                        const QPixmap& glyph, GlyphLayout layout) {
    auto* button = new SpeedButton(parent);
    button->SetBounds(left, editor_settings::kButtonTop, width, editor_settings::kButtonHeight);
    button->SetCaption(caption);
    button->SetGlyph(glyph);
    button->SetGlyphLayout(layout);
    return button;
}

} // namespace

using namespace editor_settings;

TFormClaviaParams::TFormClaviaParams(QWidget* parent) : DialogForm(parent) {
    SetCaption("Modular editor settings");
    SetBorderStyle(FormBorder::Dialog);
    // Set before BuildControls, which reads the buttons' widths back to place them: a caption in a
    // wider font can widen its button.
    setFont(DefaultFont());
    SetClientSize(kClientWidth, kClientHeight);
    BuildControls();

    OpenDialog.title = "Select modular editor";
    // An editor here need not end in ".exe" (a native build, a start script).
    OpenDialog.filters = {{"exe files (*.exe)", "*.exe"}, {"All files (*)", "*"}};

    Realign();
    CentreOnScreen();
}

void TFormClaviaParams::BuildControls() {
    Panel1 = new Panel(this);
    Panel1->SetAlign(Align::Top);
    Panel1->SetBounds(0, 0, kClientWidth, kStripHeight);
    Panel1->SetBevelOuter(Bevel::Lowered);

    SpeedButtonOk =
        MakeButton(Panel1, kButtonLeft, kOkWidth, "&Ok", OkGlyph(), GlyphLayout::LeftMargin);
    SpeedButtonOk->OnClick = [this] { SpeedButtonOkClick(); };
    SpeedButtonCancel = MakeButton(Panel1, kButtonLeft + kOkWidth, kCancelWidth, "&Cancel",
                                   CancelGlyph(), GlyphLayout::LeftMargin);
    SpeedButtonCancel->OnClick = [this] { SpeedButtonCancelClick(); };
    SpeedButton1 = MakeButton(Panel1, kButtonLeft + kOkWidth + kCancelWidth, kBrowseWidth,
                              "&Browse ...", BrowseGlyph(), GlyphLayout::Centred);
    SpeedButton1->OnClick = [this] { SpeedButton1Click(); };
    // The buttons show no hints; a screen reader still says what each one does.
    SpeedButtonOk->setAccessibleDescription(QStringLiteral("Use this location"));
    SpeedButtonCancel->setAccessibleDescription(
        QStringLiteral("Close the dialog and keep the location as it was"));
    SpeedButton1->setAccessibleDescription(QStringLiteral("Choose the editor's program file"));
    // Edge to edge, as designed, also when a caption widened its button.
    SpeedButtonCancel->SetLeft(SpeedButtonOk->Left() + SpeedButtonOk->Width());
    // Cancel must be moved first, since this reads its new left edge. At the designed widths
    // Cancel stands at 1 + 96 = 97 and this button at 97 + 96 = 193; an Ok button widened to 110
    // shifts them to 111 and 207.
    SpeedButton1->SetLeft(SpeedButtonCancel->Left() + SpeedButtonCancel->Width());

    Panel2 = new Panel(this);
    Panel2->SetAlign(Align::Client);
    Panel2->SetBevelOuter(Bevel::Lowered);

    Label1 = new Label("Location of Nord Modular Editor", Panel2);
    // Places in Panel2 count from its own top, below the 27-pixel strip, so the label's 16 is 43
    // down the dialog.
    Label1->SetLeft(kLabelPlace.x());
    Label1->SetTop(kLabelPlace.y());

    EditExeName = new EditBox(Panel2);
    EditExeName->SetBounds(kPathBox.x(), kPathBox.y(), kPathBox.width(), kPathBox.height());
    // What the user types is what Ok hands back, as with any edit box.
    EditExeName->OnChange = [this](EditBox& box) { exeName_ = box.Text(); };
    Label1->setBuddy(EditExeName);
    EditExeName->setAccessibleDescription(QStringLiteral("The full path of the editor's program"));
    EditExeName->setFocus();
}

void TFormClaviaParams::SetExeName(const std::string& path) {
    // Stored here directly, so the path is right whether or not SetText raises OnChange.
    exeName_ = path;
    EditExeName->SetText(path);
}

ModalResult TFormClaviaParams::ShowModal() {
    EditExeName->setFocus();
    return ModalAnswer<TFormClaviaParams>::Current().Answer(*this);
}

ModalResult TFormClaviaParams::RunModalLoop() {
    CentreOnScreen();
    // The base class must be named: a plain ShowModal would call this class's own, which leads
    // back here.
    return DialogForm::ShowModal();
}

void TFormClaviaParams::SpeedButtonOkClick() {
    SetModalResult(ModalResult::Ok);
}

void TFormClaviaParams::SpeedButtonCancelClick() {
    // Edits stay in exeName_ after a cancel, so the next showing needs a fresh SetExeName to be
    // rid of them.
    SetModalResult(ModalResult::Cancel);
}

void TFormClaviaParams::SpeedButton1Click() {
    // Filled at each browse, so the file dialog starts from text typed since the last one;
    // cancelling it changes neither the path nor the box.
    OpenDialog.fileName = exeName_;
    const FileDialogResult chosen = FileDialogs::Current().GetOpenFileName(OpenDialog);
    if (chosen.accepted)
        SetExeName(chosen.fileName);
}

void TFormClaviaParams::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    DialogForm::FormKeyDown(key, modifiers);
    // Return or Esc held with Shift, Ctrl or Alt gives no answer here.
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    if (key == Qt::Key_Return)
        SetModalResult(ModalResult::Ok);
    else if (key == Qt::Key_Escape)
        SetModalResult(ModalResult::Cancel);
}

} // namespace kestrum
