// The main window's commands through real clicks: converting one patch or all of
// them (also while the user browses on or closes the window), the double click,
// the editor commands and the patch list.

#include "common/FakeDialogs.h"
#include "common/FakeFileSystem.h"
#include "common/FileListMarks.h"
#include "common/HeldRun.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "platform/EditorLauncher.h"
#include "units/CommandMessages.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/EditBox.h"
#include "widgets/ErrorReport.h"
#include "widgets/FilterComboBox.h"
#include "widgets/SpeedButton.h"
#include "widgets/StatusStrip.h"

#include <cstdio>
#include <sys/stat.h>

using namespace kestrum;
using namespace kestrum::test;

// Clicks through the main window's commands and judges them by the bytes on disk, the window's
// fields, the messages gathered in errors and the editor starts recorded in launcher. Window tests
// first put their files in ws and then open the form. To act in the middle of "Convert all", a
// test sets up a HeldRun before the click, does its work while the run is held at a named file,
// then calls Release and waits with RunEnds. Two tests put a FakeFileSystem underneath to count or
// fail single calls. The messages test needs no window and compares texts alone.
class CommandsTest : public WindowTestBase {
    Q_OBJECT

public:
    // The launcher asked for here is the one whose starts and succeed members the editor tests
    // read and set.
    CommandsTest() : WindowTestBase({.screen = true, .launcher = true}) {}

private slots:
    void convertPatch210_convertsTheCurrentFileAndShowsTheNewVersion();
    void convertPatch210_leavesA3xPatchByteForByte();
    void convertPatch210_ofAFileThatIsNoPatch_saysSoAndKeepsEveryByte();
    void convertPatch210_withoutAFileAsksForOne();
    void convertPatch210_ofAFifoFailsAtOnce();
    void convertPatch210_keepsAHardLinkedPatchOneFile();
    void convertAll_convertsEveryListedFileInOrder();
    void convertAll_onAnEmptyListDoesNothing();
    void convertAll_browsingMeanwhileConvertsOnlyTheChosenFiles();
    void convertAll_leavesTheConvertedFileCurrentForTheEditor();
    void convertAll_closingMeanwhileStopsAfterTheFileInHand();
    void convertAll_secondClickMeanwhileIsIgnored();
    void convertAll_firstErrorEndsTheCommand();
    void convertAll_makesTheRewritesDurableTogether();
    void convertAll_failedRewriteEndsTheCommandAndLeavesTheRestOld();
    void doubleClick_convertsAndSendsTheFile();
    void doubleClick_failedConversionSendsNothing();
    void convert301_convertsThenSendsTheCurrentFile();
    void edit_failedStartOpensTheLocationDialogOnce();
    void options_cancelKeepsTheEditorPath();
    void createList_writesEveryListedNameButLists();
    void createList_cancelWritesNothing();
    void createList_intoAMissingDirectoryIsReported();
    void messages_data();
    void messages();
    void success_isToldUnderTheCommands_untilTheNextCommand();
    void message_goesAfterAFewSeconds();
};

// ---------------------------------------------------------------- one patch

void CommandsTest::convertPatch210_convertsTheCurrentFileAndShowsTheNewVersion() {
    const std::string bass = ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    // Fixes the reading before the click, so that 2.10 afterwards can only come from the field
    // being refreshed by the conversion itself, without another click in the list.
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.00"));
    Click(form.SpeedButtonConvertPatch210);
    QVERIFY(errors->shown.empty());
    QVERIFY(IsConverted(bass));
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.10"));
}

void CommandsTest::convertPatch210_leavesA3xPatchByteForByte() {
    const std::string patch = NewPatch();
    const std::string path = ws->Put("start/Pad.pch", patch);
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Pad.pch"));
    const std::string shown = form.EditVersion->Text();
    Click(form.SpeedButtonConvertPatch210);
    // Comparing the whole content catches even a rewrite that changed nothing but line ends.
    QCOMPARE(ReadFile(path), patch);
    QCOMPARE(form.EditVersion->Text(), shown);
}

