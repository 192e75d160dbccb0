// Keys in a window: the key preview sees each key before the focused control,
// Alt+letter clicks the first button marking the letter, and a modal window
// ends with the result its keys, buttons or close box give it.

#include "TestWindow.h"
#include "common/FakeDialogs.h"
#include "common/WhenShown.h"

#include <QtTest>
#include <memory>

using namespace kestrum;
using namespace kestrum::test;

namespace {

// Shift, Ctrl and Alt are keys of their own and reach the preview as such.
bool IsModifierKey(int key) {
    // QTest::keyClick with Alt first sends a press of the Alt key itself, so a preview that did
    // not leave such keys out would count two keys where the test presses one.
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta;
}

} // namespace

// QtTest calls init() and cleanup() around each slot, and accelerator() takes its rows from
// accelerator_data(). The accelerator tests read window->events, where a clicked button leaves its
// name; the preview tests hang a lambda on window->keyPreviewed. The modal tests leave that window
// alone and drive a TestDialog of their own, queueing the keys or clicks before ShowModal()
// blocks.
class KeysTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void accelerator_data();
    void accelerator();
    void accelerator_skipsHiddenAndDisabledButtons();
    void accelerator_worksWithoutFocusedControl();
    void keyPreview_seesTheKeyBeforeTheFocusedControl();
    void keyPreview_passesBothEnterKeysAlike();
    void keyPreviewError_isReportedAndStopsTheKey();
    void showModal_endsWithTheResultSetInTheLoop();
    void showModal_escapeThroughKeyPreview();
    void showModal_closeBoxGivesCancel();
    void showModal_resultClearedAtEachShowing();
    void showModal_resultSetWhileShowing();

private:
    // Made in init() and deleted in cleanup(); null between tests.
    TestWindow* window = nullptr;
};

// Runs before each data row of accelerator() as well, so the events of one row cannot reach the
// next.
void KeysTest::init() {
    window = new TestWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    // The window must be active before the focus is set: Qt gives a widget in an inactive window
    // the focus only once that window becomes active.
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->editFileName->setFocus();
}

void KeysTest::cleanup() {
    delete window;
    window = nullptr;
}

void KeysTest::accelerator_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // An empty name means that no button may be clicked.
    QTest::addColumn<QString>("clicked");
    QTest::newRow("Alt+E") << int(Qt::Key_E) << Qt::KeyboardModifiers(Qt::AltModifier) << "Edit";
    QTest::newRow("Alt+C, bottom area")
        << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::AltModifier) << "Convert";
    // Both bars mark A; the top bar was created first and wins.
    QTest::newRow("Alt+A, top bar first")
        << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::AltModifier) << "About";
    // Shift held along with Alt still clicks the button, while Ctrl, in the next row, stops it.
    QTest::newRow("Alt+Shift+E") << int(Qt::Key_E) << (Qt::AltModifier | Qt::ShiftModifier)
                                 << "Edit";
    QTest::newRow("Ctrl+Alt+E") << int(Qt::Key_E) << (Qt::AltModifier | Qt::ControlModifier) << "";
    QTest::newRow("E alone") << int(Qt::Key_E) << Qt::KeyboardModifiers() << "";
    QTest::newRow("Alt+Z, nobody's")
        << int(Qt::Key_Z) << Qt::KeyboardModifiers(Qt::AltModifier) << "";
}

void KeysTest::accelerator() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, clicked);
    // The key goes to the edit box and not to the window, so the accelerator has to work while
    // another control holds the focus.
    QTest::keyClick(window->editFileName, Qt::Key(key), modifiers);
    // No click leaves no event, so an empty name must become an empty list and not a list holding
    // one empty string.
    const std::vector<std::string> expected = clicked.isEmpty()
                                                  ? std::vector<std::string>{}
                                                  : std::vector<std::string>{clicked.toStdString()};
    QCOMPARE(window->events, expected);
}

// About is kept out in three ways in turn: hidden, shown but disabled, and enabled inside a hidden
// panel. Each time Alt+A must pass on to All, the next button marking A.
void KeysTest::accelerator_skipsHiddenAndDisabledButtons() {
    window->buttonAbout->hide();
    QTest::keyClick(window->editFileName, Qt::Key_A, Qt::AltModifier);
    window->buttonAbout->show();
    window->buttonAbout->SetEnabled(false);
    QTest::keyClick(window->editFileName, Qt::Key_A, Qt::AltModifier);
    // From here on the button's own flags are in order and only its hidden parent keeps it off the
    // screen, so a check of the button's own hidden flag would not be enough.
    window->panelTop->hide();
    window->buttonAbout->SetEnabled(true);
    QTest::keyClick(window->editFileName, Qt::Key_A, Qt::AltModifier);
    // The outer parentheses keep the commas of the braced list from splitting the macro's
    // arguments; a list of one element needs none.
    QCOMPARE(window->events, (std::vector<std::string>{"All", "All", "All"}));
}

