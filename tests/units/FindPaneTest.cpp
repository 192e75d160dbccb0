// Find in the whole archive, as a user uses it: Ctrl+F or the Find button
// opens the pane, the archive browsed is indexed beside the window, the words
// typed find patches at once, and Enter or a double click browses to a patch
// as a click in the browser would choose it. The details of a patch name the
// other files of its sound. The index is only a cache: without it, nothing
// breaks.

#include "units/FindPane.h"

#include "common/FakeDialogs.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "platform/ArchiveIndex.h"
#include "units/ArchiveIndexing.h"
#include "widgets/EditBox.h"
#include "widgets/Panel.h"
#include "widgets/PatchDetailsView.h"
#include "widgets/ProgressStrip.h"
#include "widgets/SpeedButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTreeWidget>
#include <filesystem>

using namespace kestrum;
using namespace kestrum::test;
namespace fs = std::filesystem;

namespace {

// The file names of the rows, in order.
QStringList FoundNames(const FindPane& pane) {
    QStringList names;
    for (int i = 0; i < pane.Results->topLevelItemCount(); ++i) {
        const std::string path = FindPane::PathOfRow(*pane.Results->topLevelItem(i));
        // The name is what follows the last slash. Without a slash, find_last_of gives npos, npos
        // + 1 wraps to 0, and the whole path is kept.
        names << QString::fromStdString(path.substr(path.find_last_of('/') + 1));
    }
    return names;
}

// The field is emptied first, then the text arrives key by key as from a keyboard, so the pane
// also goes through the unfinished words on the way.
void Type(FindPane& pane, const QString& text) {
    pane.Field->clear();
    QTest::keyClicks(pane.Field, text);
}

bool IndexingEnds(const FindPane& pane) {
    // Indexing gets 30 seconds in place of qWaitFor's usual five. The event loop runs meanwhile,
    // so the pane can take in what the indexing reports.
    return QTest::qWaitFor([&] { return !pane.Indexing(); }, 30000);
}

bool DetailsShown(const TFormMain& form) {
    const bool read = QTest::qWaitFor([&] { return !form.DetailsView->Reading(); });
    QCoreApplication::processEvents();
    return read;
}

// One row of the search table. The names in found are compared in order, so a case also fixes how
// the rows are sorted.
struct SearchCase {
    const char* typed;
    QStringList found;
    const char* status; // what the status line begins with
};

} // namespace

// Lets QVariant carry a SearchCase, which addColumn and QFETCH need. The macro has to stand
// outside any namespace, hence its place after the unnamed one.
Q_DECLARE_METATYPE(SearchCase)

class FindPaneTest : public WindowTestBase {
    Q_OBJECT

public:
    FindPaneTest() : WindowTestBase({.screen = true}) {}

private slots:
    void typedWords_findPatchesAtOnce_data();
    void typedWords_findPatchesAtOnce();
    void row_tellsPathVersionMarkAndModules();
    void enterOrDoubleClick_opensThePatch_escCloses();
    void indexThatCannotBeMade_isToldInThePane();
    void ctrlF_indexesTheBrowsedFolder_andEnterBrowsesToThePatch();
    void findButton_opensThePane_besideTheOtherButtons();
    void details_nameTheOtherFilesOfTheSameSound();
    void details_withoutAnIndex_nameNoOtherFile();

private:
    // Music Box 2.00 and Sweep 3.0 in archive/, indexed in the workspace's cache.
    std::string IndexedArchive() {
        // Indexes on the calling thread, so the archive is complete on return and a test can
        // search without waiting. The index object is gone before the caller gets the path and
        // gives it to a pane.
        ws->MakeDir("archive");
        ws->Put("archive/Music Box 2.00.pch", OldPatch());
        ws->Put("archive/Sweep 3.0.pch", NewPatch());
        const std::string file = ws->Root() + "/cache/archive-index.sqlite";
        ArchiveIndex index(file);
        index.AddRoot(ws->Root() + "/archive");
        index.Refresh();
        return file;
    }
};

void FindPaneTest::typedWords_findPatchesAtOnce_data() {
    QTest::addColumn<SearchCase>("c");
    const QStringList both = {"Music Box 2.00.pch", "Sweep 3.0.pch"};
    const QStringList musicBox = {"Music Box 2.00.pch"};
    // Blanks alone count as nothing typed, and case does not matter. Several conditions must hold
    // together: both patches have a StereoChorus, but needs:no leaves Sweep. Signs and operators
    // have no power of their own: "mus* -box ^music" finds Music Box, so the minus shuts nothing
    // out, while in "music OR sweep" the OR is one more word to be found, and no patch holds all
    // three.
    const SearchCase cases[] = {
        {"", {}, "Type words"},
        {"   ", {}, "Type words"},
        {"music", musicBox, "1 patch found."},
        {"MUS", musicBox, "1 patch found."},
        {"module:StereoChorus", both, "2 patches found."},
        {"needs:yes", musicBox, "1 patch found."},
        {"needs:no module:stereo", {"Sweep 3.0.pch"}, "1 patch found."},
        {"\"music box\"", musicBox, "1 patch found."},
        {"theremin", {}, "No patch found."},
        {"voices:many", {}, "voices: takes a number"},
        {"module:Theremin", {}, "No module type's name begins with"},
        // FTS5's own syntax is only words here.
        {"music OR sweep", {}, "No patch found."},
        {"music AND", {}, "No patch found."},
        {"NEAR(music box)", {}, "No patch found."},
        {"mus* -box ^music", musicBox, "1 patch found."},
        {"box:music", {}, "No patch found."},
        {"{music}", musicBox, "1 patch found."},
    };
    for (const SearchCase& c : cases)
        QTest::newRow(c.typed) << c;
}

