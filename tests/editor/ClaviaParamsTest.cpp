// The editor location dialog on its own: its window, the path it holds (set,
// typed or browsed), its keys, and how a modal showing ends.

#include "common/FakeDialogs.h"
#include "common/LayoutRules.h"
#include "common/WhenShown.h"
#include "units/FrmClaPm.h"
#include "widgets/EditBox.h"
#include "widgets/Label.h"
#include "widgets/Panel.h"
#include "widgets/SpeedButton.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <tuple>

using namespace kestrum;
using namespace kestrum::test;

// Lets ModalResult travel in a QVariant, which addColumn and QFETCH need for the result columns
// below. The macro must stand outside any namespace and before the type is first used as a column.
Q_DECLARE_METATYPE(kestrum::ModalResult)

namespace {

// Presses and releases the left button in the middle of the widget, so the click takes the same
// path as a user's instead of calling a handler directly.
void Click(SpeedButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {},
                      QPoint(button->width() / 2, button->height() / 2));
}

// geometry() is relative to the parent widget: the panels are measured within the dialog, and the
// buttons and the path box within their panel.
QRect Bounds(const QWidget* widget) {
    return widget->geometry();
}

} // namespace

// QtTest calls init and cleanup around each test function, and around each row where a function
// has a table. A function ending in _data fills the table for the function of the same name
// without that ending.
class ClaviaParamsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window_hasTheDesignedControlsInPlace();
    void opening_givesTheEditBoxTheFocus();
    void setExeName_showsThePathInTheBox();
    void typedText_becomesExeName();
    void keys_enterIsOkEscIsCancelOnlyWithoutShiftCtrlAlt_data();
    void keys_enterIsOkEscIsCancelOnlyWithoutShiftCtrlAlt();
    void showModal_endsWithTheButtonClicked_data();
    void showModal_endsWithTheButtonClicked();
    void accelerators_clickTheMarkedButton_data();
    void accelerators_clickTheMarkedButton();
    void showModal_closeBoxGivesCancel();
    void showModal_resultClearedAtEachShowing();
    void browse_offersTheHeldPathAndTakesTheChosenFile();
    void browse_cancelledLeavesPathAndBox();
    void browse_withEmptyPathOffersNoName();

private:
    // Declared before the dialog, so it is destroyed after it even without cleanup: the window
    // does not outlive the screen it was made on.
    std::unique_ptr<FakeScreen> screen;
    std::unique_ptr<TFormClaviaParams> dialog;
};

void ClaviaParamsTest::init() {
    screen = std::make_unique<FakeScreen>(1920, 1080);
    dialog = std::make_unique<TFormClaviaParams>();
}

// Runs after a failed test too. The order is the reverse of init, so a dialog that a test left
// open goes before its screen does.
void ClaviaParamsTest::cleanup() {
    dialog.reset();
    screen.reset();
}