void KeysTest::accelerator_worksWithoutFocusedControl() {
    window->editFileName->clearFocus();
    // No button marks X, so this press must leave no event and must not spoil the Alt+E after it.
    QTest::keyClick(window, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(window, Qt::Key_E, Qt::AltModifier);
    QCOMPARE(window->events, std::vector<std::string>{"Edit"});
}

void KeysTest::keyPreview_seesTheKeyBeforeTheFocusedControl() {
    std::vector<std::pair<int, std::string>> seen;
    // The text of the edit box is noted at the moment of the preview: for B it is "a", which shows
    // that A had already been typed and B had not.
    window->keyPreviewed = [&](int key, Qt::KeyboardModifiers) {
        if (!IsModifierKey(key))
            seen.emplace_back(key, window->editFileName->Text());
    };
    QTest::keyClicks(window->editFileName, "ab");
    QCOMPARE(seen, (std::vector<std::pair<int, std::string>>{{Qt::Key_A, ""}, {Qt::Key_B, "a"}}));
    QCOMPARE(window->editFileName->Text(), std::string("ab"));
    // Alt+E is previewed too, and then still clicks its button.
    QTest::keyClick(window->editFileName, Qt::Key_E, Qt::AltModifier);
    // A, B and E make three; the press of Alt itself is left out by IsModifierKey().
    QCOMPARE(seen.size(), 3u);
    QCOMPARE(window->events, std::vector<std::string>{"Edit"});
}

void KeysTest::keyPreview_passesBothEnterKeysAlike() {
    std::vector<std::pair<int, Qt::KeyboardModifiers>> seen;
    window->keyPreviewed = [&](int key, Qt::KeyboardModifiers modifiers) {
        if (!IsModifierKey(key))
            seen.emplace_back(key, modifiers);
    };
    QTest::keyClick(window->editFileName, Qt::Key_Return);
    // The keypad's Enter is another key code with a modifier of its own, yet the preview must get
    // Key_Return without modifiers. A handler that tests for a plain Key_Return, as
    // TestDialog::FormKeyDown() does, then serves both keys.
    QTest::keyClick(window->editFileName, Qt::Key_Enter, Qt::KeypadModifier);
    // Shift must arrive as it is: only the keypad's modifier is dropped.
    QTest::keyClick(window->editFileName, Qt::Key_Escape, Qt::ShiftModifier);
    QCOMPARE(seen.size(), 3u);
    QCOMPARE(seen[0], std::make_pair(int(Qt::Key_Return), Qt::KeyboardModifiers()));
    QCOMPARE(seen[1], std::make_pair(int(Qt::Key_Return), Qt::KeyboardModifiers()));
    QCOMPARE(seen[2],
             std::make_pair(int(Qt::Key_Escape), Qt::KeyboardModifiers(Qt::ShiftModifier)));
}

void KeysTest::keyPreviewError_isReportedAndStopsTheKey() {
    FakeMessageBoxes presenter;
    window->keyPreviewed = [](int key, Qt::KeyboardModifiers) {
        // Throwing for the press of Alt too would add a third message to the two expected below.
        if (!IsModifierKey(key))
            throw std::runtime_error("No keys here");
    };
    QTest::keyClick(window->editFileName, Qt::Key_Q);
    QTest::keyClick(window->editFileName, Qt::Key_E, Qt::AltModifier);
    QCOMPARE(window->editFileName->Text(), std::string());
    QVERIFY(window->events.empty());
    QCOMPARE(presenter.shown.size(), 2u);
    // The message shown ends in a full stop that the thrown text does not have.
    QCOMPARE(presenter.shown[0].message, std::string("No keys here."));
}

namespace {

// A dialog like the program's own: a bar with Ok and Cancel, Enter and Esc
// through the key preview.
class TestDialog : public DialogForm {
public:
    TestDialog() {
        SetBorderStyle(FormBorder::Dialog);
        SetClientSize(458, 105);
        auto* bar = new Panel(this);
        bar->SetAlign(Align::Top);
        bar->SetHeight(27);
        ok = new SpeedButton(bar);
        ok->SetCaption("&Ok");
        ok->SetBounds(1, 1, 96, 25);
        ok->OnClick = [this] { SetModalResult(ModalResult::Ok); };
        edit = new EditBox(this);
        edit->SetBounds(8, 32, 441, 21);
    }

    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override {
        // Any modifier makes the dialog ignore the key, so Shift+Esc does nothing while Esc alone
        // gives Cancel. The keypad's Enter gets through because the preview receives it without
        // its modifier.
        if (modifiers != Qt::NoModifier)
            return;
        if (key == Qt::Key_Return)
            SetModalResult(ModalResult::Ok);
        else if (key == Qt::Key_Escape)
            SetModalResult(ModalResult::Cancel);
    }

    // Runs `action` as the dialog is being shown, instead of the action set
    // for the showings before.
    void AtShowing(std::function<void()> action) {
        // The old hook has to go first: the assignment alone would build the new one while the old
        // one still existed.
        whenShown_.reset();
        // The namespace is needed, since inside this class the plain name WhenShown means the
        // method below.
        whenShown_ = std::make_unique<test::WhenShown>(*this, std::move(action));
    }

    // Runs `action` once the modal loop is running and the dialog is active
    // with the focus in its edit box.
    void WhenShown(std::function<void()> action) {
        AtShowing([this, action] {
            // The showing happens before the loop runs, so the action is queued and delivered by
            // the loop itself. With the dialog as its context object, the call is dropped if the
            // dialog is destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this, action] {
                    QVERIFY(QTest::qWaitForWindowActive(this));
                    edit->setFocus();
                    action();
                },
                Qt::QueuedConnection);
        });
    }

    SpeedButton* ok;
    EditBox* edit;

private:
    std::unique_ptr<test::WhenShown> whenShown_;
};

} // namespace