void FindPaneTest::typedWords_findPatchesAtOnce() {
    QFETCH(SearchCase, c);
    // The pane has no parent and is not opened on a folder; it searches the index already made, so
    // the answers do not hang on any indexing of its own.
    FindPane pane(nullptr, IndexedArchive());
    Type(pane, QString::fromUtf8(c.typed));
    QCOMPARE(FoundNames(pane), c.found);
    QVERIFY2(pane.Status->text().startsWith(QString::fromUtf8(c.status)),
             qPrintable(pane.Status->text()));
    QVERIFY(errors->shown.empty());
}

void FindPaneTest::row_tellsPathVersionMarkAndModules() {
    FindPane pane(nullptr, IndexedArchive());
    Type(pane, "music");
    QCOMPARE(pane.Results->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = pane.Results->topLevelItem(0);
    // The index keeps resolved paths, so the expected one is resolved too; otherwise a workspace
    // reached through a symbolic link would not compare equal.
    const std::string path = fs::canonical(ws->Root() + "/archive/Music Box 2.00.pch").string();
    QCOMPARE(FindPane::PathOfRow(*row), path);
    QCOMPARE(row->text(0), QString::fromStdString(path));
    QCOMPARE(row->text(1), QStringLiteral("Nord Modular patch 2.00"));
    QCOMPARE(row->text(2), QStringLiteral("needs converting to 2.10"));
    QVERIFY2(row->text(3).contains(QStringLiteral("StereoChorus")), qPrintable(row->text(3)));
}

void FindPaneTest::enterOrDoubleClick_opensThePatch_escCloses() {
    QWidget window;
    window.resize(600, 400);
    // The window is the pane's parent and deletes it, so the test does not.
    auto* pane = new FindPane(&window, IndexedArchive());
    pane->resize(window.size());
    std::vector<std::string> opened;
    pane->onOpenPatch = [&](const std::string& path) { opened.push_back(path); };
    window.show();
    pane->show();
    Type(*pane, "module:stereo");
    QCOMPARE(FoundNames(*pane).size(), 2);
    // Return in the field opens the first row though no row was picked. Opening also hides the
    // pane, which is why each round below begins with show().
    QTest::keyClick(pane->Field, Qt::Key_Return); // the first row
    QCOMPARE(opened.size(), 1u);
    QVERIFY(opened[0].ends_with("/Music Box 2.00.pch"));
    QVERIFY(!pane->isVisible());

    pane->show();
    // The words and rows of the first search are still there after show(). The Down in the field
    // and the one in the list together end on the second row. Key_Enter is the keypad's key, where
    // Key_Return was used before.
    QTest::keyClick(pane->Field, Qt::Key_Down);
    QTest::keyClick(pane->Results, Qt::Key_Down);
    QTest::keyClick(pane->Results, Qt::Key_Enter);
    QCOMPARE(opened.size(), 2u);
    QVERIFY(opened[1].ends_with("/Sweep 3.0.pch"));

    pane->show();
    // visualItemRect gives a place in the viewport's coordinates, so the clicks go to the
    // viewport. The single click comes before the double one, as from a real mouse; the count then
    // rises from 2 to 3, so the two together open the patch once.
    const QRect second = pane->Results->visualItemRect(pane->Results->topLevelItem(1));
    QTest::mouseClick(pane->Results->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(pane->Results->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(opened.size(), 3u);
    QVERIFY(opened[2].ends_with("/Sweep 3.0.pch"));

    pane->show();
    Type(*pane, "theremin");
    QTest::keyClick(pane->Field, Qt::Key_Return);
    QCOMPARE(opened.size(), 3u); // nothing found, nothing opened
    QTest::keyClick(pane->Field, Qt::Key_Escape);
    QVERIFY(!pane->isVisible());
}

void FindPaneTest::indexThatCannotBeMade_isToldInThePane() {
    // The cache folder would have to be made inside a file.
    const std::string file = ws->Put("not-a-folder", "") + "/archive-index.sqlite";
    ws->MakeDir("archive");
    ws->Put("archive/Sweep 3.0.pch", NewPatch());
    QWidget window;
    auto* pane = new FindPane(&window, file);
    window.show();
    pane->Open(ws->Root() + "/archive");
    Type(*pane, "sweep");
    // The failure is told in two places: a search tells it in the status line, and the indexing in
    // the progress strip, whose result is there to read once the indexing has ended.
    QVERIFY2(pane->Status->text().startsWith(QStringLiteral("The archive index cannot be opened")),
             qPrintable(pane->Status->text()));
    QCOMPARE(pane->Results->topLevelItemCount(), 0);
    QVERIFY(IndexingEnds(*pane));
    QVERIFY2(pane->Progress->Result().starts_with("The archive could not be indexed"),
             pane->Progress->Result().c_str());
    QVERIFY(errors->shown.empty());
}

void FindPaneTest::ctrlF_indexesTheBrowsedFolder_andEnterBrowsesToThePatch() {
    ws->MakeDir("start/Keys");
    ws->MakeDir("start/Pads");
    ws->Put("start/Keys/A Lead.pch", NewPatch());
    const std::string bass = ws->Put("start/Keys/Bass.pch", OldPatch());
    ws->Put("start/Pads/Sweep.pch", NewPatch());
    TFormMain& form = ws->Open();
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    FindPane& pane = *form.FindPanel;
    QVERIFY(pane.isVisible());
    QVERIFY(pane.Field->hasFocus());
    QVERIFY(IndexingEnds(pane));
    // The three patches lie in two folders below the one browsed, so the count shows that the
    // indexing goes down into subfolders.
    QVERIFY2(pane.Progress->Result() == "3 patches indexed: 3 new",
             pane.Progress->Result().c_str());
    QVERIFY(pane.Progress->isVisible());

    QTest::keyClicks(pane.Field, "needs:yes");
    QCOMPARE(FoundNames(pane), QStringList{"Bass.pch"});
    QTest::keyClick(pane.Field, Qt::Key_Return);
    QVERIFY(!pane.isVisible());
    // The browser goes to the folder that holds the patch, not back to the top of the archive, and
    // the path it shows is the resolved one from the index.
    const std::string keys = fs::canonical(ws->Root() + "/start/Keys").string();
    QCOMPARE(form.PatchRoot(), keys);
    // A Lead.pch sorts before Bass.pch, so the right row is 1; with Bass.pch alone in the folder,
    // a list that simply rested on its first row would pass as well.
    QCOMPARE(form.FileListBox->ItemIndex(), 1);
    QCOMPARE(form.FileListBox->SelCount(), 1);
    QCOMPARE(form.CurrentFile(), keys + "/Bass.pch");
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.00"));
    (void)bass;
    QVERIFY(errors->shown.empty());
}

void FindPaneTest::findButton_opensThePane_besideTheOtherButtons() {
    TFormMain& form = ws->Open();
    const SpeedButton* edit = form.SpeedButton2;
    QCOMPARE(form.SpeedButtonFind->Left(), edit->Left() + edit->Width() + 2);
    QVERIFY(form.SpeedButtonFind->Left() + form.SpeedButtonFind->Width() <=
            form.SpeedButtonOptions->Left());
    Click(form.SpeedButtonFind);
    QVERIFY(form.FindPanel->isVisible());
    // The pane lies exactly over PanelBottom, and has to follow it when the window is resized
    // below.
    QCOMPARE(form.FindPanel->geometry(), form.PanelBottom->geometry());
    QVERIFY(IndexingEnds(*form.FindPanel));
    form.resize(form.width() + 100, form.height() + 50);
    QCoreApplication::processEvents();
    QCOMPARE(form.FindPanel->geometry(), form.PanelBottom->geometry());
}

void FindPaneTest::details_nameTheOtherFilesOfTheSameSound() {
    ws->MakeDir("start/Old");
    ws->Put("start/Bass.pch", OldPatch());
    ws->Put("start/Old/Bass copy.pch", OldPatch());
    ws->Put("start/Old/Lead.pch", NewPatch());
    TFormMain& form = ws->Open();
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    // The index has to be finished before the patch is clicked, because the details take the other
    // files of the same sound from it.
    QVERIFY(IndexingEnds(*form.FindPanel));
    QTest::keyClick(form.FindPanel->Field, Qt::Key_Escape);
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    QVERIFY(DetailsShown(form));
    const std::string copy = fs::canonical(ws->Root() + "/start/Old/Bass copy.pch").string();
    // Bass copy.pch has the same contents in another folder. The list must hold that one path:
    // neither the chosen file itself nor Lead.pch, which is another sound.
    QCOMPARE(form.DetailsView->Details().sameSoundAs, std::vector<std::string>{copy});
    const QString text = form.DetailsView->Text()->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Same sound as:\n") + QString::fromStdString(copy)),
             qPrintable(text));
}

void FindPaneTest::details_withoutAnIndex_nameNoOtherFile() {
    // The two files are equal, so nothing but the lack of an index keeps the copy from being
    // named: the Find pane is not opened here, and reading the details must not make an index
    // either.
    ws->Put("start/Bass.pch", OldPatch());
    ws->Put("start/Bass copy.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    QVERIFY(DetailsShown(form));
    QVERIFY(form.DetailsView->Details().sameSoundAs.empty());
    QVERIFY(!form.DetailsView->Text()->toPlainText().contains(QStringLiteral("Same sound")));
    QVERIFY2(!FileExists(ws->Root() + "/cache/kestrum/archive-index.sqlite"),
             "the details make no index");
}

QTEST_MAIN(FindPaneTest)

#include "FindPaneTest.moc"
