// The progress of "Convert all patches" through real clicks and keys: the bar,
// the file in hand and the result line; Stop (its button, Esc, Alt+S) after
// the file in hand; the first error; what the window shows once the run ends;
// and that each file is read once.

#include "common/FakeDialogs.h"
#include "common/FakeFileSystem.h"
#include "common/FileListMarks.h"
#include "common/HeldRun.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "platform/UndoRuns.h"
#include "widgets/EditBox.h"
#include "widgets/ErrorReport.h"
#include "widgets/FilterComboBox.h"
#include "widgets/ProgressStrip.h"
#include "widgets/SpeedButton.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <cstdio>
#include <functional>
#include <map>

using namespace kestrum;
using namespace kestrum::test;

namespace {

// A key pressed where the user's focus is.
void PressKey(TFormMain& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // With no widget of the application in focus, focusWidget() is null; the key then goes to the
    // form, so a test can press keys without focusing anything first.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(&form), key, modifiers);
}

// What the strip showed at one moment.
struct StripState {
    // The defaults cannot pass for a real state: -1 is no count a run could show, so a field left
    // unfilled fails its comparison.
    bool visible = false;
    bool running = false;
    int done = -1;
    int total = -1;
    std::string item;
    std::string barText;
    std::string caption;
};

// Copies the strip's state and the window's caption into plain values. A test takes the copy while
// a run is held and compares it after the run has ended, when the strip itself already shows
// something else.
StripState StateOf(TFormMain& form) {
    ProgressStrip& strip = *form.ConvertAllProgress;
    // The values fill StripState by position. visible and running are both bool, and done and
    // total both int, so a swap in either pair would compile without a word.
    return {strip.isVisible(), strip.Running(),    strip.Done(),
            strip.Total(),     strip.ItemInHand(), strip.Bar->text().toStdString(),
            form.Caption()};
}

} // namespace

// Most tests follow one course: put patches into the workspace, open the window, start a command
// by a click, wait for its end, then check the strip, the files and the errors shown. Files come
// before Open(), so the window finds them when it lists the directory.
class ConvertAllProgressTest : public WindowTestBase {
    Q_OBJECT

public:
    ConvertAllProgressTest() : WindowTestBase({.screen = true, .launcher = true}) {}

private slots:
    void beforeAnyRun_theStripIsHidden();
    void duringTheRun_barShowsNofM_andTheFileInHand();
    void afterTheRun_resultLineCountsConvertedUnchangedAndSkipped();
    void afterTheRun_resultLineCountsFilesThatAreNoPatches();
    void afterTheRun_theLastStateIsShown();
    // Qt Test runs a slot ending in _data before the test of the same name and then calls the test
    // once for each row. The two names have to match but for the suffix, or the test finds no
    // data.
    void stop_endsTheRunAfterTheFileInHand_data();
    void stop_endsTheRunAfterTheFileInHand();
    void esc_withoutARun_doesNothing();
    void firstError_endsTheRunWithItsMessage_andTheStripSaysWhere_data();
    void firstError_endsTheRunWithItsMessage_andTheStripSaysWhere();
    void resultLine_staysUntilTheNextCommand();
    void eachFile_isReadOnce_andTheVersionBoxFollowsIt_data();
    void eachFile_isReadOnce_andTheVersionBoxFollowsIt();
    void strip_isNamedForScreenReaders();
    void longTexts_loseTheirMiddle_screenReadersGetThemWhole();
    void afterARun_undoIsOffered_andPutsBackItsPatches_data();
    void afterARun_undoIsOffered_andPutsBackItsPatches();
    void undo_leavesAPatchChangedSince_andSaysSo();
    void ctrlZ_withoutAnOffer_doesNothing();
    void runThatConvertedNothing_offersNoUndo();
    void afterEachRun_theOldestRunsBeyondTheLimitAreDroppedBesideTheWindow();
};