void KeysTest::showModal_endsWithTheResultSetInTheLoop() {
    TestDialog dialog;
    // This only registers the click; it takes place inside ShowModal() on the next line, which
    // returns once the button has set the result.
    dialog.WhenShown([&] { QTest::mouseClick(dialog.ok, Qt::LeftButton); });
    QCOMPARE(dialog.ShowModal(), ModalResult::Ok);
    QVERIFY(!dialog.isVisible());
    // The same dialog is shown a second time, now ended by the accelerator of "&Ok" instead of the
    // mouse.
    dialog.WhenShown([&] { QTest::keyClick(dialog.edit, Qt::Key_O, Qt::AltModifier); });
    QCOMPARE(dialog.ShowModal(), ModalResult::Ok);
}

void KeysTest::showModal_escapeThroughKeyPreview() {
    TestDialog dialog;
    dialog.WhenShown([&] {
        QTest::keyClick(dialog.edit, Qt::Key_Escape, Qt::ShiftModifier); // ignored: Shift held
        QTest::keyClick(dialog.edit, Qt::Key_X);
        QTest::keyClick(dialog.edit, Qt::Key_Escape);
    });
    QCOMPARE(dialog.ShowModal(), ModalResult::Cancel);
    // The x shows that a key which FormKeyDown() does not act on still reaches the edit box.
    QCOMPARE(dialog.edit->Text(), std::string("x"));
}

void KeysTest::showModal_closeBoxGivesCancel() {
    TestDialog dialog;
    // QWidget's close() and the form's own Close(), further down, are two methods that differ only
    // in case; both must give Cancel.
    dialog.WhenShown([&] { dialog.close(); });
    QCOMPARE(dialog.ShowModal(), ModalResult::Cancel);
    dialog.WhenShown([&] { dialog.Close(); });
    QCOMPARE(dialog.ShowModal(), ModalResult::Cancel);
    QVERIFY(!dialog.isVisible());
}

void KeysTest::showModal_resultClearedAtEachShowing() {
    TestDialog dialog;
    dialog.WhenShown([&] { dialog.SetModalResult(ModalResult::Ok); });
    QCOMPARE(dialog.ShowModal(), ModalResult::Ok);
    // Starts as Ok, so that None at the end can come only from the hook having run and found the
    // result cleared.
    ModalResult atShowing = ModalResult::Ok;
    dialog.AtShowing([&] {
        atShowing = dialog.GetModalResult();
        QMetaObject::invokeMethod(
            &dialog, [&] { dialog.SetModalResult(ModalResult::Cancel); }, Qt::QueuedConnection);
    });
    QCOMPARE(dialog.ShowModal(), ModalResult::Cancel);
    QCOMPARE(atShowing, ModalResult::None);
}

// The result must be cleared before the dialog is shown and not after: a later clearing would wipe
// out the Ok set here, and nothing else would end the loop.
void KeysTest::showModal_resultSetWhileShowing() {
    TestDialog dialog;
    dialog.AtShowing([&] { dialog.SetModalResult(ModalResult::Ok); });
    QCOMPARE(dialog.ShowModal(), ModalResult::Ok);
    QVERIFY(!dialog.isVisible());
}

// Makes the main() with its application object. The .moc include after it is needed because a
// class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(KeysTest)
#include "KeysTest.moc"
