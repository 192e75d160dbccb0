// Edit boxes, speed buttons and labels on their own.

#include "common/FakeDialogs.h"
#include "widgets/EditBox.h"
#include "widgets/Form.h"
#include "widgets/Label.h"
#include "widgets/Panel.h"
#include "widgets/SpeedButton.h"

#include <QPainter>
#include <QtTest>

using namespace kestrum;
using namespace kestrum::test;

class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editSetText_raisesOnChangeOnlyOnARealChange();
    void editOnChange_runsBeforeSetTextReturns();
    void editOnChangeError_passesUpToTheSetter();
    void editTyping_raisesOnChange();
    void editReadOnly_refusesTypingButTakesSetText();
    void editTypingError_isReported();
    void editChangedThroughQt_keepsTextAndRaisesOnChange();
    void editHint_isATooltipOnlyWithShowHint();

    void buttonMouseClick_raisesOnClick();
    void buttonClick_onlyWhenReleasedOverItWithTheLeftButton();
    void buttonDisabled_ignoresTheMouse();
    void buttonClick_leavesTheFocusWhereItWas();
    void buttonOnClickError_isReportedAtTheMouseAndThrownToClick();
    void buttonHint_isATooltip();
    void buttonFlat_framedOnlyUnderTheMouse();
    void acceleratorOf_data();
    void acceleratorOf();
    void buttonGlyph_data();
    void buttonGlyph();
    void buttonTooNarrowForItsCaption_widensToTheRight();

    void label_data();
    void label();
    void labelAutoSize_growsWithTheText();
    void clicks_onLabelPanelAndForm_leftButtonOnly();

private:
    // Made anew for each test and each data row. Controls on a test's stack leave it when the test
    // returns; those made with new are deleted with it.
    Form* form = nullptr;
};

void ControlsTest::init() {
    form = new Form;
    form->SetClientSize(400, 200);
    form->show();
    // Focus, hovering and the mouse tests need a window that is really on the screen, and typing
    // needs it active too.
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->activateWindow();
}

void ControlsTest::cleanup() {
    // Deletes the remaining child controls as well, so a test must not delete the ones it leaves
    // to the form.
    delete form;
    form = nullptr;
}

void ControlsTest::editSetText_raisesOnChangeOnlyOnARealChange() {
    EditBox edit(form);
    std::vector<std::string> changes;
    edit.OnChange = [&](EditBox& box) { changes.push_back(box.Text()); };
    // A new box is empty already, so this is no change. Of the six calls, this one and the
    // repeated *.pch raise nothing, which leaves four entries.
    edit.SetText("");
    edit.SetText("*.pch");
    edit.SetText("*.pch");
    edit.SetText("Bass.pch");
    edit.SetText("bass.pch"); // case counts
    edit.SetText("");
    QCOMPARE(changes, (std::vector<std::string>{"*.pch", "Bass.pch", "bass.pch", ""}));
    QCOMPARE(edit.text(), QString());
}

void ControlsTest::editOnChange_runsBeforeSetTextReturns() {
    EditBox edit(form);
    std::vector<std::string> order;
    edit.OnChange = [&](EditBox& box) {
        order.push_back("change " + box.Text());
        // This condition ends the nesting: the inner call comes back here with "second" and sets
        // nothing further. Both changes are therefore recorded before "returned".
        if (box.Text() == "first")
            box.SetText("second"); // nested: runs to its end inside the outer change
    };
    edit.SetText("first");
    order.push_back("returned");
    QCOMPARE(order, (std::vector<std::string>{"change first", "change second", "returned"}));
    QCOMPARE(edit.Text(), std::string("second"));
    QCOMPARE(edit.text(), QString("second"));
}

void ControlsTest::editOnChangeError_passesUpToTheSetter() {
    EditBox edit(form);
    edit.OnChange = [](EditBox&) { throw std::runtime_error("File not found"); };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, edit.SetText("gone.pch"));
    // The text is taken all the same; setting it again is no change.
    QCOMPARE(edit.Text(), std::string("gone.pch"));
    // Called bare on purpose: if OnChange ran again, its exception would leave the test function.
    edit.SetText("gone.pch");
}

