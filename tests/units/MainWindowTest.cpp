// The main window's start, its settings, its state operations and its layout,
// driven through real (offscreen) windows and events.

#include "common/FakeDialogs.h"
#include "common/FakeFileSystem.h"
#include "common/LayoutRules.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "support/Error.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/DriveComboBox.h"
#include "widgets/EditBox.h"
#include "widgets/FilterComboBox.h"
#include "widgets/Label.h"
#include "widgets/Panel.h"
#include "widgets/PatchDetailsView.h"
#include "widgets/PatchMap.h"
#include "widgets/SpeedButton.h"
#include "widgets/Splitter.h"

#include <cerrno>
#include <sys/stat.h>

using namespace kestrum;
using namespace kestrum::test;
using kestrum::test::FakeFileSystem;
using kestrum::test::FileSystemCall;

namespace {

// The title of a window whose settings hold no Title key. A Title key that is present but empty
// gives another title, which settings_emptyTitleBecomesQuillmark checks, so the two cases must
// stay apart.
const std::string kTitle = "Kestrum - patch convertor";

// Every write to any file fails as on a read-only file.
class ReadOnlyFiles : public FakeFileSystem {
public:
    // The rule gives the error number for a call, and 0 lets the call through. Reads get 0, so a
    // test can still look at files while this object is in force.
    ReadOnlyFiles() {
        fail = [](const FileSystemCall& call, std::size_t) {
            return call.kind == FileSystemCall::Kind::Write ||
                           call.kind == FileSystemCall::Kind::Rename
                       ? EACCES
                       : 0;
        };
    }
};

// Files cannot be put into one folder, as in a folder on a read-only mount,
// which even root cannot write.
class ReadOnlyFolder : public FakeFileSystem {
public:
    // The rule looks at where a rename puts its file. Settings are written by one rename onto
    // their final name, so refusing that step keeps a file out of the folder, while writes
    // elsewhere go on working.
    explicit ReadOnlyFolder(const std::string& folder) {
        // The prefix is a copy inside the lambda, because the rule is used after the constructor's
        // argument may be gone. Its closing slash keeps the match to the folder itself: "/x/bin/"
        // matches "/x/bin/a.ini" but not "/x/binary/a.ini".
        fail = [prefix = folder + "/"](const FileSystemCall& call, std::size_t) {
            return call.kind == FileSystemCall::Kind::Rename && call.to.starts_with(prefix) ? EROFS
                                                                                            : 0;
        };
    }
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// it is named after. A typical test prepares files through ws, opens the window, and checks it.
// Settings are read by Open and written by Close, so a test of the saved file must close the
// window first. Messages to the user are collected in errors->shown.
class MainWindowTest : public WindowTestBase {
    Q_OBJECT

public:
    // The tests of bounds and first sizes set the screen's measures through screen, so the results
    // do not depend on the machine's own display.
    MainWindowTest() : WindowTestBase({.screen = true}) {}

private slots:
    void startWithoutSettings_listsStartDirectoryAndShowsMask();
    void startWithoutSettings_createsSettingsFileOnlyAtTheEnd();
    void startWithSavedDirectory_entersItAndClearsCurrentFile();
    void settings_roundTripKeepsEveryKeyInOrder();
    void settings_emptyTitleBecomesQuillmark();
    void settings_hexadecimalWidthAndPanelsKeptInTheWindow();
    void clampToScreen_data();
    void clampToScreen();
    void savedBounds_areClampedAgainstTheScreen();
    void savedBounds_unusableOnesStillGiveAWindowWithEveryButton_data();
    void savedBounds_unusableOnesStillGiveAWindowWithEveryButton();
    void missingPlace_isLeftToTheWindowSystem();
    void firstStartSize_data();
    void firstStartSize();
    void missingSize_isTheFirstStartSize_aShareOfTheScreen();
    void vanishedDirectory_isReportedAndTheOtherSettingsStillApply();
    void readOnlySettingsFile_isReportedAtTheEndAndKeptWhole();
    void settingsBesideCannotBeWritten_keptInTheUsersFileWithoutAMessage();
    void settingsBesideAndTheUsersFile_data();
    void settingsBesideAndTheUsersFile();
    void settings_areWrittenInOneDurableReplacement();
    void settingsFileThatIsNoRegularFile_readsAsAbsentAndIsNotWrittenOver();
    void versionOfAFifo_isNotShown();

    void setPatchRoot_sameTextChangesNothing();
    void setPatchRoot_takesTheSystemsFormOfThePath();
    void setPatchRoot_missingDirectoryKeepsTheBrowserWhereItWas();
    void setCurrentFile_emptyTextLeavesTheTitleAlone();
    void setCurrentFile_sameNameShowsTheVersionAgain();
    void selectingFiles_followsTheFileListSequence();