void ConvertAllProgressTest::beforeAnyRun_theStripIsHidden() {
    ws->Put("start/A.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(!form.ConvertAllProgress->isVisible());
    // It lies under the last command button, as wide as the buttons at least.
    QVERIFY(form.ConvertAllProgress->y() >=
            form.SpeedButtonCreateList->Top() + form.SpeedButtonCreateList->Height());
    // The geometry is checked while the strip is still hidden: it has its place and enough height
    // before the first run shows it.
    QVERIFY(form.ConvertAllProgress->width() >= form.SpeedButtonCreateList->Width());
    QVERIFY(form.ConvertAllProgress->height() >= form.ConvertAllProgress->NeededHeight());
}

void ConvertAllProgressTest::duringTheRun_barShowsNofM_andTheFileInHand() {
    const std::string a = ws->Put("start/a.pch", OldPatch());
    ws->Put("start/b.pch", OldPatch());
    ws->Put("start/c.pch", OldPatch());
    TFormMain& form = ws->Open();
    // The run stops at the writeout of b.pch, with a.pch behind it. At that moment the strip still
    // tells of a.pch: 1 of 3, a.pch as the item, and its full path in the caption.
    HeldRun run(form, HeldRun::AtWriteoutOf("b.pch"));
    Click(form.SpeedButtonConvertAll210);
    QVERIFY(run.Held());
    // Taken between Held() and Release(): earlier the run might not have come this far, later it
    // goes on and the strip changes with it.
    const StripState meanwhile = StateOf(form);
    run.Release();
    // The errors are looked at after the end of the run, since one could still turn up while it is
    // going.
    QVERIFY(RunEnds(form));
    QVERIFY(errors->shown.empty());
    // The first file is shown at once, whatever the pace.
    QVERIFY(meanwhile.visible);
    QVERIFY(meanwhile.running);
    QCOMPARE(meanwhile.done, 1);
    QCOMPARE(meanwhile.total, 3);
    QCOMPARE(meanwhile.barText, std::string("1 of 3"));
    QCOMPARE(meanwhile.item, std::string("a.pch"));
    QCOMPARE(meanwhile.caption, "Kestrum - patch convertor | " + a);
}

void ConvertAllProgressTest::afterTheRun_resultLineCountsConvertedUnchangedAndSkipped() {
    ws->Put("start/a.pch", OldPatch());
    ws->Put("start/B.pch", NewPatch());
    ws->Put("start/c.pch", OldPatch());
    ws->Put("start/set.pchlist.pch", "a.pch\r\n"); // a patch list's name: skipped unread
    TFormMain& form = ws->Open();
    QVERIFY(ConvertAll(form));
    QVERIFY(errors->shown.empty());
    ProgressStrip& strip = *form.ConvertAllProgress;
    QVERIFY(strip.isVisible());
    QVERIFY(!strip.Running());
    // The four files add up: a.pch and c.pch are old and converted, B.pch is new and unchanged,
    // and the patch list is skipped. The skipped part appears here because there is something to
    // count; a run with nothing skipped ends at the unchanged count.
    QCOMPARE(strip.Result(), std::string("2 converted, 1 unchanged, 1 skipped"));
    // Once the run is over the result line takes the place of the bar and its Stop button.
    QVERIFY(strip.ResultLine->isVisible());
    QVERIFY(!strip.Bar->isVisible());
    QVERIFY(!strip.StopButton->isVisible());
}

// With every file listed, a text that holds a version line is left as it is.
void ConvertAllProgressTest::afterTheRun_resultLineCountsFilesThatAreNoPatches() {
    const std::string text = "Notes\r\nVersion=0.9 beta\r\n";
    ws->Put("start/a.pch", OldPatch());
    const std::string notes = ws->Put("start/notes.txt", text);
    ws->Put("start/plain.txt", "Nothing here\r\n");
    TFormMain& form = ws->Open();
    form.FilterComboBox->ChooseEntry(1); // all files
    // Makes sure both texts are in the list before the run starts; otherwise the counts below
    // would say nothing about them.
    QCOMPARE(form.FileListBox->Count(), 3);
    QVERIFY(ConvertAll(form));
    QVERIFY(errors->shown.empty());
    QCOMPARE(form.ConvertAllProgress->Result(),
             std::string("1 converted, 1 unchanged, 1 not a patch"));
    // The counts alone would not show a rewrite, so the bytes are compared too.
    QCOMPARE(ReadFile(notes), text);
}

// However the run was paced, once it ends the window shows its last file.
void ConvertAllProgressTest::afterTheRun_theLastStateIsShown() {
    // Two digits keep the order of names and numbers the same: p39 comes last, while an unpadded
    // p9 would sort after p39. The longest name, such as start/p39.pch, has 13 characters and fits
    // the buffer with its final null.
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "start/p%02d.pch", i);
        ws->Put(name, OldPatch());
    }
    const std::string last = ws->Start() + "/p39.pch";
    TFormMain& form = ws->Open();
    // Choosing the first file gives the window something else to show, so p39.pch in the checks
    // below can only come from the run.
    QVERIFY(ClickFile(*form.FileListBox, "p00.pch"));
    QVERIFY(ConvertAll(form));
    QVERIFY(errors->shown.empty());
    QCOMPARE(form.CurrentFile(), last);
    QCOMPARE(form.Caption(), "Kestrum - patch convertor | " + last);
    QCOMPARE(form.EditFileName->Hint(), last);
    // The files were put there as old patches, so 2.10 is the version after the conversion, not
    // the one that was read.
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.10"));
    QCOMPARE(form.ConvertAllProgress->Done(), 40);
    QCOMPARE(form.ConvertAllProgress->ItemInHand(), std::string("p39.pch"));
    QCOMPARE(form.ConvertAllProgress->Result(), std::string("40 converted, 0 unchanged"));
}

