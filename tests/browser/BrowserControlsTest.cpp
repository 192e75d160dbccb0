// The file browser on a small window wired as the main window wires it: the
// drive selector over the directory list, the filter selector over the file list,
// and the file-name box. Real mouse and key events; every handler call is
// recorded in order.

#include "common/FakeDialogs.h"
#include "common/FakeVolumeCase.h"
#include "common/TestFiles.h"
#include "platform/CurrentDirectory.h"
#include "platform/DirectoryCase.h"
#include "platform/MountTable.h"
#include "support/Error.h"
#include "support/Paths.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/DriveComboBox.h"
#include "widgets/EditBox.h"
#include "widgets/ErrorReport.h"
#include "widgets/FileListBox.h"
#include "widgets/FilterComboBox.h"

#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrum;

namespace {

// The browser part of the main window, with its handlers reduced to what moves
// PatchRoot and CurrentFile.
class BrowserWindow : public QWidget {
public:
    // The file-name box gets its text before its handler, and is connected to the file list last,
    // so that all handlers are in place when that connection produces the first calls. The
    // start-up test checks exactly those calls.
    BrowserWindow() {
        drive = new DriveComboBox(this);
        dirs = new DirectoryListBox(this);
        filter = new FilterComboBox(this);
        files = new FileListBox(this);
        edit = new EditBox(this);
        drive->SetBounds(0, 0, 240, 24);
        dirs->SetBounds(0, 28, 240, 300);
        filter->SetBounds(250, 0, 240, 24);
        files->SetBounds(250, 28, 240, 300);
        edit->SetBounds(0, 332, 490, 24);
        edit->SetReadOnly(true);
        edit->SetText("*.pch");
        drive->SetDirList(dirs);
        dirs->SetFileList(files);
        filter->SetFilter("Patch files (*.pch)|*.pch|All files|*.*");
        filter->SetFileList(files);
        dirs->OnChange = [this] {
            log.push_back("DirectoryListBoxChange");
            SetPatchRoot(dirs->Directory());
        };
        // Writing to the box is what moves CurrentFile: the box's own OnChange passes the text on
        // to SetCurrentFile. So each entry of this handler in the log is followed by a
        // SetCurrentFile entry if the text changed.
        files->OnChange = [this] {
            log.push_back("FileListBox.OnChange");
            edit->SetText(files->FileName());
        };
        files->OnClick = [this] {
            log.push_back("FileListBox.OnClick");
            edit->SetText(files->FileName());
        };
        files->OnDblClick = [this] { log.push_back("FileListBox.OnDblClick"); };
        // CurrentFile takes whatever the box shows, be it a full path, a bare name, a mask or
        // nothing.
        edit->OnChange = [this](EditBox& box) { SetCurrentFile(box.Text()); };
        files->SetFileEdit(edit);
        resize(500, 360);
    }

    // Works in a circle with the directory list: SetDirectory raises the list's OnChange, which
    // calls this method again with the directory now shown. The comparison below ends the circle.
    void SetPatchRoot(const std::string& directory) {
        log.push_back("SetPatchRoot(" + directory + ")");
        // The call is logged before this test, so a log also shows the calls that had no effect.
        if (directory == patchRoot)
            return;
        // Assigned before the list moves. The nested call from OnChange then finds the same text
        // and returns, and if SetDirectory throws, the new text stays.
        patchRoot = directory;
        dirs->SetDirectory(patchRoot);
    }

    void SetCurrentFile(const std::string& name) {
        log.push_back("SetCurrentFile(" + name + ")");
        currentFile = name;
        // The test for an empty failOnCurrentFile is needed because CurrentFile is set to "" in
        // normal use, which would match the default and throw. The error comes after the log entry
        // and the assignment, as from a handler that fails late.
        if (!failOnCurrentFile.empty() && name == failOnCurrentFile)
            throw Error("Cannot show " + name);
    }

    // The controls are children of this window, so deleting the window deletes them.
    DriveComboBox* drive;
    DirectoryListBox* dirs;
    FilterComboBox* filter;
    FileListBox* files;
    EditBox* edit;
    std::string patchRoot;
    std::string currentFile;
    std::string failOnCurrentFile;
    // Every handler call in the order it came; tests clear it just before the step they look at.
    std::vector<std::string> log;
};

// Two drives: "/" and a folder of the fixture standing in for a mounted stick.
class FixtureDrives : public DriveSource {
public:
    // Builds the list anew for each call, so a change to second shows up at the next reading. The
    // order gives the rows of the selector: 0 for "/", 1 for the stick, 2 for the second medium.
    std::vector<Drive> ReadDrives() override {
        std::vector<Drive> drives{{"/", ""}, {stick, "STICK"}};
        if (!second.empty())
            drives.push_back({second, ""});
        return drives;
    }
    std::string stick;
    std::string second; // a medium put in while the program runs
};

// Fails entering or reading chosen directories; can show a fixture folder as "/".
class FaultyDirectories : public DirectorySystem {
public:
    // Compares absolute paths, so a directory is caught however it is named, by "." or relative to
    // the current one.
    int ChangeDirectory(const char* path) override {
        if (failEnter.count(Absolute(path)) != 0) {
            // Sets errno and returns -1 as the system call does, so the code under test takes its
            // ordinary error path.
            errno = enterError;
            return -1;
        }
        return DirectorySystem::ChangeDirectory(path);
    }
    DIR* OpenDirectory(const char* path, bool throughLink) override {
        const std::string absolute = Absolute(path);
        // The counter goes down only for a directory listed in failRead. Starting at 1, the first
        // read passes and leaves 0, and the second fails; starting at 0, the first one fails
        // already.
        if (failRead.count(absolute) != 0 && readsBeforeFailure-- <= 0) {
            errno = readError;
            return nullptr;
        }
        // Just the names come from the fixture folder. Entering "/" still enters the real root, so
        // the current directory and the paths shown are those of "/".
        if (absolute == "/" && !rootContent.empty())
            return DirectorySystem::OpenDirectory(rootContent.c_str(), throughLink);
        return DirectorySystem::OpenDirectory(path, throughLink);
    }