    void layout_atStartFollowsTheRules();
    void layout_resizeChangesOnlyTheRightColumn();
    void layout_narrowestWindowKeepsEveryButtonReachable();
    void layout_splitterCollapseNarrowsTheHeaderControl();
    void controls_captionsHintsAndTabOrder();
    void accelerators_data();
    void accelerators();
};

// ---------------------------------------------------------------- start-up

void MainWindowTest::startWithoutSettings_listsStartDirectoryAndShowsMask() {
    // The file goes into the folder the program starts in, which is listed although PatchRoot is
    // empty.
    ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    QCOMPARE(form.Caption(), kTitle); // no file chosen: the title alone
    QCOMPARE(form.BaseTitle(), kTitle);
    QCOMPARE(form.EditFileName->Text(), std::string());
    QCOMPARE(form.CurrentFile(), std::string());
    QCOMPARE(form.PatchRoot(), std::string());
    QCOMPARE(form.DirectoryListBox->Directory(), ws->Start());
    QCOMPARE(form.FileListBox->Count(), 1);
    QCOMPARE(form.EditVersion->Text(), std::string());
    QVERIFY(errors->shown.empty());
}

void MainWindowTest::startWithoutSettings_createsSettingsFileOnlyAtTheEnd() {
    ws->Open();
    // Opening alone must leave no file behind, so this check has to come before Close.
    QVERIFY(!FileExists(ws->Ini()));
    ws->Close();
    const std::string ini = ReadFile(ws->Ini());
    // The comparison stops at "Left=", because the numbers from there on depend on where the
    // window stands and how large it is.
    QVERIFY(ini.starts_with("[Settings]\r\nPatchRoot=\r\nTitle=" + kTitle +
                            "\r\nModularExe=\r\nLeft="));
}

void MainWindowTest::startWithSavedDirectory_entersItAndClearsCurrentFile() {
    const std::string patches = ws->MakeDir("patches");
    ws->Put("patches/Lead.pch", OldPatch());
    // The slash at the end is there on purpose: the window is expected to report the folder
    // without it.
    ws->WriteIni("PatchRoot=" + patches + "/\r\nTitle=My patches\r\n");
    TFormMain& form = ws->Open();
    QCOMPARE(form.PatchRoot(), patches); // the system's form, without the slash
    QCOMPARE(form.DirectoryListBox->Directory(), patches);
    // Entering a folder also moves the working directory of the process, so relative paths resolve
    // there afterwards.
    QCOMPARE(QDir::currentPath().toStdString(), patches);
    QCOMPARE(form.EditFileName->Text(), std::string());
    QCOMPARE(form.CurrentFile(), std::string());
    QCOMPARE(form.Caption(), std::string("My patches"));
    QCOMPARE(form.FileListBox->Count(), 1);
}

void MainWindowTest::settings_roundTripKeepsEveryKeyInOrder() {
    const std::string patches = ws->MakeDir("patches");
    // The numbers are chosen so that nothing is corrected on loading: the place is on the screen,
    // and columns of 120 and 210 leave room for the command column in a width of 700. A corrected
    // value would be written back changed and break the comparison at the end.
    const std::string saved =
        "[Settings]\r\nPatchRoot=" + patches +
        "\r\nTitle=Studio\r\nModularExe=/opt/nm/Editor 3.03.exe\r\nLeft=100\r\nTop=50\r\n"
        "Width=700\r\nHeight=500\r\nLeftPanel=120\r\nMidPanel=210\r\nDetailsHeight=150\r\n"
        "MapZoom=250\r\nUndoRuns=4\r\nUndoMegabytes=64\r\n";
    // WriteFile is used because this text brings its own section line, while the tests that call
    // WriteIni pass the keys alone.
    WriteFile(ws->Ini(), saved);
    TFormMain& form = ws->Open();
    QCOMPARE(form.ModularExe(), std::string("/opt/nm/Editor 3.03.exe"));
    QCOMPARE(form.Left(), 100);
    QCOMPARE(form.Top(), 50);
    QCOMPARE(form.Width(), 700);
    QCOMPARE(form.Height(), 500);
    QCOMPARE(form.PanelLeft->Width(), 120);
    QCOMPARE(form.PanelMid->Width(), 210);
    // TextHeight gives an optional, so a height that was not taken over at all fails here as well
    // as a wrong one.
    QCOMPARE(form.DetailsView->TextHeight(), std::optional(150));
    // The zoom is saved in hundredths, so 250 in the file is a factor of 2.5.
    QCOMPARE(form.DetailsView->Map()->Zoom(), 2.5);
    ws->Close();
    // The whole text is compared, which covers the order of the keys and the line ends. It is also
    // the one check on UndoRuns and UndoMegabytes, which are not read from the window above.
    QCOMPARE(ReadFile(ws->Ini()), saved);
}

void MainWindowTest::settings_emptyTitleBecomesQuillmark() {
    ws->WriteIni("Title=\r\n");
    TFormMain& form = ws->Open();
    QCOMPARE(form.Caption(), std::string("Quillmark"));
    ws->Close();
    // The replacement title is saved too, so the next start no longer finds an empty one.
    QVERIFY(ReadFile(ws->Ini()).find("\r\nTitle=Quillmark\r\n") != std::string::npos);
}

void MainWindowTest::settings_hexadecimalWidthAndPanelsKeptInTheWindow() {
    ws->WriteIni(
        "Left=10\r\nTop=10\r\nWidth=0x240\r\nHeight=400\r\nLeftPanel=-20\r\nMidPanel=5000\r\n");
    TFormMain& form = ws->Open();
    // Hexadecimal numbers are accepted: 0x240 is 2 * 256 + 4 * 16 = 576.
    QCOMPARE(form.Width(), 576);
    QCOMPARE(form.PanelLeft->Width(), 0); // a panel cannot be narrower than nothing
    // A panel wider than the window leaves the command column its minimum.
    QCOMPARE(form.PanelRight->Width(), form.PanelRight->minimumWidth());
    // The middle column gets what is left of the bottom panel after both splitters and the command
    // column. The left column is missing from the sum because it was just found to be 0.
    QCOMPARE(form.PanelMid->Width(), form.PanelBottom->Width() - form.Splitter1->width() -
                                         form.Splitter2->width() - form.PanelRight->Width());
}

void MainWindowTest::clampToScreen_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("wantLeft");
    QTest::addColumn<int>("wantTop");
    QTest::addColumn<int>("wantWidth");
    QTest::addColumn<int>("wantHeight");
    // On a 1920 x 1080 screen.
    QTest::newRow("inside") << 10 << 20 << 800 << 600 << 10 << 20 << 800 << 600;
    // A left edge past 1870, which is 50 pixels short of the screen's right side, sends the window
    // to 0 and not to the nearest allowed place. 1870 itself is kept.
    QTest::newRow("left too far right") << 1900 << 20 << 800 << 600 << 0 << 20 << 800 << 600;
    QTest::newRow("left at the limit") << 1870 << 20 << 800 << 600 << 1870 << 20 << 800 << 600;
    // The limit downwards is 20 pixels from the bottom: 1080 - 20 = 1060 is kept, and 1061 becomes
    // 0.
    QTest::newRow("top too far down") << 10 << 1061 << 800 << 600 << 10 << 0 << 800 << 600;
    QTest::newRow("top at the limit") << 10 << 1060 << 800 << 600 << 10 << 1060 << 800 << 600;
    // A place left of or above the screen becomes 0, and a size beyond the screen is cut to it:
    // 1928 by 1088 gives 1920 by 1080.
    QTest::newRow("closed maximized") << -4 << -4 << 1928 << 1088 << 0 << 0 << 1920 << 1080;
    // A negative size is replaced by the whole screen, but a size of 0 passes unchanged. Raising a
    // height of 0 is left to the window's minimum size, as the test of unusable bounds shows.
    QTest::newRow("negative size") << 0 << 0 << -1 << -1 << 0 << 0 << 1920 << 1080;
    QTest::newRow("zero height stays") << 0 << 0 << 800 << 0 << 0 << 0 << 800 << 0;
    QTest::newRow("screen size stays") << 0 << 0 << 1920 << 1080 << 0 << 0 << 1920 << 1080;
}

void MainWindowTest::clampToScreen() {
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, wantLeft);
    QFETCH(int, wantTop);
    QFETCH(int, wantWidth);
    QFETCH(int, wantHeight);
    // The function works on plain numbers and needs no window, so the screen of 1920 by 1080 is
    // simply passed in. The bounds are in the order left, top, width, height.
    const WindowBounds got = ClampToScreen({left, top, width, height}, 1920, 1080);
    QCOMPARE(got, (WindowBounds{wantLeft, wantTop, wantWidth, wantHeight}));
}

