// Handing patches to the editor from the main window: the sends of "&Edit",
// "Convert &patch to 301" and the double click, what a failed start does, and
// the location dialog opened from "&Options...". The editor is a stand-in:
// either a launcher that records the starts, or the probe program really
// started.

#include "ProbeReport.h"
#include "common/FakeDialogs.h"
#include "common/WhenShown.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "platform/EditorLauncher.h"
#include "widgets/EditBox.h"
#include "widgets/SpeedButton.h"

#include <QtTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace kestrum;
using namespace kestrum::test;

namespace {

// Answers every opening of the location dialog with `answer`, recording the
// path each opening showed.
class DialogAnswers {
public:
    // The path is recorded before the answer runs, because an answer may change the box with
    // SetExeName. The lambda copies the answer, which would otherwise end with the constructor,
    // and keeps a pointer to this object, so the object must stay where it was made.
    explicit DialogAnswers(std::function<ModalResult(TFormClaviaParams&)> answer)
        : answer_([this, answer](TFormClaviaParams& dialog) {
              shown.push_back(dialog.EditExeName->Text());
              return answer(dialog);
          }) {}

    // Declared before answer_, so it exists before the callback that writes to it and is destroyed
    // after it.
    std::vector<std::string> shown;

private:
    StandInAnswer<TFormClaviaParams> answer_;
};

// One line of the settings file, ended with CR LF. The same form is looked for when the file is
// read back after closing.
std::string IniValue(const std::string& path) {
    return "ModularExe=" + path + "\r\n";
}

} // namespace

class EditorFlowsTest : public WindowTestBase {
    Q_OBJECT

public:
    EditorFlowsTest() : WindowTestBase({.screen = true}) {}

private slots:
    void cleanup();

    void edit_failedStartOkUsesTheNewPathFromTheNextSend();
    void edit_failedStartCancelKeepsTheEditorPath();
    void edit_afterConvertAllSendsTheFullPathThenRestoresTheBox();
    void convert301_sendsAFileThatStaysUnconverted();
    void convert301_failedConversionSendsNothing();
    void options_browseThenCancelShowsTheStoredPathNextTime();
    void options_typedPathIsTakenOnOk();
    void realStart_editorGetsTheFileInTheBrowsedDirectory();
    void realStart_doubleClickSendsANameWithQuotesAndBlanksWhole();
    void realStart_failureOpensTheDialogWithoutAMessage();
};

// Hides the base class's cleanup, so it has to call it itself. The variable is removed here and
// not at the end of a test because a failed check leaves the test early.
void EditorFlowsTest::cleanup() {
    WindowTestBase::cleanup();
    ::unsetenv("KESTRUM_PROBE_OUT");
}

// ---------------------------------------------------------------- failed starts

void EditorFlowsTest::edit_failedStartOkUsesTheNewPathFromTheNextSend() {
    const std::string bass = ws->Put("start/Bass.pch", OldPatch());
    ws->WriteIni(IniValue("/opt/nm/old editor"));
    RecordingLauncher launcher;
    // A failed start is still recorded in starts, which lets the test count attempts as well as
    // successes.
    launcher.succeed = false;
    DialogAnswers dialog([](TFormClaviaParams& d) {
        d.SetExeName("/opt/nm/new editor");
        return ModalResult::Ok;
    });
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));

    // The whole chain runs inside this click: the start fails, the dialog opens with the old path,
    // the answer puts in a new one and returns Ok, and the window takes it over.
    Click(form.SpeedButton2);
    QVERIFY(errors->shown.empty());
    QCOMPARE(dialog.shown, std::vector<std::string>{"/opt/nm/old editor"});
    QCOMPARE(launcher.starts.size(), std::size_t(1)); // closing the dialog starts nothing
    QCOMPARE(form.ModularExe(), std::string("/opt/nm/new editor"));

    launcher.succeed = true;
    Click(form.SpeedButton2);
    // The second send is the first to use the new path, and it carries the full path of the patch,
    // not the bare name that was clicked in the list.
    QCOMPARE(launcher.starts.size(), std::size_t(2));
    QCOMPARE(launcher.starts[1].program, std::string("/opt/nm/new editor"));
    QCOMPARE(launcher.starts[1].arguments, std::vector<std::string>{bass});
    // Still one showing: a start that succeeds does not open the dialog.
    QCOMPARE(dialog.shown.size(), std::size_t(1));
}