void ConvertAllProgressTest::stop_endsTheRunAfterTheFileInHand_data() {
    QTest::addColumn<std::function<void(TFormMain&)>>("stop");
    // The lambda is wrapped by hand because a row stores a value under its own type; a bare lambda
    // would not have the type the column was declared with.
    QTest::newRow("stop button") << std::function<void(TFormMain&)>(
        [](TFormMain& form) { Click(form.ConvertAllProgress->StopButton); });
    QTest::newRow("Esc") << std::function<void(TFormMain&)>(
        [](TFormMain& form) { PressKey(form, Qt::Key_Escape); });
    QTest::newRow("Alt+S") << std::function<void(TFormMain&)>(
        [](TFormMain& form) { PressKey(form, Qt::Key_S, Qt::AltModifier); });
}

void ConvertAllProgressTest::stop_endsTheRunAfterTheFileInHand() {
    QFETCH(std::function<void(TFormMain&)>, stop);
    const std::string a = ws->Put("start/A.pch", OldPatch());
    const std::string b = ws->Put("start/B.pch", OldPatch());
    const std::string c = ws->Put("start/C.pch", OldPatch());
    TFormMain& form = ws->Open();
    {
        // The block ends the life of the HeldRun before the second run of this test begins.
        HeldRun run(form, HeldRun::AtWriteoutOf("A.pch"));
        // Nothing in this block calls Release(): the stop itself lets the held run go on. That way
        // the stop surely arrives while A.pch is in hand, and the run cannot slip on to B.pch
        // before it.
        run.ReleaseOnStop(*form.ConvertAllProgress);
        Click(form.SpeedButtonConvertAll210);
        QVERIFY(run.Held());
        stop(form);
        QVERIFY(RunEnds(form));
    }
    QVERIFY(errors->shown.empty());
    // A stop does not break off the file in hand: A.pch is finished and counted, while B.pch and
    // C.pch are not touched. Hence "1 of 3" with 1 converted.
    QVERIFY(IsConverted(a));
    QVERIFY(!IsConverted(b));
    QVERIFY(!IsConverted(c));
    QVERIFY(!form.ConvertingAll());
    QCOMPARE(form.CurrentFile(), a);
    QCOMPARE(form.ConvertAllProgress->Result(),
             std::string("Stopped after 1 of 3: 1 converted, 0 unchanged"));

    // The next run starts afresh.
    QVERIFY(ConvertAll(form));
    QVERIFY(IsConverted(c));
    // A.pch was converted by the stopped run and now counts as unchanged; B.pch and C.pch make up
    // the 2 converted. A stop request left over from the first run would have cut this one short.
    QCOMPARE(form.ConvertAllProgress->Result(), std::string("2 converted, 1 unchanged"));
}