void MainWindowTest::savedBounds_areClampedAgainstTheScreen() {
    // The screen must have its size before Open, which is when the saved bounds are applied. On
    // 1024 pixels the limit for the left edge is 1024 - 50 = 974, so 1000 becomes 0, and the width
    // of 1100 is cut to 1024.
    screen->SetSize(1024, 768);
    ws->WriteIni("Left=1000\r\nTop=-4\r\nWidth=1100\r\nHeight=600\r\n");
    TFormMain& form = ws->Open();
    QCOMPARE(form.Left(), 0);
    QCOMPARE(form.Top(), 0);
    QCOMPARE(form.Width(), 1024);
    QCOMPARE(form.Height(), 600);
    // Filling the width of the screen must not turn into the maximized state.
    QVERIFY(!form.isMaximized());
}

void MainWindowTest::savedBounds_unusableOnesStillGiveAWindowWithEveryButton_data() {
    QTest::addColumn<QString>("keys");
    // Heights of 0, 1 and 20 all pass the clamp to the screen, so these rows depend on the
    // window's minimum size.
    QTest::newRow("Height 0") << "Width=700\r\nHeight=0\r\n";
    QTest::newRow("Height 1") << "Width=700\r\nHeight=1\r\n";
    QTest::newRow("Height 20") << "Width=700\r\nHeight=20\r\n";
    QTest::newRow("Width 0") << "Width=0\r\nHeight=500\r\n";
    QTest::newRow("huge MidPanel") << "Width=700\r\nHeight=500\r\nMidPanel=99999999\r\n";
    QTest::newRow("huge LeftPanel") << "Width=700\r\nHeight=500\r\nLeftPanel=99999999\r\n";
    // 0x7fffffff is the largest signed 32-bit number, so adding even one more width to it before
    // limiting it would overflow. No window size is given here, so the first start's size applies
    // as well.
    QTest::newRow("both huge") << "LeftPanel=0x7fffffff\r\nMidPanel=0x7fffffff\r\n";
}

// Saved bounds the window cannot be used with (a size of nothing, a column
// wider than the window) give a shown window at least its minimum size, with
// every command button and both splitters on it; what is saved back is usable.
void MainWindowTest::savedBounds_unusableOnesStillGiveAWindowWithEveryButton() {
    QFETCH(QString, keys);
    ws->WriteIni(keys.toStdString());
    TFormMain& form = ws->Open();
    QVERIFY(form.isVisible());
    QVERIFY(form.ClientWidth() >= form.minimumWidth());
    QVERIFY(form.ClientHeight() >= form.minimumHeight());
    // The element type is written out because buttons and splitters are different classes, and a
    // bare list of mixed pointers would have no common type to deduce.
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             form.SpeedButton2, form.SpeedButtonOptions, form.SpeedButtonAbout,
             form.SpeedButtonExit, form.SpeedButtonConvertPatch210, form.SpeedButtonConvertpatch301,
             form.SpeedButtonConvertAll210, form.SpeedButtonCreateList, form.Splitter1,
             form.Splitter2}) {
        // The controls sit inside panels, and their own positions count from there. Mapping the
        // corner to the window makes the rectangles comparable.
        const QRect place(control->mapTo(&form, QPoint(0, 0)), control->size());
        QVERIFY2(form.rect().contains(place), qPrintable(control->toolTip()));
    }
    // These are the corrected values the window really has. The file must hold them after Close,
    // and not the ones it was opened with, or the same unusable bounds would return at the next
    // start.
    const int height = form.Height();
    const int midPanel = form.PanelMid->Width();
    ws->Close();
    const std::string ini = ReadFile(ws->Ini());
    // The line ends on both sides make this match a whole line: without the first,
    // "DetailsHeight=" would match too, and without the last, 70 would be found in 700.
    QVERIFY2(ini.find("\r\nHeight=" + std::to_string(height) + "\r\n") != std::string::npos,
             ini.c_str());
    QVERIFY2(ini.find("\r\nMidPanel=" + std::to_string(midPanel) + "\r\n") != std::string::npos,
             ini.c_str());
}