void ControlsTest::editTyping_raisesOnChange() {
    EditBox edit(form);
    edit.show();
    edit.setFocus();
    std::vector<std::string> changes;
    edit.OnChange = [&](EditBox& box) { changes.push_back(box.Text()); };
    // Each key is a change of its own: "a", "ab", then "a" again after the Backspace.
    QTest::keyClicks(&edit, "ab");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(changes, (std::vector<std::string>{"a", "ab", "a"}));
    QCOMPARE(edit.Text(), std::string("a"));
}

void ControlsTest::editReadOnly_refusesTypingButTakesSetText() {
    EditBox edit(form);
    edit.SetReadOnly(true);
    edit.show();
    edit.setFocus();
    int changes = 0;
    edit.OnChange = [&](EditBox&) { ++changes; };
    QTest::keyClicks(&edit, "typed");
    // Pasting is an edit by the user just as typing is, so read-only has to refuse it too.
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.Text(), std::string());
    QCOMPARE(changes, 0);
    edit.SetText("/patches/Bass.pch");
    QCOMPARE(changes, 1);
    QCOMPARE(edit.text(), QString("/patches/Bass.pch"));
}

void ControlsTest::editTypingError_isReported() {
    FakeMessageBoxes presenter;
    EditBox edit(form);
    edit.show();
    edit.setFocus();
    // Behind a key press there is no caller to catch the error, only Qt's event handling, so it
    // must end in a message box instead of passing up as it does from SetText.
    edit.OnChange = [](EditBox&) { throw std::runtime_error("Invalid filename"); };
    QTest::keyClick(&edit, Qt::Key_Z);
    QCOMPARE(presenter.shown.size(), 1u);
    QCOMPARE(presenter.shown[0].message, std::string("Invalid filename."));
}

void ControlsTest::editChangedThroughQt_keepsTextAndRaisesOnChange() {
    FakeMessageBoxes boxes;
    EditBox edit(form);
    std::vector<std::string> changes;
    edit.OnChange = [&](EditBox& box) { changes.push_back(box.Text()); };
    // QLineEdit's setText and clear are not virtual, so calls through this reference run Qt's own
    // code. Text() and OnChange have to follow all the same.
    QLineEdit& qtEdit = edit;
    qtEdit.setText("/patches/Bass.pch");
    QCOMPARE(edit.Text(), std::string("/patches/Bass.pch"));
    // The same text again adds no entry to the changes.
    qtEdit.setText("/patches/Bass.pch");
    qtEdit.clear();
    QCOMPARE(edit.Text(), std::string());
    QCOMPARE(changes, (std::vector<std::string>{"/patches/Bass.pch", ""}));

    edit.OnChange = [](EditBox&) { throw std::runtime_error("Invalid filename"); };
    // Unlike SetText, Qt's setter does not throw the handler's error to its caller: it is shown in
    // a box, and the new text stays.
    qtEdit.setText("x");
    QCOMPARE(edit.Text(), std::string("x"));
    QCOMPARE(boxes.shown.size(), 1u);
    QCOMPARE(boxes.shown[0].message, std::string("Invalid filename."));
}

// Qt's setters that would skip our controls' rules are closed to callers.
template <class Control> constexpr bool kTakesQtText = requires(Control& control) {
    // Never run, only checked: the constant is true if this call compiles from outside the class
    // and false if it is hidden or inaccessible. It has to be a template, as elsewhere a call that
    // does not compile would be an error and not a false.
    control.setText(QString());
};
template <class Control> constexpr bool kTakesQtGeometry = requires(Control& control) {
    control.setGeometry(0, 0, 1, 1);
};
template <class Control> constexpr bool kTakesQtResize = requires(Control& control) {
    control.resize(1, 1);
};
template <class Control> constexpr bool kTakesQtMove = requires(Control& control) {
    control.move(0, 0);
};
// The first half shows that the probe can come out true, so the false for our control is due to
// the control and not to a mistake in the probe.
static_assert(kTakesQtText<QLabel> && !kTakesQtText<Label>);
static_assert(kTakesQtGeometry<QLabel> && !kTakesQtGeometry<Label>);
static_assert(kTakesQtGeometry<QWidget> && !kTakesQtGeometry<Panel>);
static_assert(kTakesQtResize<QWidget> && !kTakesQtResize<Panel>);
static_assert(kTakesQtMove<QWidget> && !kTakesQtMove<Panel>);
// The probes were shown to work on QWidget just above, so only the refusals are checked here.
static_assert(!kTakesQtGeometry<SpeedButton> && !kTakesQtResize<SpeedButton>);