    // Absolute paths in the same spelling as Absolute gives, since they are looked up as plain
    // text.
    std::set<std::string> failEnter, failRead;
    // Decide the message: the tests expect "File access denied" for EACCES and "File not found"
    // for ENOENT.
    int enterError = EACCES, readError = EACCES;
    int readsBeforeFailure = 0; // reads of a failing directory that still succeed
    std::string rootContent;

private:
    // Works on the text alone: "." becomes the current directory and a relative path is joined to
    // it, but ".." and links inside a path are not resolved.
    static std::string Absolute(const char* path) {
        const std::string text(path);
        if (text == ".")
            return CurrentDirectory();
        if (!text.empty() && text.front() == '/')
            return text;
        return JoinPath(CurrentDirectory(), text);
    }
};

using Log = std::vector<std::string>;

} // namespace

class BrowserControlsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUp_showsCurrentDirectoryAndLeavesMaskInFileNameBox();
    void selectingFile_clickRunsOnClickThenChangeStep();
    void selectingFile_samePlaceAgainRunsOnlyOnClick();
    void netEffect_data();
    void netEffect();
    void doubleClickOnFile_selectsThenRaisesOnDblClick();
    void openingDirectory_listsThenRaisesChangeOnce();
    void openingDirectory_byEnterOnHighlightedEntry();
    void openingShownDirectory_changesNothing();
    void choosingDrive_returnsToLastDirectoryShownOnIt();
    void directoryListMovingToOtherDrive_driveSelectorFollows();
    void mediaPutInWhileRunning_appearWhenTheSelectorOpens();
    void choosingFilter_relistsUnderItsMaskOnly();
    void settingPatchRoot_takesTheSystemsFormOfThePath();
    void settingPatchRoot_toShownDirectoryKeepsItsText();
    void vanishedDirectory_reportsFileNotFoundAndChangesNothing();
    void directoryWithoutPermission_reportsAccessDeniedAndChangesNothing();
    void unreadableDirectory_putsCurrentDirectoryBack();
    void settingPatchRoot_failurePassesToCallerWithNewText();
    void choosingDrive_failureKeepsDriveShown();
    void choosingFilter_failureKeepsItemsAndMask();
    void handlerError_passesToCallerAfterTheListHasMoved();
    void handlerError_fromUserClickStopsTheSequence();
    void fileNameAtRoot_hasSingleSlash();
    void caseSensitiveVolume_otherCaseIsAnotherDirectory();
    void caseInsensitiveVolume_otherCaseIsTheShownDirectory();
    void focusedList_showsAFocusFrame();
    void elidedRow_showsTheWholeNameAsItsTooltip_data();
    void elidedRow_showsTheWholeNameAsItsTooltip();

private:
    // Turns a path relative to the fixture tree into the absolute form that the controls report.
    std::string P(const std::string& relative) const { return root_ + "/" + relative; }
    void ClickFile(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void DoubleClick(QAbstractItemView* view, int row);
    int DirRow(const std::string& path) const;
    void ExpectNothingChanged(const std::string& patchRoot, const std::string& currentFile);
    // The messages of the error boxes shown so far.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const test::ShownMessage& box : boxes_->shown)
            messages.push_back(box.message);
        return messages;
    }

    // Made in init and dropped in cleanup, so each test works on a fresh copy of the tree and may
    // remove or add files.
    std::optional<test::TempDir> temp_;
    std::string root_;
    std::string startDirectory_;
    BrowserWindow* window_ = nullptr;
    std::optional<test::FakeMessageBoxes> boxes_;
    // Declared before its override, and so destroyed after it. The override refers to this object,
    // which is why a test can change the drives while the window is open.
    FixtureDrives drives_;
    std::optional<DriveSource::Override> useDrives_;
    // Has to outlive its override in the same way; tests add faults to it after init.
    FaultyDirectories faults_;
    std::optional<DirectorySystem::Override> useFaults_;
};

void BrowserControlsTest::init() {
    // The current directory belongs to the whole process and the controls change it, so it is put
    // back after each test.
    startDirectory_ = CurrentDirectory();
    temp_.emplace("kestrum-browser");
    // Links in the path of the temporary folder are resolved, because expected paths are compared
    // as text with what the system gives as the current directory.
    root_ = fs::canonical(temp_->Path()).string();
    fs::copy(fs::path(KESTRUM_TEST_DATA_DIR) / "browser" / "tree", root_,
             fs::copy_options::recursive);
    // Must come before the window is built, as the lists start on the current directory.
    QCOMPARE(::chdir(P("Patches").c_str()), 0);
    drives_.stick = P("Other");
    useDrives_.emplace(drives_);
    boxes_.emplace();
    // Qt Test runs all test functions on one object, so faults left by the test before have to be
    // wiped here.
    faults_ = FaultyDirectories();
    drives_.second.clear();
    useFaults_.emplace(faults_);
    window_ = new BrowserWindow();
    window_->show();
    // Mouse events are aimed at places in the shown rows, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void BrowserControlsTest::cleanup() {
    delete window_;
    window_ = nullptr;
    useFaults_.reset();
    boxes_.reset();
    useDrives_.reset();
    // Leaves the temporary folder before the folder is dropped.
    QCOMPARE(::chdir(startDirectory_.c_str()), 0);
    temp_.reset();
}