// The answer changes the path in the dialog and then cancels, so the window must read that path
// only after Ok. No patch is picked, and the send still reaches the launcher once.
void EditorFlowsTest::edit_failedStartCancelKeepsTheEditorPath() {
    ws->WriteIni(IniValue("/opt/nm/editor"));
    RecordingLauncher launcher;
    launcher.succeed = false;
    DialogAnswers dialog([](TFormClaviaParams& d) {
        d.SetExeName("/somewhere/else");
        return ModalResult::Cancel;
    });
    TFormMain& form = ws->Open();
    Click(form.SpeedButton2);
    QVERIFY(errors->shown.empty());
    QCOMPARE(dialog.shown.size(), std::size_t(1));
    QCOMPARE(form.ModularExe(), std::string("/opt/nm/editor"));
    QCOMPARE(launcher.starts.size(), std::size_t(1));
}

// "Convert all" leaves the last file's full path as the current file; the send
// passes it on, and the current file then goes back to what the box shows.
void EditorFlowsTest::edit_afterConvertAllSendsTheFullPathThenRestoresTheBox() {
    ws->Put("start/A.pch", OldPatch());
    const std::string b = ws->Put("start/B.pch", OldPatch());
    ws->WriteIni(IniValue("/opt/nm/editor"));
    RecordingLauncher launcher;
    TFormMain& form = ws->Open();
    QVERIFY(ConvertAll(form));
    // Makes sure of the state this test is about: without a full path as the current file, the
    // checks after the send would prove nothing.
    QCOMPARE(form.CurrentFile(), b);

    Click(form.SpeedButton2);
    QCOMPARE(launcher.starts.size(), std::size_t(1));
    QCOMPARE(launcher.starts[0].arguments, std::vector<std::string>{b});
    QCOMPARE(form.CurrentFile(), form.EditFileName->Text());
}

// ---------------------------------------------------------------- convert and send

void EditorFlowsTest::convert301_sendsAFileThatStaysUnconverted() {
    const std::string patch = ws->Put("start/Three.pch", NewPatch());
    ws->WriteIni(IniValue("/opt/nm/editor"));
    RecordingLauncher launcher;
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Three.pch"));
    Click(form.SpeedButtonConvertpatch301);
    QVERIFY(errors->shown.empty());
    // The file stays the same byte for byte and is sent all the same: a patch that needs no
    // conversion is neither an error nor a reason to stop.
    QCOMPARE(ReadFile(patch), NewPatch());
    QCOMPARE(launcher.starts.size(), std::size_t(1));
    QCOMPARE(launcher.starts[0].arguments, std::vector<std::string>{patch});
}

void EditorFlowsTest::convert301_failedConversionSendsNothing() {
    const std::string patch = ws->Put("start/Gone.pch", OldPatch());
    ws->WriteIni(IniValue("/opt/nm/editor"));
    RecordingLauncher launcher;
    // Nothing should open the dialog here. If it did open, this answer would record it and end it
    // at once, and the check on shown would fail.
    DialogAnswers dialog([](TFormClaviaParams&) { return ModalResult::Cancel; });
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Gone.pch"));
    // Removed only after it was picked, so the list still offers it and the conversion is what
    // finds it gone.
    std::remove(patch.c_str());
    Click(form.SpeedButtonConvertpatch301);
    // A failed conversion gives a message and no dialog, the reverse of a failed start, which
    // gives the dialog and no message.
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QVERIFY(launcher.starts.empty());
    QVERIFY(dialog.shown.empty());
}

// ---------------------------------------------------------------- options

void EditorFlowsTest::options_browseThenCancelShowsTheStoredPathNextTime() {
    ws->WriteIni(IniValue("/opt/nm/editor"));
    FakeFileDialogs files;
    files.SetNextFileName("/browsed/Editor.exe");
    DialogAnswers dialog([](TFormClaviaParams& d) {
        Click(d.SpeedButton1);
        return ModalResult::Cancel;
    });
    TFormMain& form = ws->Open();
    Click(form.SpeedButtonOptions);
    QCOMPARE(files.openRequests.size(), std::size_t(1));
    QCOMPARE(files.openRequests[0].fileName, std::string("/opt/nm/editor"));
    QCOMPARE(form.ModularExe(), std::string("/opt/nm/editor"));

    Click(form.SpeedButtonOptions);
    // The outer parentheses are needed because the preprocessor would take the comma inside the
    // braces as the end of a macro argument.
    QCOMPARE(dialog.shown, (std::vector<std::string>{"/opt/nm/editor", "/opt/nm/editor"}));
}