// Without a saved place the window goes where the window system puts a new
// window: the program asks for no place.
void MainWindowTest::missingPlace_isLeftToTheWindowSystem() {
    ws->WriteIni("Width=700\r\nHeight=500\r\n");
    TFormMain& form = ws->Open();
    // Qt sets WA_Moved once a widget has been given a position, so the attribute tells a place the
    // program asked for from one the window system chose.
    QVERIFY(!form.testAttribute(Qt::WA_Moved));
    QCOMPARE(form.Width(), 700);
    ws->Close();
    ws->WriteIni("Left=30\r\nHeight=500\r\n"); // half a place is none
    QVERIFY(!ws->Open().testAttribute(Qt::WA_Moved));
    ws->Close();
    ws->WriteIni("Left=30\r\nTop=40\r\n");
    TFormMain& placed = ws->Open();
    QVERIFY(placed.testAttribute(Qt::WA_Moved));
    QCOMPARE(QPoint(placed.Left(), placed.Top()), QPoint(30, 40));
}

void MainWindowTest::firstStartSize_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("size");
    // Seven tenths of 1600 by 1000 is 1120 by 700, which is within the upper bounds and above the
    // designed size, so neither changes it.
    QTest::newRow("laptop") << QSize(1600, 1000) << QSize(1120, 700);
    QTest::newRow("large screen, bounded") << QSize(3840, 2160) << QSize(1200, 800);
    // Each direction is bounded by itself: seven tenths of 2560 is 1792, cut to 1200, while seven
    // tenths of 1080 is 756 and stays.
    QTest::newRow("wide screen, height bounds") << QSize(2560, 1080) << QSize(1200, 756);
    // Seven tenths of 1024 is 716.8, taken as 716. Seven tenths of 600 is 420, less than the
    // designed 453, so the height becomes nine tenths of the screen, 540.
    QTest::newRow("small screen: most of its height") << QSize(1024, 600) << QSize(716, 540);
    // The designed size does not fit here, so it gives way to the screen: a window larger than the
    // available space would have parts out of reach.
    QTest::newRow("smaller than designed: all of it") << QSize(600, 400) << QSize(600, 400);
    // Even nine tenths, 612 by 432, would be less than the designed size, which does fit on this
    // screen and is therefore used.
    QTest::newRow("a little larger: designed") << QSize(680, 480) << QSize(632, 453);
    // An available size of nothing stands for an unknown screen, and must not lead to a window of
    // no size.
    QTest::newRow("no screen known") << QSize(0, 0) << QSize(632, 453);
}

// Seven tenths of what the screen leaves to windows, at most 1200 by 800; on
// a small screen most of it, at least the designed 632 by 453 where it holds them.
void MainWindowTest::firstStartSize() {
    QFETCH(QSize, available);
    QFETCH(QSize, size);
    QCOMPARE(FirstStartSize(available, QSize(632, 453)), size);
}

// A size that is not saved is the first start's, inside the frame, taken from
// the part of the screen that the desktop's panels leave; a saved one is the
// whole window's. Either way the window system places the window.
void MainWindowTest::missingSize_isTheFirstStartSize_aShareOfTheScreen() {
    // The size is measured against the available part, set here, and not against the full screen
    // that clamping uses.
    screen->SetAvailableSize(1600, 1000);
    TFormMain& first = ws->Open();
    QCOMPARE(QSize(first.ClientWidth(), first.ClientHeight()), QSize(1120, 700));
    QVERIFY(!first.testAttribute(Qt::WA_Moved));
    ws->Close();
    ws->WriteIni("Left=30\r\nTop=40\r\nWidth=700\r\n");
    TFormMain& form = ws->Open();
    // The two 700s have different sources. The width is the saved one and covers the frame; the
    // height is seven tenths of 1000 and is measured inside the frame.
    QCOMPARE(form.Width(), 700);
    QCOMPARE(form.ClientHeight(), 700);
    ws->Close();
    ws->WriteIni("Height=500\r\nWidth=x\r\n"); // a width that is no number is none
    TFormMain& again = ws->Open();
    QCOMPARE(again.ClientWidth(), 1120);
    QCOMPARE(again.Height(), 500);
    // On a small screen the window still holds every command: its minimum
    // size raises what is too small.
    ws->Close();
    screen->SetAvailableSize(640, 400);
    TFormMain& small = ws->Open();
    QVERIFY(small.ClientWidth() >= small.minimumWidth());
    QVERIFY(small.ClientHeight() >= small.minimumHeight());
}

