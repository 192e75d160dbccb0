// The main window from the keyboard alone: every command has a key of its own
// (no two shown controls answer the same one), Tab reaches the command buttons
// and Space or Enter presses them, and the control with the focus shows it.

#include "common/FakeDialogs.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "widgets/DriveComboBox.h"
#include "widgets/EditBox.h"
#include "widgets/PatchDetailsView.h"
#include "widgets/PatchMap.h"
#include "widgets/ProgressStrip.h"

#include <QTextBrowser>
#include <map>
#include <set>

using namespace kestrum;
using namespace kestrum::test;

namespace {

// Each button's clicks are counted in place of its command.
std::map<SpeedButton*, int> CountClicks(QWidget& window) {
    std::map<SpeedButton*, int> clicks;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (auto* button = dynamic_cast<SpeedButton*>(widget))
            clicks[button] = 0;
    }
    return clicks;
}

void RecordClicks(std::map<SpeedButton*, int>& clicks) {
    for (auto& [button, count] : clicks)
        button->OnClick = [&count = count] { ++count; };
}

std::vector<SpeedButton*> Clicked(const std::map<SpeedButton*, int>& clicks) {
    std::vector<SpeedButton*> clicked;
    for (const auto& [button, count] : clicks) {
        for (int i = 0; i < count; ++i)
            clicked.push_back(button);
    }
    return clicked;
}

QImage Picture(QWidget& widget) {
    return widget.grab().toImage();
}

} // namespace

class KeyboardTest : public WindowTestBase {
    Q_OBJECT

private slots:
    void keyTable_eachKeyToItsCommand_noneTwice();
    void keyTable_eachKeyClicksItsButtonOnly();
    void convertAll_showsItsKeyInItsTooltip();
    void tab_reachesTheCommandButtons_afterTheFileAndBeforeTheDetails();
    void spaceAndEnter_pressTheFocusedButton_aClickLeavesTheFocus();
    void enterOnAFocusedDialogButton_isThatButtonsNotTheDialogs();
    void focus_isShownFromTheStart_onButtonsAndTheDetails();
};

void KeyboardTest::keyTable_eachKeyToItsCommand_noneTwice() {
    TFormMain& form = ws->Open();
    const std::map<QString, SpeedButton*> expected = {
        {QStringLiteral("Alt+E"), form.SpeedButton2},
        {QStringLiteral("Alt+F"), form.SpeedButtonFind},
        {QStringLiteral("Alt+O"), form.SpeedButtonOptions},
        {QStringLiteral("Alt+A"), form.SpeedButtonAbout},
        {QStringLiteral("Alt+X"), form.SpeedButtonExit},
        {QStringLiteral("Alt+C"), form.SpeedButtonConvertPatch210},
        {QStringLiteral("Alt+P"), form.SpeedButtonConvertpatch301},
        {QStringLiteral("Ctrl+Shift+A"), form.SpeedButtonConvertAll210},
        {QStringLiteral("Alt+L"), form.SpeedButtonCreateList},
    };
    std::map<QString, SpeedButton*> seen;
    for (const auto& binding : form.KeyBindings()) {
        const QString key = binding.key.toString(QKeySequence::PortableText);
        QVERIFY2(seen.emplace(key, binding.button).second, qPrintable(key + " answered twice"));
    }
    QCOMPARE(seen, expected);

    // While "Convert all" runs its Stop is shown, with a letter nobody else has.
    form.ConvertAllProgress->Start(3);
    std::set<QString> keys;
    for (const auto& binding : form.KeyBindings())
        QVERIFY(keys.insert(binding.key.toString(QKeySequence::PortableText)).second);
    QVERIFY(keys.count(QStringLiteral("Alt+S")) == 1);
}

void KeyboardTest::keyTable_eachKeyClicksItsButtonOnly() {
    TFormMain& form = ws->Open();
    form.FileListBox->setFocus();
    std::map<SpeedButton*, int> clicks = CountClicks(form);
    RecordClicks(clicks);
    for (const auto& binding : form.KeyBindings()) {
        for (auto& entry : clicks)
            entry.second = 0;
        const QKeyCombination key = binding.key[0];
        QTest::keyClick(form.FileListBox, key.key(), key.keyboardModifiers());
        QCOMPARE(Clicked(clicks), std::vector<SpeedButton*>{binding.button});
    }
}