void ConvertAllProgressTest::esc_withoutARun_doesNothing() {
    ws->Put("start/A.pch", OldPatch());
    TFormMain& form = ws->Open();
    // If this Esc were remembered, the run started next would end early and its result would begin
    // with "Stopped after".
    PressKey(form, Qt::Key_Escape);
    QVERIFY(ConvertAll(form));
    QCOMPARE(form.ConvertAllProgress->Result(), std::string("1 converted, 0 unchanged"));
}

// Of A, B and C: the rewrite of one may fail when it is made durable, one may
// be gone before it is read.
void ConvertAllProgressTest::firstError_endsTheRunWithItsMessage_andTheStripSaysWhere_data() {
    // An empty failedRewrite or gone means that this failure does not happen in the row. The %1 in
    // a message stands for the start directory, which is not known until the test runs.
    QTest::addColumn<QString>("failedRewrite");
    QTest::addColumn<QString>("gone");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("aConverted");
    QTest::newRow("file gone before it is read")
        << ""
        << "B.pch"
        << "Cannot open file %1/B.pch: No such file or directory."
        << "Ended by an error at B.pch: 1 converted, 0 unchanged" << true;
    QTest::newRow("rewrite fails when it is made durable")
        << "B.pch"
        << ""
        << "Stream write error in %1/B.pch: Input/output error."
        << "Ended by an error at B.pch: 1 converted, 0 unchanged" << true;
    // Both failures are set up here: A.pch fails when its rewrite is renamed into place, and B.pch
    // is gone when its turn to be read comes. The error told is that of the earlier file, and
    // A.pch is not counted as converted.
    QTest::newRow("an earlier rewrite's failure comes first")
        << "A.pch"
        << "B.pch"
        << "Stream write error in %1/A.pch: Input/output error."
        << "Ended by an error at A.pch: 0 converted, 0 unchanged" << false;
}

void ConvertAllProgressTest::firstError_endsTheRunWithItsMessage_andTheStripSaysWhere() {
    QFETCH(QString, failedRewrite);
    QFETCH(QString, gone);
    QFETCH(QString, message);
    QFETCH(QString, result);
    QFETCH(bool, aConverted);
    const std::string a = ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B.pch", OldPatch());
    const std::string c = ws->Put("start/C.pch", OldPatch());
    TFormMain& form = ws->Open();
    // Holding the run at the writeout of A.pch leaves time to remove B.pch while the rewrite of
    // A.pch is still unfinished, which the third row depends on.
    HeldRun run(form, HeldRun::AtWriteoutOf("A.pch"));
    // The slash makes ends_with match a whole file name: "/B.pch" fits start/B.pch but not
    // start/AB.pch.
    const std::string failing = "/" + failedRewrite.toStdString();
    // The hook returns an errno value for the call to fail with, or 0 to let it through. Failing
    // the rename onto the patch leaves the old file in place, and EIO is what the message words as
    // "Input/output error".
    run.failWith = [&](const FileSystemCall& call) {
        return !failedRewrite.isEmpty() && call.kind == FileSystemCall::Kind::Rename &&
                       call.to.ends_with(failing)
                   ? EIO
                   : 0;
    };
    Click(form.SpeedButtonConvertAll210);
    QVERIFY(run.Held());
    if (!gone.isEmpty())
        std::remove((ws->Start() + "/" + gone.toStdString()).c_str());
    run.Release();
    QVERIFY(RunEnds(form));
    // One message even in the row with two failures, as the run ends at the first.
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(errors->shown[0].message),
             QString(message).replace("%1", QString::fromStdString(ws->Start())));
    QCOMPARE(IsConverted(a), aConverted);
    // C.pch comes after the failing file in each row, so finding it converted would mean that the
    // run went on past the error.
    QVERIFY(!IsConverted(c));
    ProgressStrip& strip = *form.ConvertAllProgress;
    QVERIFY(!strip.Running());
    QVERIFY(strip.ResultLine->isVisible());
    QCOMPARE(QString::fromStdString(strip.Result()), result);
}