// Through the real modal showing: the user replaces the path by typing and clicks Ok.
void EditorFlowsTest::options_typedPathIsTakenOnOk() {
    ws->WriteIni(IniValue("/opt/nm/editor"));
    RecordingLauncher launcher;
    TFormMain& form = ws->Open();
    TFormClaviaParams& params = ws->windows->params;
    const WhenShown typing(params, [&params] {
        // Selects the stored path so that the typing replaces it. Without this the new text would
        // be added to the old.
        params.EditExeName->selectAll();
        QTest::keyClicks(params.EditExeName, "/usr/local/bin/nmedit");
        Click(params.SpeedButtonOk);
    });
    // Returns only when the modal dialog has ended, which is why the new path can be checked on
    // the next line.
    Click(form.SpeedButtonOptions);
    QCOMPARE(form.ModularExe(), std::string("/usr/local/bin/nmedit"));
    QVERIFY(launcher.starts.empty());

    ws->Close(); // the path reaches the settings file when the program ends
    QVERIFY(ReadFile(ws->Ini()).find("ModularExe=/usr/local/bin/nmedit\r\n") != std::string::npos);
}

// ---------------------------------------------------------------- real starts

void EditorFlowsTest::realStart_editorGetsTheFileInTheBrowsedDirectory() {
    const std::string bass = ws->Put("start/Bass.pch", OldPatch());
    // The variable naming this file must be set before the start, since the probe learns from its
    // environment where to write.
    const std::string report = ws->Root() + "/report";
    ::setenv("KESTRUM_PROBE_OUT", report.c_str(), 1);
    ws->WriteIni(IniValue(KESTRUM_EDITOR_PROBE));
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    Click(form.SpeedButton2);
    QVERIFY(errors->shown.empty());

    // The editor runs on its own after the click has returned, so its report has to be waited for.
    const std::vector<std::string> got = AwaitProbeReport(report);
    // The lines are the working directory, the open descriptors, the program and then one line per
    // argument. Four lines thus mean exactly one argument.
    QCOMPARE(got.size(), std::size_t(4));
    // Both sides are resolved, because the temporary folder may be reached through a symbolic link
    // while a process sees its real directory.
    QCOMPARE(QFileInfo(QString::fromStdString(got[0])).canonicalFilePath(),
             QFileInfo(QString::fromStdString(ws->Start())).canonicalFilePath());
    // Only the three standard descriptors are open in the editor: none of the window's own files
    // or connections has leaked into it.
    QCOMPARE(got[1], std::string("0 1 2"));
    QCOMPARE(got[3], bass);
}

void EditorFlowsTest::realStart_doubleClickSendsANameWithQuotesAndBlanksWhole() {
    // Quotes, blanks, "&" and "$(...)" would be split or carried out by a shell, so the name
    // arrives whole only if no shell takes it apart.
    const std::string name = "Lead \"x\" & $(y).pch";
    const std::string lead = ws->Put("start/" + name, OldPatch());
    const std::string report = ws->Root() + "/report";
    ::setenv("KESTRUM_PROBE_OUT", report.c_str(), 1);
    ws->WriteIni(IniValue(KESTRUM_EDITOR_PROBE));
    TFormMain& form = ws->Open();
    QVERIFY(DoubleClickFile(*form.FileListBox, name));
    QVERIFY(errors->shown.empty());
    // The double click converts the file as well as sending it, unlike the plain "&Edit" button.
    QVERIFY(IsConverted(lead));

    const std::vector<std::string> got = AwaitProbeReport(report);
    QCOMPARE(got.size(), std::size_t(4));
    QCOMPARE(got[3], lead);
}

void EditorFlowsTest::realStart_failureOpensTheDialogWithoutAMessage() {
    // A directory, as a user might pick by mistake, cannot be started.
    ws->WriteIni(IniValue(ws->Root()));
    DialogAnswers dialog([](TFormClaviaParams&) { return ModalResult::Cancel; });
    TFormMain& form = ws->Open();
    Click(form.SpeedButton2);
    QVERIFY(errors->shown.empty());
    QCOMPARE(dialog.shown, std::vector<std::string>{ws->Root()});
}

QTEST_MAIN(EditorFlowsTest)
#include "EditorFlowsTest.moc"