// Clicks the middle of the row in the viewport, which is the part of a Qt item view that receives
// the mouse. The row has to be scrolled into view.
void BrowserControlsTest::ClickFile(int row, Qt::KeyboardModifiers modifiers) {
    FileListBox* files = window_->files;
    QTest::mouseClick(files->viewport(), Qt::LeftButton, modifiers,
                      files->visualRect(files->model()->index(row, 0)).center());
}

// Sends a single click before the double click, as a mouse does, so the selection handlers run
// first. The point is worked out once, beforehand, because opening a directory relists the view
// and the row may then be gone.
void BrowserControlsTest::DoubleClick(QAbstractItemView* view, int row) {
    const QPoint where = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, where);
}

// Paths are compared exactly as text. The row holds until the list is read again, so callers look
// it up just before they use it.
int BrowserControlsTest::DirRow(const std::string& path) const {
    for (int row = 0; row < window_->dirs->Count(); ++row) {
        if (window_->dirs->EntryPath(row) == path)
            return row;
    }
    // Not a valid row: the entry is not in the list as it stands.
    return -1;
}

// The state every failed move must leave: both lists, the drive and the process's current
// directory on Patches, with its three patches listed. PatchRoot and CurrentFile are passed in
// because they depend on what the test did before the failure.
void BrowserControlsTest::ExpectNothingChanged(const std::string& patchRoot,
                                               const std::string& currentFile) {
    QCOMPARE(window_->dirs->Directory(), P("Patches"));
    QCOMPARE(window_->files->Directory(), P("Patches"));
    QCOMPARE(window_->files->Count(), 3);
    QCOMPARE(window_->drive->Drive(), std::string("/"));
    QCOMPARE(window_->patchRoot, patchRoot);
    QCOMPARE(window_->currentFile, currentFile);
    QCOMPARE(CurrentDirectory(), P("Patches"));
}

void BrowserControlsTest::startUp_showsCurrentDirectoryAndLeavesMaskInFileNameBox() {
    BrowserWindow* w = window_;
    QCOMPARE(w->dirs->Directory(), P("Patches"));
    QCOMPARE(w->files->Directory(), P("Patches"));
    QCOMPARE(w->drive->Drive(), std::string("/"));
    QCOMPARE(w->files->Mask(), std::string("*.pch"));
    QCOMPARE(w->filter->ItemIndex(), 0);
    QCOMPARE(w->filter->count(), 2);
    QCOMPARE(w->filter->itemText(1), QString("All files"));
    QCOMPARE(w->files->Count(), 3);
    // Sorted without regard to case: by byte values, Pad.PCH would come before lead.pch. The mask
    // *.pch takes in the upper-case ending as well.
    QCOMPARE(w->files->Item(0), std::string("Bass.pch"));
    QCOMPARE(w->files->Item(1), std::string("lead.pch"));
    QCOMPARE(w->files->Item(2), std::string("Pad.PCH"));
    QCOMPARE(w->files->SelCount(), 0);
    // Connecting the box lists: the mask is there already, the empty FileName goes
    // in, then the mask once more.
    QCOMPARE(w->log, (Log{"FileListBox.OnChange", "SetCurrentFile()", "SetCurrentFile(*.pch)"}));
    QCOMPARE(w->edit->Text(), std::string("*.pch"));
    QCOMPARE(w->currentFile, std::string("*.pch"));
    // "/", the directories down to the one shown, then its subdirectories
    const int shown = DirRow(P("Patches"));
    // Row 0 is "/", and a missing entry gives -1, so the directory shown must lie below both.
    QVERIFY(shown > 0);
    QCOMPARE(w->dirs->EntryPath(0), std::string("/"));
    QCOMPARE(w->dirs->ItemIndex(), shown);
    // Rows 0 to shown are the way down from "/", and Patches has one subdirectory, so the list
    // holds shown + 1 + 1 rows.
    QCOMPARE(w->dirs->Count(), shown + 2);
    QCOMPARE(w->dirs->EntryPath(shown + 1), P("Patches/Sub"));
    QCOMPARE(w->dirs->EntryPath(shown - 1), root_);
}

void BrowserControlsTest::selectingFile_clickRunsOnClickThenChangeStep() {
    window_->log.clear();
    ClickFile(0);
    const std::string bass = P("Patches/Bass.pch");
    // CurrentFile is set three times by one click. OnClick writes the full path into the box, the
    // change step puts the bare name there, and OnChange writes the full path again. The full path
    // must be the last to arrive.
    QCOMPARE(window_->log,
             (Log{"FileListBox.OnClick", "SetCurrentFile(" + bass + ")", "SetCurrentFile(Bass.pch)",
                  "FileListBox.OnChange", "SetCurrentFile(" + bass + ")"}));
    QCOMPARE(window_->files->FileName(), bass);

    window_->log.clear();
    // Ctrl adds a second file, and the name reported is that of the file just clicked, not of the
    // first one selected.
    ClickFile(2, Qt::ControlModifier);
    const std::string pad = P("Patches/Pad.PCH");
    QCOMPARE(window_->log,
             (Log{"FileListBox.OnClick", "SetCurrentFile(" + pad + ")", "SetCurrentFile(Pad.PCH)",
                  "FileListBox.OnChange", "SetCurrentFile(" + pad + ")"}));
    QCOMPARE(window_->files->SelCount(), 2);
}

void BrowserControlsTest::selectingFile_samePlaceAgainRunsOnlyOnClick() {
    ClickFile(0);
    ClickFile(2, Qt::ControlModifier);
    window_->log.clear();
    // The focused item stays where it was, so the change step does not run.
    ClickFile(2, Qt::ControlModifier);
    // The second Ctrl+click takes the selection off row 2, so FileName is empty and OnClick writes
    // that into the box. Row 0 is still selected, but the focus is on row 2, and FileName goes by
    // the focused row.
    QCOMPARE(window_->log, (Log{"FileListBox.OnClick", "SetCurrentFile()"}));
    QCOMPARE(window_->files->ItemIndex(), 2);
    QCOMPARE(window_->files->SelCount(), 1);
    QCOMPARE(window_->files->FileName(), std::string());
}