void CommandsTest::convertPatch210_ofAFileThatIsNoPatch_saysSoAndKeepsEveryByte() {
    // Has a Version line, bare LF ends and a lone CR: a converter that trusted the line or tidied
    // line ends would change the bytes compared below.
    const std::string text = "Notes\nVersion=0.9 beta\nlone CR\rend\n";
    const std::string path = ws->Put("start/readme.pch", text);
    // With an editor configured, an empty list of starts further down means the failed conversion
    // held it back, not that no editor was known.
    ws->WriteIni("ModularExe=/opt/nm/editor\r\n");
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "readme.pch"));
    const std::string shown = form.EditVersion->Text();
    Click(form.SpeedButtonConvertPatch210);
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QCOMPARE(errors->shown[0].message,
             path + " is not a Nord Modular patch; it was left as it is.");
    QCOMPARE(ReadFile(path), text);
    QCOMPARE(form.EditVersion->Text(), shown);
    // Convert and open: nothing is sent.
    Click(form.SpeedButtonConvertpatch301);
    // The list of errors keeps growing within a test: two entries mean this click added exactly
    // one.
    QCOMPARE(errors->shown.size(), std::size_t(2));
    QVERIFY(launcher->starts.empty());
    QCOMPARE(ReadFile(path), text);
}

void CommandsTest::convertPatch210_withoutAFileAsksForOne() {
    TFormMain& form = ws->Open();
    Click(form.SpeedButtonConvertPatch210); // no file chosen
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QCOMPARE(errors->shown[0].message, std::string("Choose a patch first."));
}

void CommandsTest::convertPatch210_ofAFifoFailsAtOnce() {
    const std::string fifo = ws->Start() + "/fifo.pch";
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
    // command must therefore find out what kind of file it is without hanging the window.
    QCOMPARE(::mkfifo(fifo.c_str(), 0666), 0);
    TFormMain& form = ws->Open();
    // Set directly, so the test does not depend on the list showing a FIFO.
    form.SetCurrentFile(fifo);
    Click(form.SpeedButtonConvertPatch210);
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QCOMPARE(errors->shown[0].message, "Cannot open file " + fifo + ": not a regular file.");
}

void CommandsTest::convertPatch210_keepsAHardLinkedPatchOneFile() {
    const std::string bass = ws->Put("start/Bass.pch", OldPatch());
    // The second name lies outside the listed folder, so it can change only through the shared
    // file, not by being converted itself.
    const std::string twin = ws->Root() + "/Bass twin.pch";
    QCOMPARE(::link(bass.c_str(), twin.c_str()), 0);
    // Points the state folder into the workspace, so that what the program keeps there stays
    // inside the test's own files.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(ws->Root() + "/state"));
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    Click(form.SpeedButtonConvertPatch210);
    // Unset ahead of the checks below: a failing one returns from the function at once and would
    // leave the variable set for later tests.
    qunsetenv("XDG_STATE_HOME");
    QVERIFY(errors->shown.empty());
    QVERIFY(IsConverted(twin));
    struct stat a {
    }, b{};
    QCOMPARE(::stat(bass.c_str(), &a), 0);
    QCOMPARE(::stat(twin.c_str(), &b), 0);
    // Replacing the patch by a renamed temporary file would give Bass.pch a new inode and leave
    // the twin with the old content. Equal inodes together with a converted twin show that the
    // file was rewritten in place.
    QCOMPARE(a.st_ino, b.st_ino);
}

// ---------------------------------------------------------------- all patches