void MainWindowTest::vanishedDirectory_isReportedAndTheOtherSettingsStillApply() {
    // The folder is never made, so entering it fails during the start. PatchRoot stands first in
    // the file, and the keys after it show whether loading went on past the failure.
    const std::string gone = ws->Root() + "/gone";
    ws->WriteIni("PatchRoot=" + gone +
                 "\r\nTitle=Studio\r\nModularExe=/opt/nm/editor.exe\r\nLeft=30\r\nTop=40\r\n"
                 "Width=700\r\nHeight=500\r\nLeftPanel=100\r\nMidPanel=150\r\n");
    TFormMain& form = ws->Open();
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QCOMPARE(errors->shown[0].title, std::string("Kestrum"));
    // The message has a full stop that the error's own text lacks, as
    // setPatchRoot_missingDirectoryKeepsTheBrowserWhereItWas shows.
    QCOMPARE(errors->shown[0].message, std::string("File not found."));
    // The browser stays where the program started; the rest is restored.
    QCOMPARE(form.DirectoryListBox->Directory(), ws->Start());
    // The saved folder stays the setting although it could not be entered, so here the setting and
    // the folder on show differ.
    QCOMPARE(form.PatchRoot(), gone);
    QCOMPARE(form.Caption(), std::string("Studio"));
    QCOMPARE(form.ModularExe(), std::string("/opt/nm/editor.exe"));
    QCOMPARE(form.Width(), 700);
    QCOMPARE(form.PanelLeft->Width(), 100);
    ws->Close();
    // A start with a missing folder must not cost the user the other settings when they are
    // written back.
    const std::string ini = ReadFile(ws->Ini());
    QVERIFY(ini.find("\r\nTitle=Studio\r\n") != std::string::npos);
    QVERIFY(ini.find("\r\nModularExe=/opt/nm/editor.exe\r\n") != std::string::npos);
}

void MainWindowTest::readOnlySettingsFile_isReportedAtTheEndAndKeptWhole() {
    const std::string saved = "[Settings]\r\nTitle=Kept\r\n";
    WriteFile(ws->Ini(), saved);
    ws->Open();
    {
        // The fake is in force just around Close, so the start reads its settings normally and the
        // file can be read back below.
        ReadOnlyFiles readOnly;
        ws->Close();
    }
    QCOMPARE(errors->shown.size(), std::size_t(1));
    // No file can be written here, so the user's own file is no way out either and the failure is
    // reported. The message names the file beside the program.
    QCOMPARE(errors->shown[0].message, "Unable to write to " + ws->Ini() + ".");
    // The old text is whole because new settings replace the file in one step, and that step did
    // not happen.
    QCOMPARE(ReadFile(ws->Ini()), saved);
}

// Installed where its folder cannot be written, the program keeps its
// settings in the user's own file, silently, and finds them there next time.
void MainWindowTest::settingsBesideCannotBeWritten_keptInTheUsersFileWithoutAMessage() {
    ws->Open();
    {
        // Only this folder refuses files. The user's file lies elsewhere and can still be written,
        // which is why no message is expected, unlike in
        // readOnlySettingsFile_isReportedAtTheEndAndKeptWhole.
        ReadOnlyFolder readOnly(ws->Root() + "/bin");
        ws->Close();
    }
    QVERIFY(errors->shown.empty());
    QVERIFY(!FileExists(ws->Ini()));
    QVERIFY(ReadFile(ws->UserIni()).starts_with("[Settings]\r\nPatchRoot=\r\nTitle=" + kTitle));

    const std::string patches = ws->MakeDir("patches");
    // This replaces what the first Close saved with values a start without settings would not
    // show, so finding them proves that the user's file was read.
    WriteFile(ws->UserIni(), "[Settings]\r\nPatchRoot=" + patches + "\r\nTitle=Mine\r\n");
    TFormMain& form = ws->Open();
    QCOMPARE(form.Caption(), std::string("Mine"));
    QCOMPARE(form.PatchRoot(), patches);
    {
        // The first fake ended with its block, so the folder has to be closed to files again
        // before the second Close.
        ReadOnlyFolder readOnly(ws->Root() + "/bin");
        ws->Close();
    }
    QVERIFY(errors->shown.empty());
    QVERIFY(!FileExists(ws->Ini()));
    QVERIFY(ReadFile(ws->UserIni())
                .starts_with("[Settings]\r\nPatchRoot=" + patches + "\r\nTitle=Mine\r\n"));
}

void MainWindowTest::settingsBesideAndTheUsersFile_data() {
    QTest::addColumn<QString>("beside");
    QTest::addColumn<QString>("title");
    // A portable copy keeps its settings beside itself, whatever the user's
    // own file holds.
    QTest::newRow("the copy's own file wins") << "[Settings]\r\nTitle=Portable\r\n"
                                              << "Portable";
    // A new copy in a folder of the user's own starts from the user's
    // settings, then keeps its own beside itself.
    QTest::newRow("a new copy starts from the user's") << ""
                                                       << "Installed";
}

void MainWindowTest::settingsBesideAndTheUsersFile() {
    QFETCH(QString, beside);
    QFETCH(QString, title);
    // An empty row means that there is no file beside the program, which differs from a file
    // without content.
    if (!beside.isEmpty())
        WriteFile(ws->Ini(), beside.toStdString());
    // The folder for the user's file must exist before the test writes into it; mkpath also
    // succeeds if it is already there.
    QDir().mkpath(QString::fromStdString(ws->Root() + "/config/kestrum"));
    const std::string installed = "[Settings]\r\nTitle=Installed\r\n";
    WriteFile(ws->UserIni(), installed);
    TFormMain& form = ws->Open();
    QCOMPARE(form.BaseTitle(), title.toStdString());
    ws->Close();
    // In both rows the settings are saved beside the program, even when they were read from the
    // user's file.
    QVERIFY(ReadFile(ws->Ini()).find("\r\nTitle=" + title.toStdString() + "\r\n") !=
            std::string::npos);
    // The user's file is at most read: a copy that can write beside itself must leave the
    // installed program's settings as they were.
    QCOMPARE(ReadFile(ws->UserIni()), installed);
}