// Each row starts from a fresh window and gives its steps as words separated by blanks, carried
// out in order by netEffect. What is checked is the state at the end, not the calls on the way.
void BrowserControlsTest::netEffect_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("patchRoot");   // relative to the fixture; "-" for unchanged
    QTest::addColumn<QString>("currentFile"); // relative to the fixture; empty for none
    QTest::addColumn<int>("selected");

    QTest::newRow("one file by a click") << "click1"
                                         << "-"
                                         << "Patches/lead.pch" << 1;
    QTest::newRow("one file by an arrow key") << "click0 down"
                                              << "-"
                                              << "Patches/lead.pch" << 1;
    QTest::newRow("one file by a typed letter") << "type-p"
                                                << "-"
                                                << "Patches/Pad.PCH" << 1;
    QTest::newRow("further files by Ctrl+click") << "click0 ctrl2"
                                                 << "-"
                                                 << "Patches/Pad.PCH" << 2;
    // From row 0 to row 2 with Shift takes the row between along, which makes three.
    QTest::newRow("further files by Shift+click") << "click0 shift2"
                                                  << "-"
                                                  << "Patches/Pad.PCH" << 3;
    QTest::newRow("further files by Shift+arrow") << "click0 shiftdown"
                                                  << "-"
                                                  << "Patches/lead.pch" << 2;
    // The focused file is no longer selected, so no file is current.
    QTest::newRow("selected file Ctrl+clicked") << "click0 ctrl0"
                                                << "-"
                                                << "" << 0;
    QTest::newRow("directory opened") << "click0 opensub"
                                      << "Patches/Sub"
                                      << "" << 0;
    QTest::newRow("drive chosen") << "click0 drive"
                                  << "Other"
                                  << "" << 0;
    QTest::newRow("other filter entry chosen") << "click0 filter"
                                               << "-"
                                               << "" << 0;
}

void BrowserControlsTest::netEffect() {
    QFETCH(QString, action);
    QFETCH(QString, patchRoot);
    QFETCH(QString, currentFile);
    QFETCH(int, selected);
    BrowserWindow* w = window_;
    for (const QString& step : action.split(' ')) {
        // The digit behind the word is the row: "click1" gives row 1. The word "shiftdown" has to
        // be kept out of the Shift+click branch, where its tail "down" would be read as row 0.
        if (step.startsWith("click"))
            ClickFile(step.mid(5).toInt());
        else if (step.startsWith("ctrl"))
            ClickFile(step.mid(4).toInt(), Qt::ControlModifier);
        else if (step.startsWith("shift") && step != "shiftdown")
            ClickFile(step.mid(5).toInt(), Qt::ShiftModifier);
        else if (step == "down")
            QTest::keyClick(w->files, Qt::Key_Down);
        else if (step == "shiftdown")
            QTest::keyClick(w->files, Qt::Key_Down, Qt::ShiftModifier);
        else if (step == "type-p")
            QTest::keyClick(w->files, Qt::Key_P);
        else if (step == "opensub")
            DoubleClick(w->dirs, DirRow(P("Patches/Sub")));
        else if (step == "drive")
            QTest::keyClick(w->drive, Qt::Key_Down);
        else if (step == "filter")
            QTest::keyClick(w->filter, Qt::Key_Down);
        else
            QFAIL("unknown step");
    }
    // An error in a handler would show up as a message box here, not as an exception in the test.
    QVERIFY(Messages().empty());
    // "-" means that SetPatchRoot has not run yet, and PatchRoot starts out empty.
    const std::string expectedRoot = patchRoot == "-" ? std::string() : P(patchRoot.toStdString());
    QCOMPARE(w->patchRoot, expectedRoot);
    const std::string expectedFile =
        currentFile.isEmpty() ? std::string() : P(currentFile.toStdString());
    QCOMPARE(w->currentFile, expectedFile);
    // The box and CurrentFile must agree, as the one is set through the other.
    QCOMPARE(w->edit->Text(), expectedFile);
    QCOMPARE(w->files->SelCount(), selected);
    // Whatever the steps were, the process and the two lists must end up in one and the same
    // directory.
    QCOMPARE(CurrentDirectory(), w->files->Directory());
    QCOMPARE(w->files->Directory(), w->dirs->Directory());
}

void BrowserControlsTest::doubleClickOnFile_selectsThenRaisesOnDblClick() {
    window_->log.clear();
    DoubleClick(window_->files, 1);
    const std::string lead = P("Patches/lead.pch");
    // The whole sequence of a click comes first and comes once, so CurrentFile is already the full
    // path when OnDblClick runs.
    QCOMPARE(window_->log, (Log{"FileListBox.OnClick", "SetCurrentFile(" + lead + ")",
                                "SetCurrentFile(lead.pch)", "FileListBox.OnChange",
                                "SetCurrentFile(" + lead + ")", "FileListBox.OnDblClick"}));
    QCOMPARE(window_->currentFile, lead);
}