void CommandsTest::convertAll_convertsEveryListedFileInOrder() {
    const std::string a = ws->Put("start/a.pch", OldPatch());
    // A patch that needs no converting sits among old ones: the run must leave its bytes alone and
    // still go on to the next file.
    const std::string b = ws->Put("start/B.pch", NewPatch());
    const std::string c = ws->Put("start/c.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ConvertAll(form));
    QVERIFY(errors->shown.empty());
    QVERIFY(IsConverted(a));
    QCOMPARE(ReadFile(b), NewPatch());
    QVERIFY(IsConverted(c));
    // The last file in the list ends up as the current one.
    QCOMPARE(form.CurrentFile(), c);
    QCOMPARE(form.Caption(), "Kestrum - patch convertor | " + c);
    QCOMPARE(form.EditFileName->Hint(), c);
    QCOMPARE(form.EditFileName->Text(), c);
    QCOMPARE(form.FileListBox->FileName(), c); // highlighted, named and acted on: one file
    QVERIFY(!form.ConvertingAll());
}

void CommandsTest::convertAll_onAnEmptyListDoesNothing() {
    TFormMain& form = ws->Open();
    QVERIFY(ConvertAll(form));
    // Unlike the single command, which asks for a patch when none is chosen, an empty list is no
    // error here.
    QVERIFY(errors->shown.empty());
    QCOMPARE(form.CurrentFile(), std::string());
}

void CommandsTest::convertAll_browsingMeanwhileConvertsOnlyTheChosenFiles() {
    const std::string a = ws->Put("start/A.pch", OldPatch());
    const std::string b = ws->Put("start/B.pch", OldPatch());
    const std::string c = ws->Put("start/C.pch", OldPatch());
    const std::string elsewhere = ws->MakeDir("elsewhere");
    const std::string x = ws->Put("elsewhere/X.pch", OldPatch());
    TFormMain& form = ws->Open();
    // The hold must exist before the click, or the run could pass A.pch before the test gets its
    // turn.
    HeldRun run(form, HeldRun::AtWriteoutOf("A.pch"));
    Click(form.SpeedButtonConvertAll210);
    QVERIFY(run.Held());
    // During the first file the user opens another directory with fewer files.
    form.DirectoryListBox->SetDirectory(elsewhere);
    // Released only now, so B and C have their turn while the list already shows the other folder.
    run.Release();
    QVERIFY(RunEnds(form));
    // The message is picked with a condition because there is no shown[0] when the list is empty.
    QVERIFY2(errors->shown.empty(), errors->shown.empty() ? "" : errors->shown[0].message.c_str());
    QVERIFY(IsConverted(a));
    QVERIFY(IsConverted(b));
    QVERIFY(IsConverted(c));
    // X.pch is what the list shows by then. Its staying old proves that the run keeps the files it
    // was started with and does not look them up in the list again.
    QVERIFY(!IsConverted(x));
    QCOMPARE(form.PatchRoot(), elsewhere);
    // Browsing away chose no file: the run no longer names its files there.
    QCOMPARE(form.CurrentFile(), std::string());
    QCOMPARE(form.Caption(), std::string("Kestrum - patch convertor"));
}

// While the batch runs, each file is the current file by its full path, and
// highlighted; after it, Edit and "Convert patch to 301" act on the last file
// converted, which the list highlights.
void CommandsTest::convertAll_leavesTheConvertedFileCurrentForTheEditor() {
    const std::string a = ws->Put("start/A.pch", OldPatch());
    const std::string b = ws->Put("start/B.pch", OldPatch());
    ws->WriteIni("ModularExe=/opt/nm/editor\r\n");
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "A.pch"));
    {
        // The inner block ends the hold before the two editor clicks that follow, one of which
        // converts B.pch again.
        HeldRun run(form, HeldRun::AtWriteoutOf("B.pch"));
        Click(form.SpeedButtonConvertAll210);
        QVERIFY(run.Held());
        // While B.pch is still being written, the window names A.pch: a file becomes current only
        // after its own writeout has been passed.
        QCOMPARE(form.CurrentFile(), a);
        QCOMPARE(form.FileListBox->FileName(), a);
        run.Release();
        QVERIFY(RunEnds(form));
    }
    QCOMPARE(form.CurrentFile(), b);
    QCOMPARE(form.FileListBox->FileName(), b);
    QCOMPARE(form.FileListBox->SelCount(), 1);
    Click(form.SpeedButtonConvertpatch301);
    Click(form.SpeedButton2);
    // Both clicks reach the editor. B.pch is already converted when the first comes, and having
    // nothing to convert does not stop it from being sent.
    QCOMPARE(launcher->starts.size(), std::size_t(2));
    QCOMPARE(launcher->starts[1].arguments, std::vector<std::string>{b});
}