void ControlsTest::editHint_isATooltipOnlyWithShowHint() {
    EditBox edit(form);
    edit.SetHint("/patches/Bass.pch");
    QCOMPARE(edit.toolTip(), QString());
    // Switching this on must bring up the hint set earlier, not only those set from now on.
    edit.SetShowHint(true);
    QCOMPARE(edit.toolTip(), QString("/patches/Bass.pch"));
    edit.SetHint("");
    QCOMPARE(edit.toolTip(), QString());
    QCOMPARE(edit.Hint(), std::string());
}

namespace {

// The parent owns the button, which keeps a reference to the caller's counter: nothing may click
// it after the test has returned.
SpeedButton* MakeButton(QWidget* parent, int& clicks) {
    auto* button = new SpeedButton(parent);
    button->SetCaption("&Edit");
    // The tests choose their points by this size: x = 30 is inside the 64 pixels, x = 100 outside.
    button->SetBounds(10, 10, 64, 25);
    button->OnClick = [&clicks] { ++clicks; };
    button->show();
    return button;
}

} // namespace

void ControlsTest::buttonMouseClick_raisesOnClick() {
    int clicks = 0;
    SpeedButton* button = MakeButton(form, clicks);
    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY(button->IsDown());
    QCOMPARE(clicks, 0); // a click happens at the release
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QVERIFY(!button->IsDown());
}

void ControlsTest::buttonClick_onlyWhenReleasedOverItWithTheLeftButton() {
    int clicks = 0;
    SpeedButton* button = MakeButton(form, clicks);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // Dragging off the button with the mouse held lets it up again, and the release out there is
    // no click. The right button's click that follows is on the button and must not count either.
    QTest::mouseMove(button, QPoint(100, 5));
    QVERIFY(!button->IsDown());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(100, 5));
    QTest::mouseClick(button, Qt::RightButton);
    QCOMPARE(clicks, 0);
}

void ControlsTest::buttonDisabled_ignoresTheMouse() {
    int clicks = 0;
    SpeedButton* button = MakeButton(form, clicks);
    button->SetEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 0);
    // The same click now counts, which shows that the silence before came from the disabled state.
    button->SetEnabled(true);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

void ControlsTest::buttonClick_leavesTheFocusWhereItWas() {
    int clicks = 0;
    auto* edit = new EditBox(form);
    edit->show();
    // Takes effect because init() has made the form the active window; otherwise focusWidget()
    // below could not name the box.
    edit->setFocus();
    SpeedButton* button = MakeButton(form, clicks);
    // Reached by Tab, as a tool button; a click leaves the focus where it was.
    QCOMPARE(button->focusPolicy(), Qt::TabFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), edit);
}

void ControlsTest::buttonOnClickError_isReportedAtTheMouseAndThrownToClick() {
    FakeMessageBoxes presenter;
    SpeedButton button(form);
    button.SetBounds(0, 0, 50, 20);
    button.show();
    button.OnClick = [] { throw std::runtime_error("Disk full"); };
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(presenter.shown.size(), 1u);
    QCOMPARE(presenter.shown[0].message, std::string("Disk full."));
    // Called from code, the error goes to the caller, who decides what to do with it; the box
    // count stays at 1, so it is not reported twice.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, button.Click());
    QCOMPARE(presenter.shown.size(), 1u);
}

void ControlsTest::buttonHint_isATooltip() {
    SpeedButton button(form);
    button.SetHint("Exit the program");
    // No SetShowHint is needed here, unlike with an edit box.
    QCOMPARE(button.toolTip(), QString("Exit the program"));
}