void ConvertAllProgressTest::resultLine_staysUntilTheNextCommand() {
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B.pch", NewPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ConvertAll(form));
    QVERIFY(form.ConvertAllProgress->isVisible());
    // Choosing a file is no command.
    QVERIFY(ClickFile(*form.FileListBox, "B.pch"));
    QVERIFY(form.ConvertAllProgress->isVisible());
    QCOMPARE(form.ConvertAllProgress->Result(), std::string("1 converted, 1 unchanged"));
    // B.pch is a new patch, so this command converts nothing and has no result of its own to show.
    // Converting an old patch here would bring the strip back with a new line, and the two checks
    // below would fail.
    Click(form.SpeedButtonConvertPatch210);
    QVERIFY(!form.ConvertAllProgress->isVisible());
    QVERIFY(form.ConvertAllProgress->Result().empty());
}

// The version box follows the files as choosing each would show it, from the
// conversion's own reading, not from a reading of its own, whatever was chosen
// when the run began: each file in hand is the one current file.
void ConvertAllProgressTest::eachFile_isReadOnce_andTheVersionBoxFollowsIt_data() {
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("lastFile");
    QTest::addColumn<QString>("version");
    // With z.pch last, m.pch is written as a new patch; with m.pch last, z.pch is not created and
    // m.pch is old. The 2.10 expected in that row is therefore the version after the conversion.
    QTest::newRow("one chosen, a new patch last") << QStringList{"a.pch"} << "z.pch"
                                                  << "Nord Modular patch 3.0";
    QTest::newRow("one chosen, an old patch last") << QStringList{"a.pch"} << "m.pch"
                                                   << "Nord Modular patch 2.10";
    QTest::newRow("none chosen, a new patch last") << QStringList{} << "z.pch"
                                                   << "Nord Modular patch 3.0";
    QTest::newRow("two chosen, a new patch last") << QStringList{"a.pch", "m.pch"} << "z.pch"
                                                  << "Nord Modular patch 3.0";
}