// Closed during the run (Exit, the close box, the end of the session), the
// window finishes the file in hand, makes what it wrote durable, leaves no
// temporary file and saves the settings.
void CommandsTest::convertAll_closingMeanwhileStopsAfterTheFileInHand() {
    const std::string a = ws->Put("start/A.pch", OldPatch());
    const std::string b = ws->Put("start/B.pch", OldPatch());
    TFormMain& form = ws->Open();
    {
        HeldRun run(form, HeldRun::AtWriteoutOf("A.pch"));
        // close() returns only when the run has ended, so the test could not release it
        // afterwards. The release is tied to the stop request beforehand, or both would wait for
        // each other.
        run.ReleaseOnStop(*form.ConvertAllProgress);
        Click(form.SpeedButtonConvertAll210);
        QVERIFY(run.Held());
        form.close();
        // Checked directly after close(), with no waiting in between: the closing itself must have
        // waited for the run.
        QVERIFY2(!form.ConvertingAll(), "the run ended before the window went");
    }
    QVERIFY(IsConverted(a));
    QVERIFY(!IsConverted(b));
    QVERIFY(!form.isVisible());
    // Temporary files are hidden ones, so none may be left in the folder.
    QCOMPARE(HiddenFileCount(ws->Start()), 0);
    ws->Close();
    // This test wrote no settings file, so one that exists now was saved by the program.
    QVERIFY(FileExists(ws->Ini()));
}

void CommandsTest::convertAll_secondClickMeanwhileIsIgnored() {
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B.pch", OldPatch());
    // The last file serves as the witness: it is old for as long as the run is held and converted
    // once it has ended.
    const std::string c = ws->Put("start/C.pch", OldPatch());
    TFormMain& form = ws->Open();
    HeldRun run(form, HeldRun::AtWriteoutOf("A.pch"));
    Click(form.SpeedButtonConvertAll210);
    QVERIFY(run.Held());
    Click(form.SpeedButtonConvertAll210);
    // With A.pch still held, a converted C.pch would mean the second click had started a run of
    // its own.
    QVERIFY(!IsConverted(c));
    run.Release();
    QVERIFY(RunEnds(form));
    QVERIFY(IsConverted(c));
    QVERIFY(errors->shown.empty());
}

void CommandsTest::convertAll_firstErrorEndsTheCommand() {
    const std::string a = ws->Put("start/A.pch", OldPatch());
    const std::string b = ws->Put("start/B.pch", OldPatch());
    const std::string c = ws->Put("start/C.pch", OldPatch());
    TFormMain& form = ws->Open();
    HeldRun run(form, HeldRun::AtWriteoutOf("A.pch"));
    Click(form.SpeedButtonConvertAll210);
    QVERIFY(run.Held());
    // Removed while A.pch is held, so B.pch was there when the run took its list and is gone when
    // its turn comes.
    std::remove(b.c_str());
    run.Release();
    QVERIFY(RunEnds(form));
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QCOMPARE(errors->shown[0].message, "Cannot open file " + b + ": No such file or directory.");
    QVERIFY(IsConverted(a));
    // C.pch could have been converted, but the command ends at the first error, so one message
    // appears instead of one for each later file.
    QVERIFY(!IsConverted(c));
    QVERIFY(!form.ConvertingAll());
}

