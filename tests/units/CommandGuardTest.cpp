// The commands of the main window while "Convert all" runs beside it: those
// that write files or start the editor are disabled and do nothing, by click,
// key or double click; those that only show something or end the program stay
// live. Without a run every command is live.

#include "common/FakeDialogs.h"
#include "common/HeldRun.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "units/FrmAbout.h"
#include "units/FrmClaPm.h"
#include "widgets/SpeedButton.h"

#include <functional>

using namespace kestrum;
using namespace kestrum::test;

namespace {

using Command = TFormMain::Command;

// What the commands leave behind that a user would see.
struct Effects {
    std::size_t errorBoxes = 0;
    std::size_t editorStarts = 0;
    std::size_t saveDialogs = 0;
    int optionsShown = 0;
    int aboutShown = 0;
    bool windowVisible = true;
    // Compares all fields, so a field added here counts at once; Now fills them by position and
    // must keep the same order.
    bool operator==(const Effects&) const = default;
};

// Sends the key to the widget with the focus, as a real key press would arrive, or to the form
// when nothing has the focus.
void PressAlt(TFormMain& form, Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(&form), key, Qt::AltModifier);
}

using Invoke = std::function<void(TFormMain&)>;
using Button = SpeedButton* TFormMain::*;

// Keeps a pointer to member instead of a button, because the table is built before a row's form
// exists; the button is looked up when the form is passed in.
Invoke ClickOn(SpeedButton* TFormMain::*button) {
    return [button](TFormMain& form) { Click(form.*button); };
}

Invoke Alt(Qt::Key key) {
    return [key](TFormMain& form) { PressAlt(form, key); };
}

} // namespace

// QTest columns and QFETCH need these types known to Qt's meta-type system, and the macro has to
// stand outside a namespace.
Q_DECLARE_METATYPE(Invoke)
Q_DECLARE_METATYPE(Button)
Q_DECLARE_METATYPE(Command)

class CommandGuardTest : public WindowTestBase {
    Q_OBJECT

public:
    CommandGuardTest() : WindowTestBase({.screen = true, .launcher = true}) {}

private slots:
    void init();
    void cleanup();

    void command_duringARunOnlyWhenLive_afterItAlways_data();
    void command_duringARunOnlyWhenLive_afterItAlways();

private:
    // Counts only grow while a row runs, so two snapshots differ as soon as a command in between
    // opened a box or dialog or started the editor. Files are not covered; the test compares those
    // itself.
    Effects Now(TFormMain& form) const {
        return {errors->shown.size(),
                launcher->starts.size(),
                dialogs->saveRequests.size(),
                optionsShown,
                aboutShown,
                form.isVisible()};
    }

    std::unique_ptr<FakeFileDialogs> dialogs;
    std::unique_ptr<StandInAnswer<TFormClaviaParams>> options;
    std::unique_ptr<StandInAnswer<TFormAbout>> about;
    int optionsShown = 0;
    int aboutShown = 0;
};

void CommandGuardTest::init() {
    WindowTestBase::init();
    dialogs = std::make_unique<FakeFileDialogs>();
    // One test object serves all rows, so the counts of the row before would otherwise carry over.
    optionsShown = aboutShown = 0;
    // Answers in place of the modal dialog, which would otherwise wait for a user; the count is
    // the only trace it leaves.
    options = std::make_unique<StandInAnswer<TFormClaviaParams>>([this](TFormClaviaParams&) {
        ++optionsShown;
        return ModalResult::Cancel;
    });
    about = std::make_unique<StandInAnswer<TFormAbout>>([this](TFormAbout&) {
        ++aboutShown;
        return ModalResult::Ok;
    });
}

void CommandGuardTest::cleanup() {
    ws.reset(); // the windows go while the stand-ins for their dialogs still answer
    about.reset();
    options.reset();
    dialogs.reset();
    WindowTestBase::cleanup();
}