void ConvertAllProgressTest::eachFile_isReadOnce_andTheVersionBoxFollowsIt() {
    QFETCH(QStringList, chosen);
    QFETCH(QString, lastFile);
    QFETCH(QString, version);
    ws->Put("start/a.pch", OldPatch());
    ws->Put("start/m.pch", lastFile == "z.pch" ? NewPatch() : OldPatch());
    if (lastFile == "z.pch")
        ws->Put("start/z.pch", NewPatch());
    TFormMain& form = ws->Open();
    // Clears whatever is selected on opening, for the row with nothing chosen. After that the
    // first click goes without a key and the later ones with Ctrl, which add to the selection.
    form.FileListBox->clearSelection();
    for (int i = 0; i < chosen.size(); ++i)
        QVERIFY(ClickFile(*form.FileListBox, chosen[i].toStdString(),
                          i == 0 ? Qt::NoModifier : Qt::ControlModifier));
    QCOMPARE(form.FileListBox->SelCount(), static_cast<int>(chosen.size()));
    // The marks of the list read files in the background. They have to be done before the counting
    // begins, so that reads from opening and choosing do not mix with those of the run.
    QVERIFY(MarksSettled(*form.FileListBox));
    FakeFileSystem fs;
    // The run reads on a thread of its own; the list's marks on the pool's.
    fs.countsReadsHere = [] { return !OnThreadOfThePool(); };
    // Declared after fs and therefore destroyed before it, so the marks settle while the fake file
    // system they read through still exists.
    MarksSettleAtEnd marksSettle(*form.FileListBox);
    QVERIFY(ConvertAll(form));
    QVERIFY(errors->shown.empty());
    QCOMPARE(form.EditVersion->Text(), version.toStdString());
    // The patches' reads (the window's dropping of old runs, beside it, reads
    // the journals of earlier runs too).
    std::map<std::string, int> patchReads;
    // rfind with position 0 is a test for a prefix; the slash at its end keeps out a neighbouring
    // directory whose name merely begins the same way.
    for (const auto& [path, reads] : fs.Reads()) {
        if (path.rfind(ws->Start() + "/", 0) == 0)
            patchReads[path] = reads;
    }
    // As many files read as are listed: none was passed over. With the upper limit below, this
    // makes exactly one read of each file where the limit is 1.
    QCOMPARE(static_cast<int>(patchReads.size()), form.FileListBox->Count());
    // With one file chosen the details show the files the run shows, and read
    // them for that; the version box never reads a file a second time.
    const int most = chosen.size() == 1 ? 2 : 1;
    for (const auto& [path, reads] : patchReads)
        QVERIFY2(reads <= most, qPrintable(QString::fromStdString(path)));
}

void ConvertAllProgressTest::strip_isNamedForScreenReaders() {
    ws->Put("start/A.pch", OldPatch());
    TFormMain& form = ws->Open();
    ProgressStrip& strip = *form.ConvertAllProgress;
    std::map<QWidget*, QString> names;
    {
        // The names are collected while the run is held, as the item label tells of the file in
        // hand, and compared once the run has ended. The result line is the reverse case: its text
        // exists only after the end.
        HeldRun run(form, HeldRun::AtCommitOf("A.pch"));
        Click(form.SpeedButtonConvertAll210);
        QVERIFY(run.Held());
        for (QWidget* widget :
             {static_cast<QWidget*>(&strip), static_cast<QWidget*>(strip.Bar),
              static_cast<QWidget*>(strip.StopButton), static_cast<QWidget*>(strip.ItemLabel)})
            names[widget] = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        run.Release();
        QVERIFY(RunEnds(form));
    }
    QCOMPARE(names[&strip], QStringLiteral("Convert all"));
    QCOMPARE(names[strip.Bar], QStringLiteral("Progress"));
    QCOMPARE(names[strip.StopButton], QStringLiteral("Stop"));
    QCOMPARE(names[strip.ItemLabel], QStringLiteral("A.pch"));
    QAccessibleInterface* result = QAccessible::queryAccessibleInterface(strip.ResultLine);
    QCOMPARE(result->text(QAccessible::Name), QStringLiteral("1 converted, 0 unchanged"));
    QVERIFY(!result->text(QAccessible::Description).isEmpty());
    QCOMPARE(QAccessible::queryAccessibleInterface(&strip)->role(), QAccessible::Grouping);
}