// The expected sizes and places come from the constants in editor_settings, while captions and
// filter names are written out here. A changed text therefore has to be changed in this test as
// well.
void ClaviaParamsTest::window_hasTheDesignedControlsInPlace() {
    namespace design = editor_settings;
    QCOMPARE(dialog->Caption(), std::string("Modular editor settings"));
    QCOMPARE(dialog->BorderStyle(), FormBorder::Dialog);
    QCOMPARE(dialog->ClientWidth(), design::kClientWidth);
    QCOMPARE(dialog->ClientHeight(), design::kClientHeight);
    QVERIFY(dialog->ExeName().empty());

    // The strip of buttons along the top, the path's area under it to the bottom.
    const QRect client = dialog->rect();
    QCOMPARE(Bounds(dialog->Panel1), QRect(0, 0, client.width(), design::kStripHeight));
    QCOMPARE(dialog->Panel1->BevelOuter(), Bevel::Lowered);
    // Only the top edge is moved, so with a strip of height h Panel1 covers rows 0 to h-1 and
    // Panel2 starts at row h, with neither gap nor overlap.
    QCOMPARE(Bounds(dialog->Panel2), client.adjusted(0, design::kStripHeight, 0, 0));
    QCOMPARE(dialog->Panel2->BevelOuter(), Bevel::Lowered);

    // The buttons edge to edge from the strip's left, each as wide as designed.
    int left = design::kButtonLeft;
    // The braces form an initializer list, whose tuples must share one type. The captions
    // therefore stay const char* here and become std::string only in the comparison.
    for (const auto& [button, caption, width] :
         {std::tuple{dialog->SpeedButtonOk, "&Ok", design::kOkWidth},
          std::tuple{dialog->SpeedButtonCancel, "&Cancel", design::kCancelWidth},
          std::tuple{dialog->SpeedButton1, "&Browse ...", design::kBrowseWidth}}) {
        QCOMPARE(button->parentWidget(), dialog->Panel1);
        QCOMPARE(button->Caption(), std::string(caption));
        QCOMPARE(Bounds(button), QRect(left, design::kButtonTop, width, design::kButtonHeight));
        // The next button starts where this one ends: Cancel at kButtonLeft + kOkWidth, Browse a
        // further kCancelWidth to the right.
        left += width;
    }

    QCOMPARE(dialog->Label1->parentWidget(), dialog->Panel2);
    QCOMPARE(dialog->Label1->pos(), design::kLabelPlace);
    QCOMPARE(dialog->Label1->Text(), std::string("Location of Nord Modular Editor"));
    QCOMPARE(dialog->EditExeName->parentWidget(), dialog->Panel2);
    QCOMPARE(Bounds(dialog->EditExeName), design::kPathBox);
    // LayoutFaults returns its findings as text, and an empty text means there are none. The names
    // given here tell the controls apart in that text, which QVERIFY2 prints on failure.
    const std::string faults = LayoutFaults(*dialog, {{"Ok", dialog->SpeedButtonOk},
                                                      {"Cancel", dialog->SpeedButtonCancel},
                                                      {"Browse", dialog->SpeedButton1},
                                                      {"label", dialog->Label1},
                                                      {"path box", dialog->EditExeName}});
    QVERIFY2(faults.empty(), faults.c_str());

    QCOMPARE(dialog->OpenDialog.title, std::string("Select modular editor"));
    // A failed QCOMPARE leaves the test function, so checking the size first keeps the indexing
    // below inside the vector.
    QCOMPARE(dialog->OpenDialog.filters.size(), std::size_t(2));
    QCOMPARE(dialog->OpenDialog.filters[0].first, std::string("exe files (*.exe)"));
    QCOMPARE(dialog->OpenDialog.filters[0].second, std::string("*.exe"));
    QCOMPARE(dialog->OpenDialog.filters[1].first, std::string("All files (*)"));
}

void ClaviaParamsTest::opening_givesTheEditBoxTheFocus() {
    // The buttons are reached by Tab only: a click leaves the focus in the box,
    // which holds it whenever the dialog opens.
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        // findChildren goes down through the panels too, so the buttons inside Panel1 are covered.
        // The edit box is left out because it is the one that should take the focus.
        if (child != dialog->EditExeName)
            QVERIFY(!(child->focusPolicy() & Qt::ClickFocus));
    }
    dialog->show();
    // Keyboard focus belongs to the active window, so asking for the focus widget before the
    // window is active could give null.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QCOMPARE(QApplication::focusWidget(), dialog->EditExeName);
}

// The path holds a blank and must come back unchanged from both the dialog and the box. Setting an
// empty path has to clear the box, not leave the earlier text standing.
void ClaviaParamsTest::setExeName_showsThePathInTheBox() {
    dialog->SetExeName("/opt/Nord Modular/editor");
    QCOMPARE(dialog->ExeName(), std::string("/opt/Nord Modular/editor"));
    QCOMPARE(dialog->EditExeName->Text(), std::string("/opt/Nord Modular/editor"));
    dialog->SetExeName("");
    QCOMPARE(dialog->ExeName(), std::string());
    QCOMPARE(dialog->EditExeName->text(), QString());
}