void ControlsTest::buttonFlat_framedOnlyUnderTheMouse() {
    int clicks = 0;
    SpeedButton* button = MakeButton(form, clicks);
    // Without a caption nothing is drawn at the sampled point (30, 12), so its colour is the plain
    // background.
    button->SetCaption("");
    const QColor background = button->grab().toImage().pixelColor(30, 12);
    // Draws the button afresh at each call and looks at its left edge, halfway down, where a frame
    // would differ from the background taken before.
    auto frameShown = [&] { return button->grab().toImage().pixelColor(0, 12) != background; };
    QVERIFY(!frameShown());
    QTest::mouseMove(button, QPoint(30, 12));
    // Waits, as the button may learn of the mouse only once events have run.
    QTRY_VERIFY(button->IsHot());
    QVERIFY(frameShown());
    // A point of the form well clear of the button, which ends before x = 74.
    QTest::mouseMove(form, QPoint(300, 150));
    QTRY_VERIFY(!button->IsHot());
    QVERIFY(!frameShown());
}

// The letter comes back in upper case, whatever its case in the caption, and '\0' says that there
// is none.
void ControlsTest::acceleratorOf_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<char>("letter");
    QTest::newRow("first") << "&Edit" << 'E';
    QTest::newRow("inside") << "E&xit" << 'X';
    QTest::newRow("lower case") << "Create pch&List" << 'L';
    QTest::newRow("lower letter") << "Convert &all patches to 2.10" << 'A';
    // The pair is a literal ampersand and is passed over as a whole; the search goes on and finds
    // the single one before C.
    QTest::newRow("escaped ampersand") << "Fish && &Chips" << 'C';
    // Passing over just one character of the pair would take the second ampersand for a mark and
    // give F.
    QTest::newRow("only escaped") << "&&Fish" << '\0';
    // A mark with nothing after it names no letter.
    QTest::newRow("trailing ampersand") << "Fish&" << '\0';
    QTest::newRow("none") << "Version" << '\0';
    QTest::newRow("digit") << "Slot &1" << '1';
}

void ControlsTest::acceleratorOf() {
    QFETCH(QString, caption);
    QFETCH(char, letter);
    QCOMPARE(AcceleratorOf(caption.toStdString()), letter);
}

void ControlsTest::buttonGlyph_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<int>("glyphLeft");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("normal image, 4 from the left") << true << false << 4 << QColor(Qt::red);
    QTest::newRow("disabled image") << false << false << 4 << QColor(Qt::blue);
    // No caption: the 16 pixels wide glyph stands alone in the middle of 96.
    QTest::newRow("centred") << true << true << 40 << QColor(Qt::red);
}

void ControlsTest::buttonGlyph() {
    QFETCH(bool, enabled);
    QFETCH(bool, centred);
    QFETCH(int, glyphLeft);
    QFETCH(QColor, colour);
    // Two images side by side, each 16 by 16: the left one for the enabled button, the right one
    // for the disabled. Different colours tell which of them was drawn.
    QPixmap glyph(32, 16);
    {
        // The block ends the painter before the pixmap is handed on, as a pixmap should not be
        // copied while it is being painted on.
        QPainter painter(&glyph);
        painter.fillRect(0, 0, 16, 16, Qt::red);
        painter.fillRect(16, 0, 16, 16, Qt::blue);
    }
    SpeedButton button(form);
    button.SetBounds(0, 0, 96, 26);
    button.SetGlyph(glyph);
    if (centred)
        button.SetGlyphLayout(GlyphLayout::Centred);
    button.SetEnabled(enabled);
    button.show();
    const QImage shown = button.grab().toImage();
    // Half of the height of 26, a row that crosses the glyph.
    const int middle = 13;
    // Checks both edges from inside and outside. With the glyph at 4, columns 4 and 19 have its
    // colour and 3 and 20 do not; centred, these are 40 and 55 against 39 and 56. Drawing the
    // whole strip would colour the column after the first image as well.
    QCOMPARE(shown.pixelColor(glyphLeft, middle), colour);
    QCOMPARE(shown.pixelColor(glyphLeft + 15, middle), colour);
    QVERIFY(shown.pixelColor(glyphLeft - 1, middle) != colour);
    QVERIFY(shown.pixelColor(glyphLeft + 16, middle) != colour);
}