void BrowserControlsTest::openingDirectory_listsThenRaisesChangeOnce() {
    ClickFile(0);
    window_->log.clear();
    DoubleClick(window_->dirs, DirRow(P("Patches/Sub")));
    const std::string sub = P("Patches/Sub");
    // The file list goes first: the box falls back to the mask, then gets the empty FileName.
    // After that the directory list raises its change. SetPatchRoot calls SetDirectory for the
    // directory already shown, which adds nothing to the log.
    QCOMPARE(window_->log, (Log{"SetCurrentFile(*.pch)", "FileListBox.OnChange", "SetCurrentFile()",
                                "DirectoryListBoxChange", "SetPatchRoot(" + sub + ")"}));
    QCOMPARE(window_->dirs->Directory(), sub);
    QCOMPARE(window_->files->Directory(), sub);
    QCOMPARE(window_->files->Count(), 1);
    QCOMPARE(window_->files->Item(0), std::string("one.pch"));
    QCOMPARE(window_->files->SelCount(), 0);
    QCOMPARE(CurrentDirectory(), sub);
    QCOMPARE(window_->dirs->ItemIndex(), window_->dirs->Count() - 1); // Sub has no subdirectories

    // Up again through the entry of the parent.
    DoubleClick(window_->dirs, DirRow(P("Patches")));
    QCOMPARE(window_->patchRoot, P("Patches"));
    QCOMPARE(window_->files->Count(), 3);
    QCOMPARE(CurrentDirectory(), P("Patches"));
}

void BrowserControlsTest::openingDirectory_byEnterOnHighlightedEntry() {
    DirectoryListBox* dirs = window_->dirs;
    const int sub = DirRow(P("Patches/Sub"));
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, Qt::NoModifier,
                      dirs->visualRect(dirs->model()->index(sub, 0)).center());
    // a click only highlights
    QCOMPARE(dirs->Directory(), P("Patches"));
    // The highlighted row and the directory shown are two things: ItemIndex has moved to Sub while
    // Directory is still Patches.
    QCOMPARE(dirs->ItemIndex(), sub);
    QVERIFY(window_->patchRoot.empty());
    // Enter opens the highlighted entry just as a double click does.
    QTest::keyClick(dirs, Qt::Key_Return);
    QCOMPARE(dirs->Directory(), P("Patches/Sub"));
    QCOMPARE(window_->patchRoot, P("Patches/Sub"));
}

void BrowserControlsTest::openingShownDirectory_changesNothing() {
    ClickFile(0);
    window_->log.clear();
    DoubleClick(window_->dirs, DirRow(P("Patches")));
    // An empty log means that the file list was not read again either, so the selection and the
    // current file survive.
    QVERIFY(window_->log.empty());
    QCOMPARE(window_->currentFile, P("Patches/Bass.pch"));
    QCOMPARE(window_->files->SelCount(), 1);
}

void BrowserControlsTest::choosingDrive_returnsToLastDirectoryShownOnIt() {
    BrowserWindow* w = window_;
    QCOMPARE(w->drive->count(), 2);
    // The text of an entry is the drive's root, two blanks and the label in brackets.
    QCOMPARE(w->drive->itemText(1), QString::fromStdString(P("Other") + "  [STICK]"));
    // The first time: the drive's root.
    w->log.clear();
    QTest::keyClick(w->drive, Qt::Key_Down);
    QCOMPARE(w->drive->Drive(), P("Other"));
    QCOMPARE(w->dirs->Directory(), P("Other"));
    // No SetCurrentFile(*.pch) stands first here, unlike after a file was selected: the box still
    // shows the mask from start-up, and writing the same text is no change.
    QCOMPARE(w->log, (Log{"FileListBox.OnChange", "SetCurrentFile()", "DirectoryListBoxChange",
                          "SetPatchRoot(" + P("Other") + ")"}));
    // Moves away from the root of the stick, so that a later return can tell its last directory
    // from its root.
    DoubleClick(w->dirs, DirRow(P("Other/Deep")));
    QCOMPARE(w->dirs->Directory(), P("Other/Deep"));
    // Back on "/": where the list was before it left that drive.
    QTest::keyClick(w->drive, Qt::Key_Up);
    QCOMPARE(w->drive->Drive(), std::string("/"));
    QCOMPARE(w->dirs->Directory(), P("Patches"));
    // PatchRoot follows through OnChange, so changing drives counts as a change of directory for
    // the main window too.
    QCOMPARE(w->patchRoot, P("Patches"));
    QCOMPARE(CurrentDirectory(), P("Patches"));
    // And to the stick again: its last directory.
    QTest::keyClick(w->drive, Qt::Key_Down);
    QCOMPARE(w->dirs->Directory(), P("Other/Deep"));
    QCOMPARE(w->files->Item(0), std::string("y.pch"));
    QCOMPARE(CurrentDirectory(), P("Other/Deep"));
}

void BrowserControlsTest::directoryListMovingToOtherDrive_driveSelectorFollows() {
    BrowserWindow* w = window_;
    // Qt sends activated for a choice by the user and not for one made in code. A count of 0 shows
    // that the selector just followed and did not start a move of its own.
    QSignalSpy activated(w->drive, &QComboBox::activated);
    w->log.clear();
    w->SetPatchRoot(P("Other/Deep"));
    // The path lies below both "/" and the stick's root; the drive whose root is nearer to it is
    // the one shown.
    QCOMPARE(w->drive->Drive(), P("Other"));
    QCOMPARE(w->drive->currentIndex(), 1);
    QCOMPARE(activated.count(), 0);
    // SetPatchRoot appears twice, first from the test and then from the list's OnChange; the
    // second call finds the same text and ends there.
    QCOMPARE(w->log, (Log{"SetPatchRoot(" + P("Other/Deep") + ")", "FileListBox.OnChange",
                          "SetCurrentFile()", "DirectoryListBoxChange",
                          "SetPatchRoot(" + P("Other/Deep") + ")"}));
}