void KeyboardTest::convertAll_showsItsKeyInItsTooltip() {
    TFormMain& form = ws->Open();
    QCOMPARE(form.SpeedButtonConvertAll210->Caption(), std::string("Convert all patches to 2.10"));
    QCOMPARE(form.SpeedButtonConvertAll210->toolTip(),
             QStringLiteral("Convert all patches to 210 only (Ctrl+Shift+A)"));
    // The hint itself, which screen readers read as the description, is unchanged.
    QCOMPARE(form.SpeedButtonConvertAll210->Hint(), std::string("Convert all patches to 210 only"));
}

void KeyboardTest::tab_reachesTheCommandButtons_afterTheFileAndBeforeTheDetails() {
    TFormMain& form = ws->Open();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.DriveComboBox));
    form.EditVersion->setFocus();
    const std::vector<QWidget*> expected = {form.SpeedButtonConvertPatch210,
                                            form.SpeedButtonConvertpatch301,
                                            form.SpeedButtonConvertAll210,
                                            form.SpeedButtonCreateList,
                                            form.DetailsView->Text(),
                                            form.SpeedButton2,
                                            form.SpeedButtonFind,
                                            form.SpeedButtonOptions,
                                            form.SpeedButtonAbout,
                                            form.SpeedButtonExit,
                                            form.DriveComboBox};
    std::vector<QWidget*> reached;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    // The map is hidden until a patch is shown, and then reached after the details.
    QCOMPARE(reached, expected);
}

void KeyboardTest::spaceAndEnter_pressTheFocusedButton_aClickLeavesTheFocus() {
    TFormMain& form = ws->Open();
    std::map<SpeedButton*, int> clicks = CountClicks(form);
    RecordClicks(clicks);
    SpeedButton* button = form.SpeedButtonCreateList;
    button->setFocus();
    QTest::keyPress(button, Qt::Key_Space);
    QVERIFY(button->IsDown());
    QCOMPARE(clicks[button], 0); // at the release, as with the mouse
    QTest::keyRelease(button, Qt::Key_Space);
    QCOMPARE(clicks[button], 1);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(Clicked(clicks), (std::vector<SpeedButton*>{button, button, button}));

    // A disabled button is pressed by nothing.
    button->SetEnabled(false);
    QTest::keyClick(form.FileListBox, Qt::Key_L, Qt::AltModifier);
    QCOMPARE(clicks[button], 3);
    button->SetEnabled(true);

    // The mouse leaves the focus with the list whose file the command acts on.
    form.FileListBox->setFocus();
    Click(form.SpeedButtonConvertPatch210);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.FileListBox));
}

void KeyboardTest::enterOnAFocusedDialogButton_isThatButtonsNotTheDialogs() {
    ws->Open();
    TFormClaviaParams& params = ws->windows->params;
    ModalResult result = ModalResult::None;
    QTimer::singleShot(0, &params, [&] {
        params.SpeedButtonCancel->setFocus();
        QTest::keyClick(params.SpeedButtonCancel, Qt::Key_Return);
    });
    result = params.ShowModal();
    QCOMPARE(result, ModalResult::Cancel);
    // Elsewhere in the dialog Enter is still Ok.
    QTimer::singleShot(0, &params, [&] {
        params.EditExeName->setFocus();
        QTest::keyClick(params.EditExeName, Qt::Key_Return);
    });
    result = params.ShowModal();
    QCOMPARE(result, ModalResult::Ok);
}

void KeyboardTest::focus_isShownFromTheStart_onButtonsAndTheDetails() {
    TFormMain& form = ws->Open();
    // The style draws the focus only in a window that the keyboard has moved
    // in; this one shows it before the first key.
    QVERIFY(form.testAttribute(Qt::WA_KeyboardFocusChange));

    SpeedButton* button = form.SpeedButtonConvertPatch210;
    form.FileListBox->setFocus();
    const QImage unfocused = Picture(*button);
    button->setFocus();
    QVERIFY(button->hasFocus());
    QVERIFY(Picture(*button) != unfocused);

    // The text pane, which the style leaves unmarked, is lined as the lists are.
    QTextBrowser* details = form.DetailsView->Text();
    const QColor highlight = form.palette().color(QPalette::Active, QPalette::Highlight);
    const auto lined = [&] {
        const QImage shown = Picture(*details);
        return shown.pixelColor(0, shown.height() / 2) == highlight &&
               shown.pixelColor(shown.width() / 2, 0) == highlight;
    };
    QVERIFY(!lined());
    details->setFocus();
    QVERIFY(lined());
}

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