void ConvertAllProgressTest::longTexts_loseTheirMiddle_screenReadersGetThemWhole() {
    const std::string name = "A patch whose name runs on much longer than any column is wide.pch";
    ws->Put("start/" + name, OldPatch());
    TFormMain& form = ws->Open();
    ProgressStrip& strip = *form.ConvertAllProgress;
    QString item;
    {
        HeldRun run(form, HeldRun::AtCommitOf(name));
        Click(form.SpeedButtonConvertAll210);
        QVERIFY(run.Held());
        // Narrowed during the run, so the label has to shorten a text it already shows. The
        // shortened text is copied here, while the file is still in hand.
        strip.resize(160, strip.height());
        item = strip.ItemLabel->text();
        run.Release();
        QVERIFY(RunEnds(form));
    }
    QVERIFY(item.startsWith("A patch") && item.endsWith(".pch") && item.contains(QChar(0x2026)));
    // The strip is still narrow here, so the whole name cannot come from the text on screen.
    QCOMPARE(QAccessible::queryAccessibleInterface(strip.ItemLabel)->text(QAccessible::Name),
             QString::fromStdString(name));
    // At this width even the short result line no longer fits, which shows that it is shortened in
    // the same way as the item.
    strip.resize(60, strip.height());
    QVERIFY(strip.ResultLine->text().contains(QChar(0x2026)));
    QCOMPARE(QAccessible::queryAccessibleInterface(strip.ResultLine)->text(QAccessible::Name),
             QStringLiteral("1 converted, 0 unchanged"));
}

// After "Convert all" or a single conversion the strip offers Undo; its button
// and Ctrl+Z put back what the run converted, beside the window, and the
// strip tells it.
void ConvertAllProgressTest::afterARun_undoIsOffered_andPutsBackItsPatches_data() {
    // Two ways to convert times two ways to undo give the four rows.
    QTest::addColumn<bool>("single");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("convert all, Undo button") << false << false;
    QTest::newRow("convert all, Ctrl+Z") << false << true;
    QTest::newRow("convert patch, Undo button") << true << false;
    QTest::newRow("convert patch, Ctrl+Z") << true << true;
}

void ConvertAllProgressTest::afterARun_undoIsOffered_andPutsBackItsPatches() {
    QFETCH(bool, single);
    QFETCH(bool, byKey);
    const std::string a = ws->Put("start/a.pch", OldPatch());
    const std::string b = ws->Put("start/b.pch", OldPatch());
    TFormMain& form = ws->Open();
    if (single) {
        QVERIFY(ClickFile(*form.FileListBox, "a.pch"));
        Click(form.SpeedButtonConvertPatch210);
    } else {
        QVERIFY(ConvertAll(form));
    }
    QVERIFY(errors->shown.empty());
    ProgressStrip& strip = *form.ConvertAllProgress;
    QVERIFY(strip.isVisible());
    QVERIFY(strip.ActionOffered());
    QVERIFY(strip.ActionButton->isVisible());
    QCOMPARE(strip.Result(), single ? std::string("a.pch converted to 2.10")
                                    : std::string("2 converted, 0 unchanged"));
    // b.pch is not checked here, because a single conversion leaves it alone. After the undo both
    // files must equal the old patch in all four rows: put back after "Convert all", untouched
    // after the single conversion.
    QVERIFY(IsConverted(a));
    if (byKey)
        PressKey(form, Qt::Key_Z, Qt::ControlModifier);
    else
        Click(strip.ActionButton);
    QVERIFY(RunEnds(form));
    QVERIFY(errors->shown.empty());
    QCOMPARE(ReadFile(a), OldPatch());
    QCOMPARE(ReadFile(b), OldPatch());
    QCOMPARE(strip.Result(),
             single ? std::string("Undone: 1 put back") : std::string("Undone: 2 put back"));
    QVERIFY(!strip.ActionOffered());
    // Once undone, Ctrl+Z does nothing more.
    PressKey(form, Qt::Key_Z, Qt::ControlModifier);
    // No run is expected, but if the key did start one, it would be over before the result is
    // compared.
    QVERIFY(RunEnds(form));
    QCOMPARE(strip.Result(),
             single ? std::string("Undone: 1 put back") : std::string("Undone: 2 put back"));
}