void BrowserControlsTest::mediaPutInWhileRunning_appearWhenTheSelectorOpens() {
    DriveComboBox* drive = window_->drive;
    // The window has read its drives already, so this change stays unseen until the selector
    // opens.
    drives_.second = P("Patches/Sub");
    drive->showPopup();
    drive->hidePopup();
    QCOMPARE(drive->count(), 3);
    // A drive without a label shows its root alone, with no brackets.
    QCOMPARE(drive->itemText(2), QString::fromStdString(P("Patches/Sub")));
    // The list has grown, but the drive shown is still "/".
    QCOMPARE(drive->currentIndex(), 0);
    // Its first choice goes to its root.
    drive->ChooseDrive(P("Patches/Sub"));
    QCOMPARE(window_->dirs->Directory(), P("Patches/Sub"));
    QCOMPARE(drive->currentIndex(), 2);
}

void BrowserControlsTest::choosingFilter_relistsUnderItsMaskOnly() {
    BrowserWindow* w = window_;
    ClickFile(0);
    w->log.clear();
    QTest::keyClick(w->filter, Qt::Key_Down);
    // The box takes the new mask first, then the empty name of a list without a selection. The
    // directory list has no part in it, so PatchRoot stays empty.
    QCOMPARE(w->log, (Log{"SetCurrentFile(*.*)", "FileListBox.OnChange", "SetCurrentFile()"}));
    QCOMPARE(w->files->Mask(), std::string("*.*"));
    // The three patches plus notes.txt and set.pchlist. The latter is missing under *.pch because
    // a mask has to match the name to its end.
    QCOMPARE(w->files->Count(), 5);
    QCOMPARE(w->files->Item(2), std::string("notes.txt"));
    QCOMPARE(w->files->Item(4), std::string("set.pchlist"));
    QVERIFY(w->patchRoot.empty());
    // The entry already chosen changes nothing.
    w->log.clear();
    // Row 1 is the entry chosen above, so the list must not be read again and a selection would be
    // kept.
    w->filter->ChooseEntry(1);
    QVERIFY(w->log.empty());
    QTest::keyClick(w->filter, Qt::Key_Up);
    QCOMPARE(w->files->Mask(), std::string("*.pch"));
    QCOMPARE(w->files->Count(), 3);
    QCOMPARE(w->edit->Text(), std::string());
}

void BrowserControlsTest::settingPatchRoot_takesTheSystemsFormOfThePath() {
    BrowserWindow* w = window_;
    w->log.clear();
    const std::string sub = P("Patches/Sub");
    w->SetPatchRoot(sub + "/");
    // PatchRoot first takes the text with the slash. The list then reports the directory without
    // it, which is a different text, so the nested call stores that form and calls SetDirectory
    // once more, this time without effect.
    QCOMPARE(w->log, (Log{"SetPatchRoot(" + sub + "/)", "FileListBox.OnChange", "SetCurrentFile()",
                          "DirectoryListBoxChange", "SetPatchRoot(" + sub + ")"}));
    QCOMPARE(w->patchRoot, sub);
    QCOMPARE(w->dirs->Directory(), sub);
    QCOMPARE(CurrentDirectory(), sub);
    // A path through ".." comes back as the system tells it.
    w->SetPatchRoot(sub + "/../../Other");
    QCOMPARE(w->patchRoot, P("Other"));
}

void BrowserControlsTest::settingPatchRoot_toShownDirectoryKeepsItsText() {
    window_->log.clear();
    window_->SetPatchRoot(P("Patches"));
    // PatchRoot was empty, so its text changes, but the directory list already shows this place
    // and raises nothing. The file-name box therefore still holds the mask.
    QCOMPARE(window_->log, (Log{"SetPatchRoot(" + P("Patches") + ")"}));
    QCOMPARE(window_->patchRoot, P("Patches"));
    QCOMPARE(window_->currentFile, std::string("*.pch"));
}

void BrowserControlsTest::vanishedDirectory_reportsFileNotFoundAndChangesNothing() {
    ClickFile(0);
    // Looked up while the directory still exists; the list goes on showing the entry after it has
    // been removed.
    const int sub = DirRow(P("Patches/Sub"));
    fs::remove_all(P("Patches/Sub"));
    window_->log.clear();
    DoubleClick(window_->dirs, sub);
    // The full stop is added for the box; the error's own text has none, as
    // settingPatchRoot_failurePassesToCallerWithNewText checks.
    QCOMPARE(Messages(), (Log{"File not found."}));
    QVERIFY(window_->log.empty());
    // PatchRoot is still empty, because OnChange is not raised for a move that failed.
    ExpectNothingChanged("", P("Patches/Bass.pch"));
}

void BrowserControlsTest::directoryWithoutPermission_reportsAccessDeniedAndChangesNothing() {
    ClickFile(0);
    faults_.failEnter.insert(P("Patches/Sub"));
    window_->log.clear();
    DoubleClick(window_->dirs, DirRow(P("Patches/Sub")));
    QCOMPARE(Messages(), (Log{"File access denied."}));
    QVERIFY(window_->log.empty());
    ExpectNothingChanged("", P("Patches/Bass.pch"));
}

void BrowserControlsTest::unreadableDirectory_putsCurrentDirectoryBack() {
    // Entered, but its names cannot be read: first by the directory list itself,
    // then (the directory list's reading done) by the file list.
    faults_.failRead.insert(P("Patches/Sub"));
    // With 0 the first read fails, that of the directory list. With 1 that read succeeds and the
    // file list's fails, so the directory list has to give up names it has already read. Either
    // way the process has entered Sub and must return.
    for (const int readsBefore : {0, 1}) {
        // Set anew in each round, since failing reads take the counter below zero.
        faults_.readsBeforeFailure = readsBefore;
        window_->log.clear();
        DoubleClick(window_->dirs, DirRow(P("Patches/Sub")));
        QCOMPARE(Messages(), (Log{"File access denied."}));
        QVERIFY(window_->log.empty());
        ExpectNothingChanged("", "*.pch");
        // The fake keeps every box shown, so without this the second round would find two
        // messages.
        boxes_->shown.clear();
    }
}