// A folder of patches is flushed once, not once a file: the rewrites wait for
// their group, and every one is durable when the command ends.
void CommandsTest::convertAll_makesTheRewritesDurableTogether() {
    std::vector<std::string> patches;
    for (const char* name : {"A.pch", "B.pch", "C.pch"})
        patches.push_back(ws->Put(std::string("start/") + name, OldPatch()));
    TFormMain& form = ws->Open();
    QVERIFY(test::MarksSettled(*form.FileListBox));
    test::FakeFileSystem fs;
    // Declared after fs and therefore destroyed before it, as locals go in reverse order: the
    // marks are dealt with while the fake file system is still in place.
    test::MarksSettleAtEnd marksSettle(*form.FileListBox);
    QVERIFY(ConvertAll(form));
    QVERIFY(errors->shown.empty());
    for (const std::string& patch : patches)
        QVERIFY(IsConverted(patch));
    // One for each patch: writing starts file by file, and only the waiting and syncing are put
    // off to the group.
    QCOMPARE(fs.Count(test::FileSystemCall::Kind::StartWriteout), 3);
    // The undo journal's record is written out with the patches and is the
    // group's one sync, before the renames; it is synced again at the end of
    // the run. The journal's folder needs no sync of its own on a file system
    // that writes names in order: only the patches' folder is synced.
    QCOMPARE(fs.Count(test::FileSystemCall::Kind::WaitForWriteout), 4);
    // One sync for the group and one at the end of the run, whatever the number of patches. A sync
    // for each file would add three.
    QCOMPARE(fs.Count(test::FileSystemCall::Kind::SyncData), 2);
    QCOMPARE(fs.Count(test::FileSystemCall::Kind::Rename), 3);
    // A single sync of the folder covers all three renames, so it has to come after the last of
    // them.
    QCOMPARE(fs.Count(test::FileSystemCall::Kind::SyncFolder), 1);
}