// "About..." in the 64 pixels it was designed in, with a font wider than the
// designer's: the button grows to the right until the whole caption shows,
// and never below the width it was given.
void ControlsTest::buttonTooNarrowForItsCaption_widensToTheRight() {
    SpeedButton button(form);
    QFont narrow = button.font();
    // Small enough for the caption to fit into 64 pixels whatever font the system provides.
    narrow.setPixelSize(8);
    button.setFont(narrow);
    button.SetBounds(100, 1, 64, 25);
    button.SetGlyph(QPixmap(32, 16));
    button.SetCaption("&About...");
    QCOMPARE(button.Width(), 64); // the designed width holds while the caption fits
    const QFontMetrics metrics(button.font());
    const int caption = metrics.horizontalAdvance("About...");
    // 28 pixels besides the caption: 4 before the glyph, 16 for the one image shown out of the 32
    // wide strip, 4 between, 4 at the end. The caption is measured without its ampersand, which is
    // not drawn.
    QVERIFY(button.ContentWidth() >= 4 + 16 + 4 + caption + 4);

    QFont wide = button.font();
    wide.setPixelSize(24);
    // No call to SetBounds or SetCaption follows, so the change of font alone has to widen the
    // button.
    button.setFont(wide);
    QVERIFY(button.ContentWidth() > 64);
    QCOMPARE(button.Width(), button.ContentWidth());
    QCOMPARE(button.Left(), 100);
    button.SetCaption("&Go");
    // The width falls back to the designed one, which must therefore be remembered apart from the
    // widened width.
    QCOMPARE(button.Width(), 64);
    // Sets a new designed width of 10, too narrow even for "Go", so the content decides again.
    button.SetBounds(0, 1, 10, 25);
    QCOMPARE(button.Width(), button.ContentWidth());
}

void ControlsTest::label_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Version"
                           << "Version";
    QTest::newRow("marked letter") << "&Version"
                                   << "Version";
    // The pair is shown as one ampersand, and a single one before a letter not at all. In the last
    // row no letter follows, so the ampersand is shown as it stands.
    QTest::newRow("escaped ampersand") << "Fish && Chips"
                                       << "Fish & Chips";
    QTest::newRow("trailing ampersand") << "Fish&"
                                        << "Fish&";
}

void ControlsTest::label() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Label label(text.toStdString(), form);
    // Qt's text() holds what is shown; Text() gives back the string as it was set, marks included.
    QCOMPARE(label.text(), shown);
    QCOMPARE(label.Text(), text.toStdString());
}

void ControlsTest::labelAutoSize_growsWithTheText() {
    Label label(form);
    // The label starts to the right of the form's 400 pixels. That does no harm, as only its
    // bounds are read and never its picture.
    label.SetBounds(432, 28, 10, 17);
    label.SetText("Unknown");
    const int shortWidth = label.Width();
    QCOMPARE(shortWidth, QFontMetrics(label.font()).horizontalAdvance("Unknown"));
    label.SetText("A value much longer than the space to the right of the column");
    QVERIFY(label.Width() > shortWidth);
    // Only the width follows the text; the height and the left edge stay as set.
    QCOMPARE(label.Height(), 17);
    QCOMPARE(label.Left(), 432);
    label.SetAutoSize(false);
    // Auto-sizing is on from the start, so it had to be switched off above for the given width of
    // 10 to hold in spite of the long text.
    label.SetBounds(432, 28, 10, 17);
    QCOMPARE(label.Width(), 10);
}

void ControlsTest::clicks_onLabelPanelAndForm_leftButtonOnly() {
    std::vector<std::string> clicks;
    form->OnClick = [&] { clicks.push_back("form"); };
    auto* panel = new Panel(form);
    panel->SetBounds(200, 0, 100, 100);
    panel->OnClick = [&] { clicks.push_back("panel"); };
    auto* label = new Label("Company", panel);
    label->SetBounds(10, 10, 10, 17);
    label->OnClick = [&] { clicks.push_back("label"); };
    panel->show();
    label->show();
    // Qt passes a mouse event that a widget ignores on to its parent. The single "label" entry
    // shows that the label keeps its click from the panel and the form beneath it.
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseClick(label, Qt::RightButton);
    // Clear of the label, whose 17 pixels of height begin at y = 10.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(80, 80));
    QTest::mouseClick(panel, Qt::RightButton, {}, QPoint(80, 80));
    // Left of the panel, which begins at x = 200, and below its 100 pixels of height.
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(20, 150));
    QTest::mouseClick(form, Qt::MiddleButton, {}, QPoint(20, 150));
    QCOMPARE(clicks, (std::vector<std::string>{"label", "panel", "form"}));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