void BrowserControlsTest::settingPatchRoot_failurePassesToCallerWithNewText() {
    const std::string gone = P("Gone");
    window_->log.clear();
    try {
        // Called from code and not from a user's event, so the error reaches the caller and no
        // message box is involved.
        window_->SetPatchRoot(gone);
        QFAIL("no error");
    } catch (const IoError& error) {
        QCOMPARE(std::string(error.what()), std::string("File not found"));
    }
    QCOMPARE(window_->log, (Log{"SetPatchRoot(" + gone + ")"}));
    // PatchRoot keeps the path that failed, as it is assigned before the list is asked to move.
    ExpectNothingChanged(gone, "*.pch");
}

void BrowserControlsTest::choosingDrive_failureKeepsDriveShown() {
    BrowserWindow* w = window_;
    QTest::keyClick(w->drive, Qt::Key_Down);
    DoubleClick(w->dirs, DirRow(P("Other/Deep")));
    // Leaving the stick makes Deep its remembered directory, and returning to "/" sets PatchRoot
    // to Patches through OnChange, which is why the check at the end expects it.
    QTest::keyClick(w->drive, Qt::Key_Up);
    ClickFile(0);
    // The stick's last directory has gone meanwhile.
    fs::remove_all(P("Other/Deep"));
    w->log.clear();
    QTest::keyClick(w->drive, Qt::Key_Down);
    QCOMPARE(Messages(), (Log{"File not found."}));
    QVERIFY(w->log.empty());
    // The key had already moved the selector to the stick, so it has to be set back to the drive
    // whose directory is still shown.
    QCOMPARE(w->drive->currentIndex(), 0);
    ExpectNothingChanged(P("Patches"), P("Patches/Bass.pch"));
}

void BrowserControlsTest::choosingFilter_failureKeepsItemsAndMask() {
    BrowserWindow* w = window_;
    faults_.failRead.insert(P("Patches"));
    // The folder does exist; the error number alone decides that the message is "File not found".
    faults_.readError = ENOENT;
    w->log.clear();
    QTest::keyClick(w->filter, Qt::Key_Down);
    QCOMPARE(Messages(), (Log{"File not found."}));
    QVERIFY(w->log.empty());
    // The rows are still those found under *.pch, while the mask is already the new one. The two
    // differ until the next successful listing.
    QCOMPARE(w->files->Count(), 3);
    QCOMPARE(w->files->Mask(), std::string("*.*"));
    // The new mask holds for the next listing.
    faults_.failRead.clear();
    w->files->Relist();
    QCOMPARE(w->files->Count(), 5);
}

void BrowserControlsTest::handlerError_passesToCallerAfterTheListHasMoved() {
    BrowserWindow* w = window_;
    // Replaces the window's handler, so PatchRoot is not involved and the error comes straight out
    // of OnChange.
    w->dirs->OnChange = [] { throw Error("Handler failed"); };
    try {
        w->dirs->SetDirectory(P("Patches/Sub"));
        QFAIL("no error");
    } catch (const Error& error) {
        QCOMPARE(std::string(error.what()), std::string("Handler failed"));
    }
    // OnChange runs last, when both lists and the process have moved. An error there is passed on
    // and the move is not taken back.
    QCOMPARE(w->dirs->Directory(), P("Patches/Sub"));
    QCOMPARE(w->files->Directory(), P("Patches/Sub"));
    QCOMPARE(CurrentDirectory(), P("Patches/Sub"));
}

void BrowserControlsTest::handlerError_fromUserClickStopsTheSequence() {
    BrowserWindow* w = window_;
    // This is the full path, so the first write to the box, made by OnClick, already fails.
    w->failOnCurrentFile = P("Patches/Bass.pch");
    w->log.clear();
    ClickFile(0);
    QCOMPARE(Messages(), (Log{"Cannot show " + P("Patches/Bass.pch") + "."}));
    // Compared with an ordinary click, the bare name, OnChange and the second full path are
    // missing.
    QCOMPARE(w->log, (Log{"FileListBox.OnClick", "SetCurrentFile(" + P("Patches/Bass.pch") + ")"}));
    // The change step did not run; the next change of the selection catches up.
    w->failOnCurrentFile.clear();
    w->log.clear();
    // Moves from row 0 to row 1, a new focused item, so the change step runs again and ends with a
    // full path.
    QTest::keyClick(w->files, Qt::Key_Down);
    QCOMPARE(w->currentFile, P("Patches/lead.pch"));
    QCOMPARE(w->log.back(), "SetCurrentFile(" + P("Patches/lead.pch") + ")");
}

void BrowserControlsTest::fileNameAtRoot_hasSingleSlash() {
    // Lets "/" list the three known patches, as the contents of a real root directory could not be
    // predicted.
    faults_.rootContent = P("Patches");
    window_->SetPatchRoot("/");
    QCOMPARE(window_->dirs->Directory(), std::string("/"));
    QCOMPARE(window_->dirs->Count() >= 1, true);
    QCOMPARE(window_->files->Count(), 3);
    ClickFile(0);
    // The directory already ends in a slash here, so putting another one before the name would
    // give "//Bass.pch".
    QCOMPARE(window_->files->FileName(), std::string("/Bass.pch"));
    QCOMPARE(window_->currentFile, std::string("/Bass.pch"));
}