// ExeName follows the box key by key, with no Enter or Ok: "/opt/nm/edit" and the typed "or.exe"
// give "/opt/nm/editor.exe", and Backspace then takes off the last letter. This also requires that
// opening leaves the cursor at the end with nothing selected, or typing would replace the path.
void ClaviaParamsTest::typedText_becomesExeName() {
    dialog->SetExeName("/opt/nm/edit");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QTest::keyClicks(dialog->EditExeName, "or.exe");
    QCOMPARE(dialog->ExeName(), std::string("/opt/nm/editor.exe"));
    QTest::keyClick(dialog->EditExeName, Qt::Key_Backspace);
    QCOMPARE(dialog->ExeName(), std::string("/opt/nm/editor.ex"));
}

// Shift, Ctrl or Alt held down must turn Enter and Esc into keys that end nothing, hence
// ModalResult::None.
void ClaviaParamsTest::keys_enterIsOkEscIsCancelOnlyWithoutShiftCtrlAlt_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<ModalResult>("result");

    QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << ModalResult::Ok;
    // The keypad's Enter arrives with KeypadModifier set. It must still count as a plain Enter, so
    // the dialog cannot simply demand that no modifier is present.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << ModalResult::Ok;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << ModalResult::Cancel;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << ModalResult::None;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << ModalResult::None;
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier)
                               << ModalResult::None;
    QTest::newRow("Shift+Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                               << ModalResult::None;
    QTest::newRow("Ctrl+Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ControlModifier)
                              << ModalResult::None;
    QTest::newRow("Alt+Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::AltModifier)
                             << ModalResult::None;
    QTest::newRow("other key") << int(Qt::Key_Space) << Qt::KeyboardModifiers()
                               << ModalResult::None;
}

void ClaviaParamsTest::keys_enterIsOkEscIsCancelOnlyWithoutShiftCtrlAlt() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(ModalResult, result);

    // Shown without ShowModal, so there is no nested event loop to leave and the result can be
    // read directly after the key.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    // The key goes on to the edit box after the dialog has seen it.
    QSignalSpy returns(dialog->EditExeName, &QLineEdit::returnPressed);
    QTest::keyClick(dialog->EditExeName, Qt::Key(key), modifiers);
    QCOMPARE(dialog->GetModalResult(), result);
    // Enter must reach the box exactly once, in the rows with a modifier as well: the dialog looks
    // at the key but does not swallow it.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        QCOMPARE(returns.count(), 1);
}

// The rows carry a flag and not a button, because QtTest fills the table before init has made the
// dialog.
void ClaviaParamsTest::showModal_endsWithTheButtonClicked_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<ModalResult>("result");
    QTest::newRow("Ok") << true << ModalResult::Ok;
    QTest::newRow("Cancel") << false << ModalResult::Cancel;
}

void ClaviaParamsTest::showModal_endsWithTheButtonClicked() {
    QFETCH(bool, ok);
    QFETCH(ModalResult, result);
    // The user clicks as soon as the dialog is on screen.
    const WhenShown clicking(
        *dialog, [&] { Click(ok ? dialog->SpeedButtonOk : dialog->SpeedButtonCancel); });
    // ShowModal returns only when the dialog ends, so the click has to be arranged beforehand. The
    // WhenShown object is a named local to keep it alive through this call.
    QCOMPARE(dialog->ShowModal(), result);
    QVERIFY(!dialog->isVisible());
}

// The letters are those after the "&" in the captions. Alt+B asks for one file dialog and leaves
// the result at None, since browsing does not end the dialog.
void ClaviaParamsTest::accelerators_clickTheMarkedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<ModalResult>("result");
    QTest::addColumn<int>("browses");
    QTest::newRow("Alt+O") << int(Qt::Key_O) << ModalResult::Ok << 0;
    QTest::newRow("Alt+C") << int(Qt::Key_C) << ModalResult::Cancel << 0;
    QTest::newRow("Alt+B") << int(Qt::Key_B) << ModalResult::None << 1;
}