void ConvertAllProgressTest::undo_leavesAPatchChangedSince_andSaysSo() {
    const std::string a = ws->Put("start/a.pch", OldPatch());
    const std::string b = ws->Put("start/b.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ConvertAll(form));
    // Changing the file between the run and the undo is the case at stake: putting b.pch back now
    // would lose the edit.
    WriteFile(b, "edited since");
    Click(form.ConvertAllProgress->ActionButton);
    QVERIFY(RunEnds(form));
    QVERIFY(errors->shown.empty());
    QCOMPARE(ReadFile(a), OldPatch());
    QCOMPARE(ReadFile(b), std::string("edited since"));
    // The 2 files converted split into 1 put back and 1 left. The file left is then named with its
    // full path and the reason, in the result line and not as an error.
    QCOMPARE(form.ConvertAllProgress->Result(),
             "Undone: 1 put back, 1 left as it is. " + b +
                 " changed since it was converted: left as it is.");
}

void ConvertAllProgressTest::ctrlZ_withoutAnOffer_doesNothing() {
    const std::string a = ws->Put("start/a.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ConvertAll(form));
    QVERIFY(IsConverted(a));
    // A command: the offer goes with the result (here a conversion of the
    // patch, now 2.10, that rewrites nothing).
    QVERIFY(ClickFile(*form.FileListBox, "a.pch"));
    Click(form.SpeedButtonConvertPatch210);
    QVERIFY(!form.ConvertAllProgress->ActionOffered());
    // The first run did convert a.pch, so there would be something to put back; that it stays
    // converted shows that Ctrl+Z follows the offer and not merely the last run.
    PressKey(form, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(RunEnds(form));
    QVERIFY(IsConverted(a));
}

void ConvertAllProgressTest::runThatConvertedNothing_offersNoUndo() {
    ws->Put("start/new.pch", NewPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ConvertAll(form));
    // The strip does show its result, so the missing offer comes from there being nothing
    // converted, not from the strip being hidden.
    QVERIFY(form.ConvertAllProgress->isVisible());
    QVERIFY(!form.ConvertAllProgress->ActionOffered());
}

// The window keeps as many runs for undo as its settings say: the oldest go
// once a run has ended, beside the window, so that a run ends without waiting
// for thousands of files of an old one to be removed.
void ConvertAllProgressTest::afterEachRun_theOldestRunsBeyondTheLimitAreDroppedBesideTheWindow() {
    // A state directory of its own keeps the runs of other tests and of the user out of
    // ListRuns(). It is set before Open(), and being declared first it outlives the environment
    // setting that points to it.
    const test::TempDir state("kestrum-state");
    const test::ScopedEnvironment stateHome("XDG_STATE_HOME", state.Path().c_str());
    ws->WriteIni("UndoRuns=2\r\n");
    const std::string a = ws->Put("start/a.pch", OldPatch());
    TFormMain& form = ws->Open();
    std::string newest;
    for (int run = 0; run < 4; ++run) {
        // The patch is made old again for each round; otherwise the later rounds would find it
        // converted already and leave no run to undo. Rounds 0 and 2 use "Convert all", 1 and 3
        // the single conversion, so both kinds count towards the limit: 4 runs, 2 kept.
        WriteFile(a, OldPatch());
        QVERIFY(ClickFile(*form.FileListBox, "a.pch"));
        if (run % 2 == 0)
            QVERIFY(ConvertAll(form));
        else
            Click(form.SpeedButtonConvertPatch210);
        QVERIFY(IsConverted(a));
    }
    QVERIFY(QTest::qWaitFor([] { return ListRuns().size() == 2; }));
    // Two may be just a moment on the way down, as the dropping goes on beside the window. The
    // pause and the second count show that it stops there.
    QTest::qWait(50);
    QCOMPARE(ListRuns().size(), std::size_t(2));
    // The one offered is kept.
    Click(form.ConvertAllProgress->ActionButton);
    QVERIFY(RunEnds(form));
    QCOMPARE(ReadFile(a), OldPatch());
    ws->Close(); // while the runs are kept where this test put them
}

// QTEST_MAIN supplies main() with the QApplication that widgets need. The .moc file is included
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(ConvertAllProgressTest)
#include "ConvertAllProgressTest.moc"
