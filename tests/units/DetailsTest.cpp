// The details and the picture of the current file beside the browser, through
// real clicks: they follow the version box, show patch lists and files that
// cannot be read as text without any box, and are renewed after a conversion
// together with the file list's marks. Files are read beside the window: the
// newest choice is what is shown, and the split and the map's zoom are kept
// with the settings.

#include "common/FakeDialogs.h"
#include "common/FileListMarks.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "platform/FileSystem.h"
#include "widgets/EditBox.h"
#include "widgets/Panel.h"
#include "widgets/PatchDetailsView.h"
#include "widgets/PatchMap.h"
#include "widgets/PatchMarks.h"
#include "widgets/SpeedButton.h"

#include <QAccessible>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>
#include <atomic>
#include <thread>
#include <unistd.h>

using namespace kestrum;
using namespace kestrum::test;

namespace {

QString ShownText(const TFormMain& form) {
    return form.DetailsView->Text()->toPlainText();
}

// The file chosen last has been read and is shown, and laid out.
bool DetailsShown(const TFormMain& form) {
    // qWaitFor runs the event loop while it waits, which lets a result from the reading thread
    // reach the window; after five seconds it gives up, and the false makes the caller's QVERIFY
    // fail.
    const bool read = QTest::qWaitFor([&] { return !form.DetailsView->Reading(); });
    QCoreApplication::processEvents();
    return read;
}

// Holds back every read made beside the window's thread (the details' and
// the list marks') until opened: a file that takes long to read.
class HeldReads : public FileSystem {
public:
    // A failed QVERIFY returns from the test before its own call of Open(); opening here lets
    // waiting readers leave their loop in that case too.
    ~HeldReads() override { Open(); }
    long ReadAt(int fd, char* data, unsigned long size, off_t offset) override {
        // The thread that built this object passes straight through, so the window's own reads are
        // not held. Another thread sleeps in steps of a millisecond until open_ turns true, then
        // reads as usual.
        while (std::this_thread::get_id() != owner_ && !open_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return FileSystem::ReadAt(fd, data, size, offset);
    }
    void Open() { open_ = true; }

private:
    // Taken when the object is built, so it has to be built on the window's thread; built
    // elsewhere, it would hold back the window itself.
    std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<bool> open_ = false;
    // Members are built in the order they are declared, so this one takes up *this once owner_ and
    // open_ hold their values, and it is destroyed before they are.
    Override override_{*this};
};

// A patch of the old form whose notes hold one line of `notesBytes` bytes, with
// modules at places no map holds and voices no patch asks for.
std::string HostilePatch(std::size_t notesBytes) {
    // Module 1, at column 0 and row 0, is the one with a place on the map; module 2 stands too far
    // right and module 3 has a negative row. The notes are a single line, so their length is
    // exactly notesBytes.
    return "[Header]\r\nVersion=Nord Modular patch 2.10\r\nName=Hostile\r\nVoices=-3\r\n"
           "[Module 1]\r\nType=1\r\nCol=0\r\nRow=0\r\nName=Kbd\r\n"
           "[Module 2]\r\nType=5\r\nCol=999999999\r\nRow=0\r\n"
           "[Module 3]\r\nType=5\r\nCol=1\r\nRow=-7\r\n"
           "[Notes]\r\nCount=1\r\nL0=" +
           std::string(notesBytes, 'n') + "\r\n";
}

} // namespace

class DetailsTest : public WindowTestBase {
    Q_OBJECT

public:
    DetailsTest() : WindowTestBase({.screen = true}) {}

private slots:
    void atStart_invitesToChooseAPatch();
    void clickingAPatch_showsWhatItHoldsAndItsPicture();
    void notesAreShownAsTheyAre_notAsMarkup();
    void twoFilesSelected_showTheFocusedFile_andNoVersion();
    void patchList_showsItsPatches_missingOnesMarked_versionBoxEmpty();
    void longPatchList_namesItsFirstPatches_andCountsTheRest();
    void fileThatCannotBeShown_saysWhyInThePanel_withoutABox();
    void convertPatch_renewsTheDetailsAndTheListsMark();
    void convertAll_renewsTheMarksOfEveryFile();
    void details_fillTheColumnBelowTheCommands();
    void details_areNamedForScreenReaders();
    void fileThatTakesLong_isSaidToBeRead_andTheNewestChoiceIsShown();
    void hostilePatch_notesCut_absurdPlacesTold_andLeftOffTheMap();
    void splitAndZoom_areKeptWithTheSettings();
};

void DetailsTest::atStart_invitesToChooseAPatch() {
    TFormMain& form = ws->Open();
    QCOMPARE(form.DetailsView->Details().kind, FileDetails::Kind::Nothing);
    QCOMPARE(ShownText(form), QStringLiteral("Choose a patch to see what it holds."));
    QVERIFY(!form.DetailsView->Map()->isVisible());
}

// Two patches that differ in the points checked are chosen one after the other, so anything kept
// from the first shows as a wrong answer for the second.
void DetailsTest::clickingAPatch_showsWhatItHoldsAndItsPicture() {
    ws->Put("start/Bass.pch", OldPatch());
    ws->Put("start/Lead.pch", NewPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    QVERIFY(DetailsShown(form));
    const FileDetails& details = form.DetailsView->Details();
    QCOMPARE(details.title, std::string("Bass.pch"));
    QVERIFY(details.needsConverting);
    const QString text = ShownText(form);
    for (const char* expected :
         {"Bass.pch", "Nord Modular patch 2.00", "needs converting to 2.10", "8 poly, 0 common",
          "9 poly, 0 common", "A toy piano through a chorus."})
        QVERIFY2(text.contains(QLatin1String(expected)), expected);
    QVERIFY(form.DetailsView->Map()->isVisible());
    QVERIFY(form.DetailsView->Map()->Patch() != nullptr);
    QCOMPARE(form.DetailsView->Map()->Patch()->poly.modules.size(), 8u);

    QVERIFY(ClickFile(*form.FileListBox, "Lead.pch"));
    QVERIFY(DetailsShown(form));
    QVERIFY(!ShownText(form).contains(QLatin1String("needs converting")));
    // Bass.pch has 0 modules in the common area, so a 2 here means that the map has taken up
    // Lead.pch.
    QCOMPARE(form.DetailsView->Map()->Patch()->common.modules.size(), 2u);
    QVERIFY(errors->shown.empty());
}

void DetailsTest::notesAreShownAsTheyAre_notAsMarkup() {
    std::string patch = OldPatch();
    // The 11 is the length of "A toy piano"; the rest of the sentence stays and is looked for
    // below. If OldPatch() lost these words, find would give npos and replace would throw
    // std::out_of_range.
    patch.replace(patch.find("A toy piano"), 11, "<b>x</b> & <i>");
    ws->Put("start/Odd.pch", patch);
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Odd.pch"));
    QVERIFY(DetailsShown(form));
    // Read as markup, the tags would become bold and italic and be gone from the plain text.
    QVERIFY(ShownText(form).contains(QLatin1String("<b>x</b> & <i> through a chorus.")));
}

// The details show the focused file, the one the caption names and the
// commands act on; the version box shows none of the several.
void DetailsTest::twoFilesSelected_showTheFocusedFile_andNoVersion() {
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B.pch", NewPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "A.pch"));
    QVERIFY(DetailsShown(form));
    // Ctrl adds B.pch to the selection and moves the focus to it while A.pch stays selected, so
    // two files are chosen and B.pch is the one described.
    QVERIFY(ClickFile(*form.FileListBox, "B.pch", Qt::ControlModifier));
    QVERIFY(DetailsShown(form));
    QCOMPARE(form.FileListBox->SelCount(), 2);
    QCOMPARE(form.EditVersion->Text(), std::string());
    QCOMPARE(form.DetailsView->Details().title, std::string("B.pch"));
}

void DetailsTest::patchList_showsItsPatches_missingOnesMarked_versionBoxEmpty() {
    ws->Put("start/Bass.pch", OldPatch());
    // The leading 1 is no count, since two names follow it and two entries are expected. Bass.pch
    // lies beside the list and Gone.pch is not put anywhere, so one is found and one is missing.
    ws->Put("start/set.pchlist", "1\r\nBass.pch\r\nGone.pch\r\n");
    TFormMain& form = ws->Open();
    form.FileListBox->SetMask("*.*");
    // Choosing the patch first fills the version box, so the empty box checked after the second
    // click has really been cleared.
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    QVERIFY(DetailsShown(form));
    QVERIFY(ClickFile(*form.FileListBox, "set.pchlist"));
    QVERIFY(DetailsShown(form));
    QCOMPARE(form.EditVersion->Text(), std::string()); // not the patch's before it
    const FileDetails& details = form.DetailsView->Details();
    QCOMPARE(details.kind, FileDetails::Kind::PatchList);
    QCOMPARE(details.listed.size(), 2u);
    QVERIFY(!details.listed[0].missing);
    QVERIFY(details.listed[1].missing);
    QVERIFY(ShownText(form).contains(QLatin1String("Gone.pch  missing")));
    QVERIFY(!form.DetailsView->Map()->isVisible());
}

// The numbers follow from 1200 entries, patch0 to patch1199, none of which exists. The first 100
// are named, up to patch99, which leaves 1200 - 100 = 1100 more. The first 1000 are looked for,
// which leaves 1200 - 1000 = 200 not looked for, and 1000 of those 1000 are missing.
void DetailsTest::longPatchList_namesItsFirstPatches_andCountsTheRest() {
    std::string list = "1\r\n";
    for (int i = 0; i < 1200; ++i)
        list += "patch" + std::to_string(i) + ".pch\r\n";
    ws->Put("start/many.pchlist", list);
    TFormMain& form = ws->Open();
    form.FileListBox->SetMask("*.*");
    QVERIFY(ClickFile(*form.FileListBox, "many.pchlist"));
    QVERIFY(DetailsShown(form));
    const QString text = ShownText(form);
    QVERIFY(text.contains(QLatin1String("patch99.pch  missing")));
    QVERIFY(!text.contains(QLatin1String("patch100.pch")));
    QVERIFY(text.contains(QLatin1String("and 1100 more, 200 of them not looked for")));
    QVERIFY(text.contains(QLatin1String("1000 of the first 1000")));
}

void DetailsTest::fileThatCannotBeShown_saysWhyInThePanel_withoutABox() {
    const std::string big = ws->Put("start/Big.pch", "");
    // Growing an empty file with truncate sets a size one byte past the limit without writing the
    // data out. The comparison with 0 ends the test here if the size could not be set.
    QCOMPARE(::truncate(big.c_str(), static_cast<off_t>(kLargestPatchFile) + 1), 0);
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Big.pch"));
    QVERIFY(DetailsShown(form));
    QCOMPARE(form.DetailsView->Details().kind, FileDetails::Kind::Unreadable);
    QVERIFY(ShownText(form).contains(QLatin1String("too large to show")));
    QVERIFY(errors->shown.empty());
}

void DetailsTest::convertPatch_renewsTheDetailsAndTheListsMark() {
    ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    // The marks are read beside the window's thread, so asking for one before they settle could
    // give an answer from before the file was read.
    QVERIFY(MarksSettled(*form.FileListBox));
    QVERIFY(Marked(*form.FileListBox, "Bass.pch"));
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    QVERIFY(DetailsShown(form));
    QVERIFY(form.DetailsView->Details().needsConverting);

    Click(form.SpeedButtonConvertPatch210);
    QVERIFY(errors->shown.empty());
    // The converted file has to be read again; without a second wait, the checks could meet the
    // details of the old contents.
    QVERIFY(DetailsShown(form));
    QVERIFY(!form.DetailsView->Details().needsConverting);
    QVERIFY(ShownText(form).contains(QLatin1String("Nord Modular patch 2.10")));
    QVERIFY(MarksSettled(*form.FileListBox));
    QVERIFY(!Marked(*form.FileListBox, "Bass.pch"));
}

// B.pch is the chosen file, so A.pch shows that the mark of a file not chosen is renewed as well,
// and C.pch that a patch already in the new version gains no mark.
void DetailsTest::convertAll_renewsTheMarksOfEveryFile() {
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B.pch", OldPatch());
    ws->Put("start/C.pch", NewPatch());
    TFormMain& form = ws->Open();
    QVERIFY(MarksSettled(*form.FileListBox));
    QVERIFY(Marked(*form.FileListBox, "A.pch"));
    QVERIFY(Marked(*form.FileListBox, "B.pch"));
    QVERIFY(ClickFile(*form.FileListBox, "B.pch"));
    QVERIFY(DetailsShown(form));

    QVERIFY(ConvertAll(form));
    QVERIFY(errors->shown.empty());
    QVERIFY(DetailsShown(form));
    QVERIFY(MarksSettled(*form.FileListBox));
    for (const char* name : {"A.pch", "B.pch", "C.pch"})
        QVERIFY2(!Marked(*form.FileListBox, name), name);
    QVERIFY(!form.DetailsView->Details().needsConverting);
}

void DetailsTest::details_fillTheColumnBelowTheCommands() {
    TFormMain& form = ws->Open();
    const QRect details = form.DetailsView->geometry();
    const QRect list = form.SpeedButtonCreateList->geometry();
    QVERIFY(details.top() > list.bottom());
    QCOMPARE(details.left(), 0);
    QCOMPARE(details.width(), form.PanelRight->width());
    // QRect::bottom() is top + height - 1, the last row inside: a details pane that fills a panel
    // 500 high ends at 499.
    QCOMPARE(details.bottom(), form.PanelRight->height() - 1);

    form.resize(form.width() + 100, form.height() + 80);
    QTRY_COMPARE(form.DetailsView->geometry().bottom(), form.PanelRight->height() - 1);
    QCOMPARE(form.DetailsView->width(), form.PanelRight->width());

    // At the least size every command is whole; the details give way.
    form.resize(form.minimumSize());
    QTRY_COMPARE(form.size(), form.minimumSize());
    QVERIFY(form.DetailsView->height() >= 0);
    QVERIFY(list.bottom() < form.PanelRight->height());
}

void DetailsTest::details_areNamedForScreenReaders() {
    TFormMain& form = ws->Open();
    const auto announced = [](QWidget* widget) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        return std::pair(node->role(), node->text(QAccessible::Name));
    };
    QCOMPARE(announced(form.DetailsView).second, QStringLiteral("Details"));
    QCOMPARE(announced(form.DetailsView->Text()).second, QStringLiteral("Patch details"));
    QCOMPARE(announced(form.DetailsView->Map()),
             std::pair(QAccessible::Graphic, QStringLiteral("Patch map")));
    QSplitter* split = form.DetailsView->Split();
    QCOMPARE(announced(split).second, QStringLiteral("Details and map"));
    QCOMPARE(announced(split->handle(1)).second, QStringLiteral("Bar between details and map"));
    // Qt makes a handle(0) that stays hidden, and scroll bars that exist even with nothing to
    // scroll; they count here as well. Any name will do, and the class name in the message tells
    // which widget had none.
    for (QWidget* nameless : std::initializer_list<QWidget*>{
             split->handle(0), form.DetailsView->Map()->horizontalScrollBar(),
             form.DetailsView->Map()->verticalScrollBar(),
             form.DetailsView->Text()->verticalScrollBar(),
             form.DetailsView->Text()->horizontalScrollBar()})
        QVERIFY2(!announced(nameless).second.isEmpty(), nameless->metaObject()->className());
}

void DetailsTest::fileThatTakesLong_isSaidToBeRead_andTheNewestChoiceIsShown() {
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B.pch", NewPatch());
    TFormMain& form = ws->Open();
    // The marks are read through the same file system, so they have to be finished before the hold
    // begins, or they would wait in it too.
    QVERIFY(MarksSettled(*form.FileListBox));
    // Built on the window's thread, which makes that thread the one let through: the version box
    // can read A.pch while the details' read of it waits.
    auto reads = std::make_unique<HeldReads>();
    QVERIFY(ClickFile(*form.FileListBox, "A.pch"));
    // The window answers at once: the version box shows A's version, and the
    // details say soon that A is being read; they show nothing of another file.
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.00"));
    QVERIFY(form.DetailsView->Reading());
    QTRY_VERIFY(ShownText(form).contains(QStringLiteral("Reading")));
    QVERIFY(ShownText(form).startsWith(QStringLiteral("A.pch")));
    QVERIFY(!form.DetailsView->Map()->isVisible());
    QVERIFY(ClickFile(*form.FileListBox, "B.pch"));
    // Asked without waiting: the new title has to be in place when the click returns, though the
    // reads are still held.
    QVERIFY(ShownText(form).startsWith(QStringLiteral("B.pch")));
    // From here both files can be read, in either order. A late result for A.pch must not replace
    // B.pch, or the title checked below would be the wrong one.
    reads->Open();
    QVERIFY(DetailsShown(form));
    QVERIFY(MarksSettled(*form.FileListBox));
    QCOMPARE(form.DetailsView->Details().title, std::string("B.pch"));
    QVERIFY(form.DetailsView->Map()->isVisible());
    QVERIFY(errors->shown.empty());
}

void DetailsTest::hostilePatch_notesCut_absurdPlacesTold_andLeftOffTheMap() {
    ws->Put("start/Hostile.pch", HostilePatch(7'000'000));
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Hostile.pch"));
    QVERIFY(DetailsShown(form));
    const QString text = ShownText(form);
    // An n is one byte and one character, so the limit in bytes serves as a count of characters.
    // The ellipsis, 0x2026, right after them shows that the cut falls exactly at the limit.
    QVERIFY(text.contains(QString(kMostNotesBytesShown, QLatin1Char('n')) + QChar(0x2026)));
    QVERIFY(text.size() < 10'000);
    // Module 3 is told at row -14 where the file has Row=-7: the row told is twice the one written
    // in this form of patch.
    for (const char* told :
         {"[Header] asks for -3 voices; a patch asks for 1 to 32",
          "Module 2 of the poly area stands at column 999999999, row 0, off the grid",
          "Module 3 of the poly area stands at column 1, row -14, off the grid"})
        QVERIFY2(text.contains(QLatin1String(told)), told);
    QVERIFY(text.contains(QLatin1String("3 poly, 0 common")));
    const MapPlan* plan = form.DetailsView->Map()->Plan();
    QVERIFY(plan != nullptr);
    QCOMPARE(plan->areas.size(), 1u);
    QCOMPARE(plan->areas[0].modules.size(), 1u);
    // The extent comes from module 1 alone; with module 2 in it, one side would be about a
    // billion.
    QCOMPARE(plan->areas[0].extent, (GridExtent{1, 2}));
}

void DetailsTest::splitAndZoom_areKeptWithTheSettings() {
    ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    QVERIFY(DetailsShown(form));
    QSplitter* split = form.DetailsView->Split();
    const int before = split->sizes().value(0);
    // The user drags the bar between the details and the map 30 pixels down.
    QWidget* bar = split->handle(1);
    // sendEvent returns after the bar has handled the event. The place is in the bar's own
    // coordinates and is mapped to the screen anew for each event, since the bar moves during the
    // drag. The buttons are those still held after the event, hence none for the release.
    const auto send = [bar](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(bar, &event);
    };
    const QPoint middle = bar->rect().center();
    send(QEvent::MouseButtonPress, middle, Qt::LeftButton);
    send(QEvent::MouseMove, middle + QPoint(0, 30), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, middle + QPoint(0, 30), Qt::NoButton);
    QCOMPARE(split->sizes().value(0), before + 30);
    form.DetailsView->Map()->setFocus();
    QTest::keyClick(form.DetailsView->Map(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(form.DetailsView->Map()->Zoom(), 1.25);
    ws->Close();
    const std::string ini = ReadFile(ws->Ini());
    QVERIFY2(ini.find("MidPanel=") < ini.find("\r\nDetailsHeight=" + std::to_string(before + 30) +
                                              "\r\nMapZoom=125\r\n"),
             ini.c_str());

    // A second window in the same workspace starts from the kept settings. The zoom can be asked
    // for at once, but the height waits for a patch, because the map is hidden while nothing is
    // chosen.
    TFormMain& again = ws->Open();
    QCOMPARE(again.DetailsView->Map()->Zoom(), 1.25);
    QVERIFY(ClickFile(*again.FileListBox, "Bass.pch"));
    QVERIFY(DetailsShown(again));
    QCOMPARE(again.DetailsView->Split()->sizes().value(0), before + 30);
}

int main(int argc, char** argv) {
    // Widgets need a QApplication, so it is built before the test object and outlives it. qExec
    // returns 0 when nothing failed, and that becomes the exit code.
    QApplication application(argc, argv);
    DetailsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DetailsTest.moc"