// The nine keys go into the file at once: a crash between keys cannot leave
// a mix of old and new ones.
void MainWindowTest::settings_areWrittenInOneDurableReplacement() {
    ws->WriteIni("Title=Studio\r\n");
    ws->Open();
    // Made after Open and without a rule for failing, the fake lets every call through and counts
    // just those of Close.
    FakeFileSystem fs;
    ws->Close();
    // One rename puts all the keys in place together; a second one would mean they were saved in
    // steps. The data sync brings the content to the disk, and the folder sync does the same for
    // the new name.
    QCOMPARE(fs.Count(FileSystemCall::Kind::Rename), 1);
    QCOMPARE(fs.Count(FileSystemCall::Kind::SyncData), 1);
    QCOMPARE(fs.Count(FileSystemCall::Kind::SyncFolder), 1);
    const std::string ini = ReadFile(ws->Ini());
    // Title comes first because it was in the file already. Existing keys keep their place, and
    // missing ones are added after them in the usual order.
    QVERIFY(ini.starts_with("[Settings]\r\nTitle=Studio\r\nPatchRoot=\r\nModularExe=\r\nLeft="));
    QVERIFY(ini.find("\r\nMidPanel=") != std::string::npos);
}

// A FIFO in the settings file's place would hang the start; a device would
// fill the memory. Neither is read, and neither is written over at the end:
// the settings go to the user's own file.
void MainWindowTest::settingsFileThatIsNoRegularFile_readsAsAbsentAndIsNotWrittenOver() {
    QCOMPARE(::mkfifo(ws->Ini().c_str(), 0666), 0);
    TFormMain& form = ws->Open();
    QCOMPARE(form.Caption(), kTitle);
    ws->Close();
    QVERIFY(errors->shown.empty());
    struct stat status {};
    // lstat examines the name itself without following a link, and without opening the FIFO, which
    // could block.
    QCOMPARE(::lstat(ws->Ini().c_str(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QVERIFY(ReadFile(ws->UserIni()).starts_with("[Settings]\r\nPatchRoot="));
}

// Nor is the version of the patch before it.
void MainWindowTest::versionOfAFifo_isNotShown() {
    const std::string fifo = ws->Start() + "/fifo.pch";
    QCOMPARE(::mkfifo(fifo.c_str(), 0666), 0);
    ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    // Choosing a real patch first fills the version box. The empty text at the end then shows that
    // the old version was removed, and not that there never was one.
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    form.SetCurrentFile(fifo);
    QCOMPARE(form.EditVersion->Text(), std::string());
}

// ---------------------------------------------------------------- state

void MainWindowTest::setPatchRoot_sameTextChangesNothing() {
    const std::string patches = ws->MakeDir("patches");
    ws->Put("patches/Lead.pch", OldPatch());
    TFormMain& form = ws->Open();
    // This first call does enter the folder and lists it, which gives the second call a selection
    // it could lose.
    form.SetPatchRoot(patches);
    QVERIFY(ClickFile(*form.FileListBox, "Lead.pch"));
    QCOMPARE(form.CurrentFile(), patches + "/Lead.pch");
    form.SetPatchRoot(patches); // no new listing, so the selection stays
    QCOMPARE(form.CurrentFile(), patches + "/Lead.pch");
    QCOMPARE(form.FileListBox->SelCount(), 1);
}

void MainWindowTest::setPatchRoot_takesTheSystemsFormOfThePath() {
    const std::string patches = ws->MakeDir("patches");
    TFormMain& form = ws->Open();
    // The path has a step back and a slash at the end, so it equals the folder's plain name only
    // after it has been resolved.
    form.SetPatchRoot(ws->Root() + "/start/../patches/");
    QCOMPARE(form.PatchRoot(), patches);
    QCOMPARE(form.CurrentFile(), std::string());
    QCOMPARE(QDir::currentPath().toStdString(), patches);
}

void MainWindowTest::setPatchRoot_missingDirectoryKeepsTheBrowserWhereItWas() {
    TFormMain& form = ws->Open();
    const std::string gone = ws->Root() + "/gone";
    try {
        // The error reaches the caller here, while at the start the same failure is turned into a
        // message.
        form.SetPatchRoot(gone);
        QFAIL("no error raised");
    } catch (const Error& error) {
        QCOMPARE(std::string(error.what()), std::string("File not found"));
    }
    // The new text is kept even though the folder could not be entered, but the browser, the
    // working directory and the current file do not follow it. A caller that catches the error has
    // to expect this difference.
    QCOMPARE(form.PatchRoot(), gone);
    QCOMPARE(form.DirectoryListBox->Directory(), ws->Start());
    QCOMPARE(QDir::currentPath().toStdString(), ws->Start());
    QCOMPARE(form.CurrentFile(), std::string());
}

void MainWindowTest::setCurrentFile_emptyTextLeavesTheTitleAlone() {
    ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    form.SetCurrentFile("");
    // While a file is chosen the caption is the title, a bar and the path. With no current file it
    // goes back to the title alone.
    QCOMPARE(form.Caption(), kTitle);
    QCOMPARE(form.EditFileName->Hint(), std::string());
    QCOMPARE(form.EditFileName->Text(), std::string());
    QCOMPARE(form.EditVersion->Text(), std::string());
    QCOMPARE(form.FileListBox->SelCount(), 0); // nothing highlighted either
}

void MainWindowTest::setCurrentFile_sameNameShowsTheVersionAgain() {
    ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.00"));
    // The foreign text is a marker: it can disappear only if the call with the same name fills the
    // box again. SetPatchRoot behaves differently and does nothing when its text is unchanged.
    form.EditVersion->SetText("something else");
    form.SetCurrentFile(form.CurrentFile());
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.00"));
    // The box's hint carries the full path of the current file.
    QCOMPARE(form.EditFileName->Hint(), ws->Start() + "/Bass.pch");
}

void MainWindowTest::selectingFiles_followsTheFileListSequence() {
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B.pch", NewPatch());
    TFormMain& form = ws->Open();
    // A plain click chooses this file alone. The clicks with Control below add a file to the
    // selection and then take it out again.
    QVERIFY(ClickFile(*form.FileListBox, "A.pch"));
    QCOMPARE(form.CurrentFile(), ws->Start() + "/A.pch");
    QCOMPARE(form.Caption(), kTitle + " | " + ws->Start() + "/A.pch");
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.00"));
    // A second file: the current file follows; the version box shows no
    // version while several are chosen.
    QVERIFY(ClickFile(*form.FileListBox, "B.pch", Qt::ControlModifier));
    QCOMPARE(form.CurrentFile(), ws->Start() + "/B.pch");
    QCOMPARE(form.EditVersion->Text(), std::string());
    // Taking the focused file out of the selection empties the current file.
    QVERIFY(ClickFile(*form.FileListBox, "B.pch", Qt::ControlModifier));
    QCOMPARE(form.CurrentFile(), std::string());
    QCOMPARE(form.EditFileName->Text(), std::string());
}

// ---------------------------------------------------------------- layout

void MainWindowTest::layout_atStartFollowsTheRules() {
    TFormMain& form = ws->Open();
    // Right-aligned edge to edge, each as wide as designed or as its caption needs.
    const int bar = form.PanelTop->Width();
    // The buttons are placed from the right: Exit ends at the bar's edge, and each next one starts
    // its own width before its neighbour. A wider caption therefore pushes the buttons to its
    // left.
    QCOMPARE(form.SpeedButtonExit->Left(), bar - form.SpeedButtonExit->Width());
    QCOMPARE(form.SpeedButtonAbout->Left(),
             form.SpeedButtonExit->Left() - form.SpeedButtonAbout->Width());
    QCOMPARE(form.SpeedButtonOptions->Left(),
             form.SpeedButtonAbout->Left() - form.SpeedButtonOptions->Width());
    QCOMPARE(form.SpeedButton2->Left(), main_window::kEditLeft);
    QCOMPARE(form.DriveComboBox->x(), 0);
    // The controls in the header row have no width of their own but fill their panels, so they
    // follow the columns below them.
    QCOMPARE(form.DriveComboBox->width(), form.PanelDrive->Width());
    QCOMPARE(form.FilterComboBox->width(), form.PanelFilter->Width());
    QCOMPARE(form.EditFileName->width(), form.PanelFileName->Width());
    QCOMPARE(form.EditVersion->x(), 0);
    QCOMPARE(form.EditVersion->width(), form.PanelRight->Width());
    QCOMPARE(form.Label1->Left(), main_window::kCommandMargin);
    QCOMPARE(form.SpeedButtonConvertPatch210->Left(), main_window::kCommandMargin);
    QCOMPARE(form.SpeedButtonConvertPatch210->Width(), main_window::kCommandWidth);
    // LayoutFaults returns the faults it finds as text, and an empty text means none. The names
    // given here identify the controls in that text.
    const std::string faults =
        LayoutFaults(form, {{"Edit", form.SpeedButton2},
                            {"Find", form.SpeedButtonFind},
                            {"Options", form.SpeedButtonOptions},
                            {"About", form.SpeedButtonAbout},
                            {"Exit", form.SpeedButtonExit},
                            {"drives", form.DriveComboBox},
                            {"folders", form.DirectoryListBox},
                            {"filter", form.FilterComboBox},
                            {"files", form.FileListBox},
                            {"file name", form.EditFileName},
                            {"version label", form.Label1},
                            {"version", form.EditVersion},
                            {"Convert patch to 210", form.SpeedButtonConvertPatch210},
                            {"Convert patch to 301", form.SpeedButtonConvertpatch301},
                            {"Convert all", form.SpeedButtonConvertAll210},
                            {"Create list", form.SpeedButtonCreateList}});
    QVERIFY2(faults.empty(), faults.c_str());
}

void MainWindowTest::layout_resizeChangesOnlyTheRightColumn() {
    TFormMain& form = ws->Open();
    const int right = form.PanelRight->Width();
    form.SetClientSize(form.ClientWidth() + 100, form.ClientHeight());
    // The layout may follow the new size later, so this check waits for it. Once the right column
    // has grown by the 100 pixels, the others can be compared at once.
    QTRY_COMPARE(form.PanelRight->Width(), right + 100);
    QCOMPARE(form.PanelLeft->Width(), main_window::kFoldersWidth);
    QCOMPARE(form.PanelMid->Width(), main_window::kFilesWidth);
    QCOMPARE(form.EditFileName->width(), right + 100);
    QCOMPARE(form.EditVersion->width(), right + 100);
    QCOMPARE(form.SpeedButtonExit->Left(), form.PanelTop->Width() - main_window::kExitWidth);
    QCOMPARE(form.SpeedButtonConvertAll210->Width(), main_window::kCommandWidth);
}

// However narrow the user makes it, every command button stays whole on the
// window: the top bar's buttons side by side, the command column whole, while
// the browser's columns give way, the middle one first.
void MainWindowTest::layout_narrowestWindowKeepsEveryButtonReachable() {
    TFormMain& form = ws->Open();
    // This size is below the minimum on purpose; the window is expected to stop at its minimum in
    // both directions.
    form.SetClientSize(150, 100);
    QTRY_COMPARE(form.ClientWidth(), form.minimumWidth());
    QCOMPARE(form.ClientHeight(), form.minimumHeight());
    QCOMPARE(form.SpeedButton2->Left(), main_window::kEditLeft);
    QVERIFY(form.SpeedButtonOptions->Left() >=
            form.SpeedButton2->Left() + form.SpeedButton2->Width());
    QCOMPARE(form.SpeedButtonExit->Left() + form.SpeedButtonExit->Width(), form.PanelTop->Width());
    for (const SpeedButton* button :
         {form.SpeedButtonConvertPatch210, form.SpeedButtonConvertpatch301,
          form.SpeedButtonConvertAll210, form.SpeedButtonCreateList}) {
        const QRect place(button->mapTo(&form, QPoint(0, 0)), button->size());
        QVERIFY2(form.rect().contains(place), button->Caption().c_str());
    }
    // The two browser columns share what the splitters and the command column's minimum leave. As
    // the left one still has its full width, the middle one has given up all the missing space.
    QCOMPARE(form.PanelLeft->Width() + form.PanelMid->Width(),
             form.PanelBottom->Width() - form.Splitter1->width() - form.Splitter2->width() -
                 form.PanelRight->minimumWidth());
    QCOMPARE(form.PanelLeft->Width(), main_window::kFoldersWidth);
}

void MainWindowTest::layout_splitterCollapseNarrowsTheHeaderControl() {
    TFormMain& form = ws->Open();
    const int row = 100;
    // The drag goes from x = 1 to x = -149 in the splitter's own coordinates, 150 pixels to the
    // left, which is enough to close the folder column. The row only has to lie on the splitter.
    QTest::mousePress(form.Splitter1, Qt::LeftButton, {}, QPoint(1, row));
    QTest::mouseMove(form.Splitter1, QPoint(1 - 150, row));
    QTest::mouseRelease(form.Splitter1, Qt::LeftButton, {}, QPoint(1 - 150, row));
    QCOMPARE(form.PanelLeft->Width(), 0);
    QCOMPARE(form.DriveComboBox->width(), 0);
    // The middle column moves left with its own width.
    QCOMPARE(form.PanelMid->Width(), main_window::kFilesWidth);
    QCOMPARE(form.FilterComboBox->width(), main_window::kFilesWidth);
}

void MainWindowTest::controls_captionsHintsAndTabOrder() {
    TFormMain& form = ws->Open();
    QCOMPARE(form.SpeedButtonOptions->Hint(),
             std::string("Set the location of the Nord Modular editor"));
    QCOMPARE(form.SpeedButtonCreateList->Hint(), std::string("Write a list of the patch files"));
    QCOMPARE(form.SpeedButtonAbout->Caption(), std::string("&About..."));
    QVERIFY(form.SpeedButtonAbout->Width() >= 64);
    QVERIFY(form.EditFileName->isReadOnly());
    QVERIFY(form.EditVersion->isReadOnly());
    QCOMPARE(form.EditVersion->toolTip(), QString());
    const QList<QWidget*> chain = {form.DriveComboBox, form.DirectoryListBox, form.FilterComboBox,
                                   form.FileListBox,   form.EditFileName,     form.EditVersion};
    QList<QWidget*> visited;
    QWidget* widget = form.DriveComboBox;
    // The focus chain is a ring that also holds panels, buttons and inner parts of controls, so
    // widgets outside the list are passed over. The limit of 500 steps ends the walk if a listed
    // control is missing from the ring, and the comparison then fails.
    for (int step = 0; step < 500 && visited.size() < chain.size(); ++step) {
        if (chain.contains(widget) && !visited.contains(widget))
            visited.append(widget);
        widget = widget->nextInFocusChain();
    }
    QCOMPARE(visited, chain);
}

void MainWindowTest::accelerators_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opens");
    QTest::newRow("Alt+A goes to About, not to Convert all") << int(Qt::Key_A) << "about";
    QTest::newRow("Alt+O opens the editor location") << int(Qt::Key_O) << "params";
    // No settings are saved in this test, so no editor is known, and sending a patch leads to the
    // dialog that asks for its location.
    QTest::newRow("Alt+E sends to the editor") << int(Qt::Key_E) << "params";
    QTest::newRow("Alt+X ends the program") << int(Qt::Key_X) << "closed";
}

void MainWindowTest::accelerators() {
    QFETCH(int, key);
    QFETCH(QString, opens);
    TFormMain& form = ws->Open();
    // The answers below write to this text by reference, so it is declared before them and
    // outlives them. If no dialog opens it stays empty and the comparison fails.
    QString opened;
    const StandInAnswer<TFormAbout> aboutAnswer([&](TFormAbout&) {
        opened = "about";
        return ModalResult::Cancel;
    });
    const StandInAnswer<TFormClaviaParams> paramsAnswer([&](TFormClaviaParams&) {
        opened = "params";
        return ModalResult::Cancel;
    });
    form.activateWindow();
    form.FileListBox->setFocus();
    QWidget* focus = QApplication::focusWidget();
    // The focus widget is null when the window did not become active; the key then goes to the
    // window itself.
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(&form), Qt::Key(key), Qt::AltModifier);
    if (opens == "closed")
        QVERIFY(!form.isVisible());
    else
        QCOMPARE(opened, opens);
}

// QTEST_MAIN supplies main and the application object. The moc file is included after it because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