void CommandsTest::convertAll_failedRewriteEndsTheCommandAndLeavesTheRestOld() {
    const std::string a = ws->Put("start/A.pch", OldPatch());
    const std::string b = ws->Put("start/B.pch", OldPatch());
    const std::string c = ws->Put("start/C.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(test::MarksSettled(*form.FileListBox));
    test::FakeFileSystem fs;
    test::MarksSettleAtEnd marksSettle(*form.FileListBox);
    // Returns the errno a call is to fail with, or 0 to let it through. Only the rename onto B.pch
    // fails, at a point where its new content has already been written under a temporary name.
    fs.fail = [](const test::FileSystemCall& call, std::size_t) {
        return call.kind == test::FileSystemCall::Kind::Rename && call.to.ends_with("/B.pch") ? EIO
                                                                                              : 0;
    };
    QVERIFY(ConvertAll(form));
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QCOMPARE(errors->shown[0].message, "Stream write error in " + b + ": Input/output error.");
    // A.pch was renamed before the failure and keeps its new content. B.pch and C.pch still have
    // their old content, since a patch changes only by its rename.
    QVERIFY(IsConverted(a));
    QVERIFY(!IsConverted(b));
    QVERIFY(!IsConverted(c));
    // Hidden files are counted too: three entries are the three patches, so the temporary files of
    // B.pch and C.pch have been removed as well.
    QCOMPARE(QDir(QString::fromStdString(ws->Start())).entryList(QDir::Files | QDir::Hidden).size(),
             3);
}

// ---------------------------------------------------------------- editor

void CommandsTest::doubleClick_convertsAndSendsTheFile() {
    const std::string lead = ws->Put("start/Lead.pch", OldPatch());
    ws->WriteIni("ModularExe=/opt/nm/editor\r\n");
    TFormMain& form = ws->Open();
    QVERIFY(DoubleClickFile(*form.FileListBox, "Lead.pch"));
    QVERIFY(errors->shown.empty());
    QVERIFY(IsConverted(lead));
    // One double click starts the editor once, though it also brings a plain click with it.
    QCOMPARE(launcher->starts.size(), std::size_t(1));
    QCOMPARE(launcher->starts[0].program, std::string("/opt/nm/editor"));
    // The full path goes as a single argument, with no quoting or splitting.
    QCOMPARE(launcher->starts[0].arguments, std::vector<std::string>{lead});
}

void CommandsTest::doubleClick_failedConversionSendsNothing() {
    const std::string lead = ws->Put("start/Lead.pch", OldPatch());
    ws->WriteIni("ModularExe=/opt/nm/editor\r\n");
    TFormMain& form = ws->Open();
    std::remove(lead.c_str()); // listed, then gone
    // The list still shows the removed file, so the double click finds its row and the failure
    // comes from the conversion.
    QVERIFY(DoubleClickFile(*form.FileListBox, "Lead.pch"));
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QCOMPARE(errors->shown[0].message, "Cannot open file " + lead + ": No such file or directory.");
    QVERIFY(launcher->starts.empty());
}

void CommandsTest::convert301_convertsThenSendsTheCurrentFile() {
    const std::string bass = ws->Put("start/Bass.pch", OldPatch());
    ws->WriteIni("ModularExe=/opt/nm/editor\r\n");
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    Click(form.SpeedButtonConvertpatch301);
    // The content on disk must be converted as well, as the editor is given only a path and reads
    // the file itself.
    QVERIFY(IsConverted(bass));
    QCOMPARE(launcher->starts.size(), std::size_t(1));
    QCOMPARE(launcher->starts[0].arguments, std::vector<std::string>{bass});
}

void CommandsTest::edit_failedStartOpensTheLocationDialogOnce() {
    ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    launcher->succeed = false;
    int openings = 0;
    // A value no dialog would show, so that an empty path read from the dialog differs from a
    // dialog that never opened.
    std::string shownPath = "unset";
    // Answers the location dialog in the user's place: notes what it shows, enters a new path and
    // accepts it.
    const StandInAnswer<TFormClaviaParams> answer([&](TFormClaviaParams& dialog) {
        ++openings;
        shownPath = dialog.ExeName();
        dialog.SetExeName("/opt/nm/new editor");
        return ModalResult::Ok;
    });
    Click(form.SpeedButton2);
    QVERIFY(errors->shown.empty());
    QCOMPARE(openings, 1);
    QCOMPARE(shownPath, std::string());
    QCOMPARE(launcher->starts.size(), std::size_t(1)); // not tried again
    // The accepted path is kept for the next command, and the current file stays chosen, so the
    // user only has to click again.
    QCOMPARE(form.ModularExe(), std::string("/opt/nm/new editor"));
    QCOMPARE(form.CurrentFile(), ws->Start() + "/Bass.pch");
}

void CommandsTest::options_cancelKeepsTheEditorPath() {
    ws->WriteIni("ModularExe=/opt/nm/editor\r\n");
    TFormMain& form = ws->Open();
    const StandInAnswer<TFormClaviaParams> answer([&](TFormClaviaParams& dialog) {
        // The path is changed before cancelling, so the test would notice a dialog that writes its
        // edits straight into the settings.
        dialog.SetExeName("/somewhere/else");
        return ModalResult::Cancel;
    });
    Click(form.SpeedButtonOptions);
    QCOMPARE(form.ModularExe(), std::string("/opt/nm/editor"));
    QVERIFY(launcher->starts.empty());
}

// ---------------------------------------------------------------- patch list

void CommandsTest::createList_writesEveryListedNameButLists() {
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/b.pch", NewPatch());
    ws->Put("start/old.pchlist", "1\r\n");
    // Holds "PCHLIST" in its name but ends in .txt: only the extension makes a file a list, so
    // this one has to be written.
    ws->Put("start/NOTE.PCHLIST.txt", "x");
    TFormMain& form = ws->Open();
    form.FilterComboBox->ChooseEntry(1); // all files, the lists among them
    FakeFileDialogs dialogs;
    // Lies outside the listed folder, so the new list does not turn up among the files it is made
    // from.
    const std::string target = ws->Root() + "/out.pchlist";
    dialogs.SetNextFileName(target, 1);
    Click(form.SpeedButtonCreateList);
    QVERIFY(errors->shown.empty());
    // A line "1" comes first, then one name a line without its folder, each ending in CR LF. NOTE
    // follows b.pch because case is ignored in the order: by byte value, capital N would come
    // before b.
    QCOMPARE(ReadFile(target), std::string("1\r\nA.pch\r\nb.pch\r\nNOTE.PCHLIST.txt\r\n"));

    QCOMPARE(dialogs.saveRequests.size(), std::size_t(1));
    const FileDialogRequest& request = dialogs.saveRequests[0];
    QCOMPARE(request.directory, ws->Start());
    // The name offered is that of the listed folder, "start", with the list's extension.
    QCOMPARE(request.fileName, std::string("start.pchlist"));
    QCOMPARE(request.defaultSuffix, std::string("pchlist"));
    QVERIFY(request.confirmOverwrite);
    QCOMPARE(request.filterIndex, 0);
    QCOMPARE(request.filters.size(), std::size_t(2));
    QCOMPARE(request.filters[0].first, std::string("patch lists (*.pchlist)"));
    QCOMPARE(request.filters[1].first, std::string("all files (*.*)"));

    // The filter chosen last is offered again.
    dialogs.SetNextCancel();
    Click(form.SpeedButtonCreateList);
    QCOMPARE(dialogs.saveRequests.at(1).filterIndex, 1);
}

void CommandsTest::createList_cancelWritesNothing() {
    ws->Put("start/A.pch", OldPatch());
    TFormMain& form = ws->Open();
    FakeFileDialogs dialogs;
    dialogs.SetNextCancel();
    Click(form.SpeedButtonCreateList);
    QVERIFY(errors->shown.empty());
    QVERIFY(!FileExists(ws->Start() + "/start.pchlist"));
    // Only A.pch is there: cancelling leaves neither a list nor an empty file begun in advance.
    QCOMPARE(QDir(QString::fromStdString(ws->Start())).entryList(QDir::Files).size(), 1);
}

void CommandsTest::createList_intoAMissingDirectoryIsReported() {
    TFormMain& form = ws->Open();
    FakeFileDialogs dialogs;
    dialogs.SetNextFileName(ws->Root() + "/gone/list.pchlist");
    Click(form.SpeedButtonCreateList);
    QCOMPARE(errors->shown.size(), std::size_t(1));
    // The message names file and folder separately, so the user sees that it is the folder that is
    // missing.
    QCOMPARE(errors->shown[0].message, "Cannot create the list list.pchlist in " + ws->Root() +
                                           "/gone: No such file or directory.");
}

// ---------------------------------------------------------------- what a command says

void CommandsTest::messages_data() {
    using O = ConvertResult::Outcome;
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("expected");
    // The message functions are called while the table is built, so a row holds finished text and
    // messages() only has to compare two strings.
    const auto row = [](const char* name, const std::string& said, const char* expected) {
        QTest::newRow(name) << QString::fromStdString(said) << QString::fromUtf8(expected);
    };
    row("converted", ConversionMessage("/a/Moctave.pch", O::Converted),
        "Converted Moctave.pch to 2.10");
    row("already 2.10", ConversionMessage("/a/Pad.pch", O::Unchanged),
        "Pad.pch needs no converting");
    row("a list", ConversionMessage("/a/Bass.pchlist", O::SkippedPatchList),
        "Bass.pchlist is a patch list: nothing converted");
    // A path without a slash is already the name and must come through whole.
    row("a bare name", ConversionMessage("Moctave.pch", O::Converted),
        "Converted Moctave.pch to 2.10");
    row("list of 42", ListWrittenMessage("/a/Bass.pchlist", 42), "Wrote Bass.pchlist: 42 patches");
    row("list of 1", ListWrittenMessage("/a/Bass.pchlist", 1), "Wrote Bass.pchlist: 1 patch");
    // Zero is worded as "no patches", one takes the singular and any other count the plural, as in
    // "42 patches".
    row("empty list", ListWrittenMessage("/a/Bass.pchlist", 0), "Wrote Bass.pchlist: no patches");
}

void CommandsTest::messages() {
    QFETCH(QString, said);
    QFETCH(QString, expected);
    QCOMPARE(said, expected);
}

void CommandsTest::success_isToldUnderTheCommands_untilTheNextCommand() {
    ws->Put("start/Bass.pch", OldPatch());
    ws->Put("start/Pad.pch", NewPatch());
    TFormMain& form = ws->Open();
    StatusStrip& status = *form.CommandStatus;
    QVERIFY(!status.isVisible());
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    Click(form.SpeedButtonConvertPatch210);
    QCOMPARE(status.Message(), std::string("Converted Bass.pch to 2.10"));
    QVERIFY(status.isVisible());
    // The strip lies where the progress display of "Convert all" begins, so the two must not be
    // visible together. That is why the last part of this test checks that the strip goes.
    QCOMPARE(status.geometry().topLeft(), form.ConvertAllProgress->geometry().topLeft());

    FakeFileDialogs dialogs;
    dialogs.SetNextFileName(ws->Root() + "/Bass.pchlist");
    Click(form.SpeedButtonCreateList);
    // Both patches in the folder are counted, though only Bass.pch is selected: a list covers what
    // is listed, not what is chosen.
    QCOMPARE(status.Message(), std::string("Wrote Bass.pchlist: 2 patches"));

    // The next command takes it away, even one that ends saying nothing.
    dialogs.SetNextCancel();
    Click(form.SpeedButtonCreateList);
    QCOMPARE(status.Message(), std::string());
    QVERIFY(!status.isVisible());

    // A failure says nothing of success.
    QVERIFY(ClickFile(*form.FileListBox, "Pad.pch"));
    Click(form.SpeedButtonConvertPatch210);
    QCOMPARE(status.Message(), std::string("Pad.pch needs no converting"));
    // Overwrites the selected file with something that is no patch, so the same button now fails
    // without another click in the list.
    ws->Put("start/Pad.pch", "Version=0.9 beta\r\n");
    Click(form.SpeedButtonConvertPatch210);
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QVERIFY(!status.isVisible());

    // "Convert all" has its own line of result there instead.
    status.ShowMessage("x");
    Click(form.SpeedButtonConvertAll210);
    QVERIFY(!status.isVisible());
    // Waits for the run to finish, so the test does not end while the window is still converting.
    QTRY_VERIFY(!form.ConvertingAll());
}

void CommandsTest::message_goesAfterAFewSeconds() {
    TFormMain& form = ws->Open();
    StatusStrip& status = *form.CommandStatus;
    // The real time must be long enough to read the message and short enough not to linger. Only
    // these bounds are checked, so the constant may move between 3 and 10 seconds.
    QVERIFY(StatusStrip::kShownFor >= std::chrono::seconds(3));
    QVERIFY(StatusStrip::kShownFor <= std::chrono::seconds(10));
    // A time of its own, 30 ms, spares the test the real wait.
    status.ShowMessage("Converted Moctave.pch to 2.10", std::chrono::milliseconds(30));
    QVERIFY(status.isVisible());
    // Keeps the event loop running while it waits, without which the timer that hides the strip
    // could not fire.
    QTRY_VERIFY(!status.isVisible());
    // The text is cleared along with the strip, so an old message cannot come back when the strip
    // is next shown.
    QCOMPARE(status.Message(), std::string());
}

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