void BrowserControlsTest::caseSensitiveVolume_otherCaseIsAnotherDirectory() {
    // Needs a temporary folder on a volume that tells case apart; elsewhere this name would mean
    // the existing Patches.
    fs::create_directory(P("patches"));
    fs::copy_file(P("Other/x.pch"), P("patches/lower.pch"));
    window_->SetPatchRoot(P("patches"));
    QCOMPARE(window_->dirs->Directory(), P("patches"));
    QCOMPARE(window_->files->Directory(), P("patches"));
    // One file, lower.pch, proves that the new folder was read: Patches would have shown three.
    QCOMPARE(window_->files->Count(), 1);
    QCOMPARE(window_->files->Item(0), std::string("lower.pch"));
    QCOMPARE(CurrentDirectory(), P("patches"));
}

void BrowserControlsTest::caseInsensitiveVolume_otherCaseIsTheShownDirectory() {
    // Stays in force until the end of this function, so every comparison of paths below ignores
    // case.
    const test::FakeVolumeCase caseInsensitive(true);
    window_->log.clear();
    window_->SetPatchRoot(P("PATCHES"));
    // One entry and no OnChange: the list takes PATCHES for the directory it shows already.
    QCOMPARE(window_->log, (Log{"SetPatchRoot(" + P("PATCHES") + ")"}));
    // PatchRoot keeps the caller's spelling, while the list keeps the one it was showing.
    QCOMPARE(window_->patchRoot, P("PATCHES"));
    QCOMPARE(window_->dirs->Directory(), P("Patches"));
    // The file list makes the same comparison on its own when it is asked directly, without the
    // directory list in front of it.
    window_->files->SetDirectory(P("PATCHES"));
    QCOMPARE(window_->files->Directory(), P("Patches"));
    QVERIFY(window_->log.size() == 1);
}

// Whichever list the keys go to, Tab or a click taking them there, is framed
// in the highlight colour; the other is not.
void BrowserControlsTest::focusedList_showsAFocusFrame() {
    // A widget has the keyboard focus only while its window is the active one, so the checks below
    // have to wait for that.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    const QColor highlight = window_->palette().color(QPalette::Active, QPalette::Highlight);
    // Samples three points of a picture of the list: the left and right edges at half height, and
    // the second pixel row at the middle of the top. A highlighted row inside the list does not
    // reach those points unless it touches the edge.
    auto framed = [&](QWidget* list) {
        const QImage shown = list->grab().toImage();
        const int middle = shown.height() / 2;
        return shown.pixelColor(0, middle) == highlight &&
               shown.pixelColor(shown.width() - 1, middle) == highlight &&
               shown.pixelColor(shown.width() / 2, 1) == highlight;
    };
    window_->drive->setFocus();
    QVERIFY(!framed(window_->dirs));
    // Qt moves on in the order in which the controls were made, and the directory list was made
    // right after the drive selector.
    QTest::keyClick(window_->drive, Qt::Key_Tab);
    QTRY_VERIFY(window_->dirs->hasFocus());
    QVERIFY(framed(window_->dirs));
    QVERIFY(!framed(window_->files));
    ClickFile(0);
    QTRY_VERIFY(window_->files->hasFocus());
    QVERIFY(framed(window_->files));
    QVERIFY(!framed(window_->dirs));
}

// Each list gets a name too long for the narrow column and one that fits; the short ones must show
// no tooltip at all.
void BrowserControlsTest::elidedRow_showsTheWholeNameAsItsTooltip_data() {
    QTest::addColumn<bool>("directories");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    QTest::newRow("long file name") << false << "A long name for a patch of strings.pch" << true;
    QTest::newRow("short file name") << false << "Bass.pch" << false;
    QTest::newRow("long directory name") << true << "Patches of a long summer evening" << true;
    QTest::newRow("short directory name") << true << "Sub" << false;
}

void BrowserControlsTest::elidedRow_showsTheWholeNameAsItsTooltip() {
    QFETCH(bool, directories);
    QFETCH(QString, name);
    QFETCH(bool, shown);
    if (directories)
        fs::create_directory(P("Patches/" + name.toStdString()));
    else
        std::ofstream(P("Patches/" + name.toStdString())) << "";
    // Narrow columns, and the lists read the folder again.
    window_->dirs->SetBounds(0, 28, 110, 300);
    window_->files->SetBounds(250, 28, 110, 300);
    // The new entry was made after the lists were read, and setting the directory already shown
    // does nothing, so they go to another directory and back.
    window_->dirs->SetDirectory(P("Other"));
    window_->dirs->SetDirectory(P("Patches"));
    // The casts give both branches one type, as the two list classes are unrelated pointers to the
    // conditional operator.
    QAbstractItemView* list = directories ? static_cast<QAbstractItemView*>(window_->dirs)
                                          : static_cast<QAbstractItemView*>(window_->files);
    // Stays invalid if the name is not listed, which the check after the loop reports before the
    // row is used.
    QModelIndex row;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        if (list->model()->index(i, 0).data().toString() == name)
            row = list->model()->index(i, 0);
    }
    QVERIFY(row.isValid());
    // There is one tooltip for the whole application, and one left from the row before would be
    // mistaken for this row's.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    const QPoint where = list->visualRect(row).center();
    // The event Qt sends when the mouse rests on a place, made by hand so that the test need not
    // wait. It carries the place both in the viewport and on the screen.
    QHelpEvent hover(QEvent::ToolTip, where, list->viewport()->mapToGlobal(where));
    QApplication::sendEvent(list->viewport(), &hover);
    QCOMPARE(QToolTip::isVisible(), shown);
    // The text is looked at just when a tooltip is expected, since a hidden one has nothing to
    // compare.
    if (shown)
        QCOMPARE(QToolTip::text(), name);
}

// Supplies main with a Qt application. The include behind it is needed because a class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(BrowserControlsTest)
#include "BrowserControlsTest.moc"