void ClaviaParamsTest::accelerators_clickTheMarkedButton() {
    QFETCH(int, key);
    QFETCH(ModalResult, result);
    QFETCH(int, browses);
    // Set up for all three rows: it answers the Browse row without a real file dialog, and shows
    // that Ok and Cancel ask for none.
    FakeFileDialogs dialogs;
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    // The key goes to the edit box, where the focus is, so the accelerators have to work while the
    // user is typing a path.
    QTest::keyClick(dialog->EditExeName, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(dialog->GetModalResult(), result);
    QCOMPARE(int(dialogs.openRequests.size()), browses);
}

// Closing the window without any button must count as Cancel, so a caller never takes over a path
// the user did not confirm.
void ClaviaParamsTest::showModal_closeBoxGivesCancel() {
    const WhenShown closing(*dialog, [&] { dialog->close(); });
    QCOMPARE(dialog->ShowModal(), ModalResult::Cancel);
}

void ClaviaParamsTest::showModal_resultClearedAtEachShowing() {
    {
        // The inner block ends this WhenShown before the next one is made, so only one of them is
        // in place at each showing.
        const WhenShown clicking(*dialog, [&] { Click(dialog->SpeedButtonOk); });
        QCOMPARE(dialog->ShowModal(), ModalResult::Ok);
    }
    const WhenShown closing(*dialog, [&] {
        // Read while the second showing is still open. None here proves that the earlier Ok was
        // cleared at the start of the showing, and not merely overwritten by Cancel at its end.
        QCOMPARE(dialog->GetModalResult(), ModalResult::None);
        dialog->close();
    });
    QCOMPARE(dialog->ShowModal(), ModalResult::Cancel);
}

void ClaviaParamsTest::browse_offersTheHeldPathAndTakesTheChosenFile() {
    FakeFileDialogs dialogs;
    dialog->SetExeName("/opt/old/editor.exe");
    // The answer must be in place before the click, because the whole browse runs inside it.
    dialogs.SetNextFileName("/home/u/.wine/drive_c/Nord Modular/Editor.exe");
    Click(dialog->SpeedButton1);

    QCOMPARE(dialogs.openRequests.size(), std::size_t(1));
    const FileDialogRequest& request = dialogs.openRequests[0];
    QCOMPARE(request.title, std::string("Select modular editor"));
    QCOMPARE(request.fileName, std::string("/opt/old/editor.exe"));
    QCOMPARE(request.filters.size(), std::size_t(2));
    // Index 0 is the first filter, so browsing starts with the exe files and "All files" is the
    // second choice.
    QCOMPARE(request.filterIndex, 0);
    QCOMPARE(dialog->ExeName(), std::string("/home/u/.wine/drive_c/Nord Modular/Editor.exe"));
    QCOMPARE(dialog->EditExeName->Text(), dialog->ExeName());
    QCOMPARE(dialog->GetModalResult(), ModalResult::None); // browsing does not close the dialog
}

void ClaviaParamsTest::browse_cancelledLeavesPathAndBox() {
    FakeFileDialogs dialogs;
    dialog->SetExeName("/opt/nm/editor");
    dialogs.SetNextCancel();
    Click(dialog->SpeedButton1);
    QCOMPARE(dialogs.openRequests.size(), std::size_t(1));
    QCOMPARE(dialog->ExeName(), std::string("/opt/nm/editor"));
    QCOMPARE(dialog->EditExeName->Text(), std::string("/opt/nm/editor"));
}

// With no path held, the request must carry an empty name. The cancel that follows must leave the
// path empty as well.
void ClaviaParamsTest::browse_withEmptyPathOffersNoName() {
    FakeFileDialogs dialogs;
    dialogs.SetNextCancel();
    Click(dialog->SpeedButton1);
    QCOMPARE(dialogs.openRequests.at(0).fileName, std::string());
    QVERIFY(dialog->ExeName().empty());
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(ClaviaParamsTest)
#include "ClaviaParamsTest.moc"