// The one table: each command, by the way a user reaches it, and whether it
// stays live while a run goes.
void CommandGuardTest::command_duringARunOnlyWhenLive_afterItAlways_data() {
    // The column names and types must match the QFETCH lines of the test. A null button marks a
    // command that has none.
    QTest::addColumn<Command>("command");
    QTest::addColumn<Button>("button");
    QTest::addColumn<Invoke>("invoke");
    QTest::addColumn<bool>("liveDuringRun");
    const auto row = [](const char* name, Command command, Button button, Invoke invoke,
                        bool live) { QTest::newRow(name) << command << button << invoke << live; };
    using F = TFormMain;
    row("Convert patch to 210, click", Command::ConvertPatch210, &F::SpeedButtonConvertPatch210,
        ClickOn(&F::SpeedButtonConvertPatch210), false);
    row("Convert patch to 210, Alt+C", Command::ConvertPatch210, &F::SpeedButtonConvertPatch210,
        Alt(Qt::Key_C), false);
    row("Convert patch to 301, click", Command::ConvertPatch301, &F::SpeedButtonConvertpatch301,
        ClickOn(&F::SpeedButtonConvertpatch301), false);
    row("Convert patch to 301, Alt+P", Command::ConvertPatch301, &F::SpeedButtonConvertpatch301,
        Alt(Qt::Key_P), false);
    row("Convert all, click", Command::ConvertAll, &F::SpeedButtonConvertAll210,
        ClickOn(&F::SpeedButtonConvertAll210), false);
    row("Create pchList, click", Command::CreateList, &F::SpeedButtonCreateList,
        ClickOn(&F::SpeedButtonCreateList), false);
    row("Create pchList, Alt+L", Command::CreateList, &F::SpeedButtonCreateList, Alt(Qt::Key_L),
        false);
    row("Edit, click", Command::Edit, &F::SpeedButton2, ClickOn(&F::SpeedButton2), false);
    row("Edit, Alt+E", Command::Edit, &F::SpeedButton2, Alt(Qt::Key_E), false);
    // B.pch, because A.pch is the file the run is held at.
    row(
        "double click on a patch", Command::OpenInEditor, nullptr,
        [](TFormMain& form) { DoubleClickFile(*form.FileListBox, "B.pch"); }, false);
    row("Options, click", Command::Options, &F::SpeedButtonOptions, ClickOn(&F::SpeedButtonOptions),
        false);
    row("Options, Alt+O", Command::Options, &F::SpeedButtonOptions, Alt(Qt::Key_O), false);
    row("About, Alt+A", Command::About, &F::SpeedButtonAbout, Alt(Qt::Key_A), true);
    row("Exit, click", Command::Exit, &F::SpeedButtonExit, ClickOn(&F::SpeedButtonExit), true);
}

void CommandGuardTest::command_duringARunOnlyWhenLive_afterItAlways() {
    QFETCH(Command, command);
    QFETCH(Button, button);
    QFETCH(Invoke, invoke);
    QFETCH(bool, liveDuringRun);
    // Two patches, so that one is in hand while the run is held and the other still waits; B shows
    // whether anything was written meanwhile.
    const std::string a = ws->Put("start/A.pch", OldPatch());
    const std::string b = ws->Put("start/B.pch", OldPatch());
    const std::string b210 = ReadFile(b);
    ws->WriteIni("ModularExe=/opt/nm/editor\r\n");
    TFormMain& form = ws->Open();
    // The command's button, where it has one, is enabled exactly when it is live.
    const auto buttonShowsLive = [&] {
        // Gives a bool for QVERIFY outside, since a QVERIFY in here would leave only the lambda.
        // Without a button there is nothing to compare, and the answer is true.
        const SpeedButton* shown = button ? form.*button : nullptr;
        return shown == nullptr || shown->Enabled() == form.CommandLive(command);
    };
    QVERIFY(form.CommandLive(command));
    QVERIFY(buttonShowsLive());
    {
        HeldRun run(form, HeldRun::AtWriteoutOf("A.pch"));
        // Needed for the Exit row: it stops the run from within invoke, while the run is still
        // held and Release further down has not been reached.
        run.ReleaseOnStop(*form.ConvertAllProgress);
        Click(form.SpeedButtonConvertAll210);
        QVERIFY(run.Held());
        QCOMPARE(form.CommandLive(command), liveDuringRun);
        QVERIFY(buttonShowsLive());

        const Effects before = Now(form);
        invoke(form);
        const Effects after = Now(form);
        // Works both ways: a blocked command must leave no effect, and a live one must leave some.
        // About raises aboutShown from 0 to 1, Exit turns windowVisible to false.
        QCOMPARE(after == before, !liveDuringRun);
        // A conversion that slipped through could change the file without showing in Effects.
        QCOMPARE(ReadFile(b), b210);
        run.Release();
        // Waits for the end inside the block, so the HeldRun outlives the run it holds.
        QVERIFY(RunEnds(form));
    }
    QVERIFY(errors->shown.empty());
    // Holds for Exit too: the file in hand is finished before the run stops.
    QVERIFY(IsConverted(a));
    // With the window closed and B left unconverted, the checks below do not apply to this row.
    if (command == Command::Exit) {
        QVERIFY(!form.isVisible());
        QVERIFY2(!IsConverted(b), "Exit stopped the run after the file in hand");
        return;
    }
    QVERIFY(IsConverted(b));
    // Blocking ends with the run: the command and its button are live again, as before it.
    QVERIFY(form.CommandLive(command));
    QVERIFY(buttonShowsLive());
}

QTEST_MAIN(CommandGuardTest)
#include "CommandGuardTest.moc"
