// Drag and drop between the window and other programs: a folder or a patch
// dropped on any part of the window is browsed to as "Kestrum PATH" opens it;
// anything else is refused without a word; chosen patches dragged out of the
// file list are offered as the URLs of their files.

#include "common/FakeDialogs.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/EditBox.h"
#include "widgets/FileDrop.h"
#include "widgets/PatchDetailsView.h"

#include <QMimeData>
#include <QTextBrowser>

using namespace kestrum;
using namespace kestrum::test;

namespace {

// The caller owns the result. Drop() takes it over and deletes it, so a fresh one is made for each
// drop.
QMimeData* Urls(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

QMimeData* FileUrl(const std::string& path) {
    return Urls({QUrl::fromLocalFile(QString::fromStdString(path))});
}

QMimeData* Text(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

struct DropSeen {
    bool entered = false; // the drag was accepted over the window
    bool dropped = false; // the drop was accepted
};

// A drag from another program enters `target`, then its data is let go there.
DropSeen Drop(QWidget& target, QMimeData* data,
              Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    // The events below carry the bare pointer without owning it, so the data has to live until
    // both have been handled; it is freed on return, after the answers have been read.
    std::unique_ptr<QMimeData> owned(data);
    const QPoint place = target.rect().center();
    QDragEnterEvent enter(place, offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    // The drop is sent even when the entering drag was refused, which a real drag would not do;
    // the drop's own handling therefore has to refuse on its own account.
    QDropEvent drop(QPointF(place), offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    // A drop answered with a move counts as not dropped: the program the drag came from may take a
    // move as leave to delete its own files.
    return {enter.isAccepted(), drop.isAccepted() && drop.dropAction() != Qt::MoveAction};
}

} // namespace

class DropTest : public WindowTestBase {
    Q_OBJECT

private slots:
    void droppedFolder_isBrowsedTo();
    void droppedPatch_isShownInItsFolderAndChosen();
    void droppedOnTheDetails_isTheWindowsDrop();
    void notAFileHere_isRefusedCleanly_data();
    void notAFileHere_isRefusedCleanly();
    void droppedPathThatHasGone_isReported();
    void droppedPath_keepsBytesThatAreNoUtf8();
    void draggedOut_chosenPatchesAreOfferedAsFileUrls();
};

void DropTest::droppedFolder_isBrowsedTo() {
    const std::string folder = ws->MakeDir("archive/bass");
    ws->Put("archive/bass/Deep.pch", OldPatch());
    TFormMain& form = ws->Open();
    const DropSeen seen = Drop(form, FileUrl(folder));
    QVERIFY(seen.entered);
    QVERIFY(seen.dropped);
    QVERIFY(errors->shown.empty());
    QCOMPARE(form.PatchRoot(), folder);
    QCOMPARE(form.FileListBox->Directory(), folder);
    QCOMPARE(form.FileListBox->Count(), 1);
}

void DropTest::droppedPatch_isShownInItsFolderAndChosen() {
    ws->MakeDir("archive");
    const std::string patch = ws->Put("archive/Deep.pch", OldPatch());
    ws->Put("archive/Other.pch", OldPatch());
    TFormMain& form = ws->Open();
    // Drags over a scrolling widget arrive at its viewport, so the event goes there and not to the
    // list itself. With Other.pch in the same folder, the checks below also show that the dropped
    // patch is the one chosen.
    QVERIFY(Drop(*form.FileListBox->viewport(), FileUrl(patch)).dropped);
    QVERIFY(errors->shown.empty());
    QCOMPARE(form.FileListBox->Directory(), ws->Root() + "/archive");
    QCOMPARE(form.EditFileName->Text(), patch);
    QCOMPARE(form.CurrentFile(), patch);
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.00"));
}

// The details pane takes dropped text of its own accord; a file dropped there
// is still the window's.
void DropTest::droppedOnTheDetails_isTheWindowsDrop() {
    const std::string folder = ws->MakeDir("archive");
    TFormMain& form = ws->Open();
    QVERIFY(Drop(*form.DetailsView->Text()->viewport(), FileUrl(folder)).dropped);
    QCOMPARE(form.PatchRoot(), folder);
    // Text dropped there changes nothing either.
    const std::string before = form.DetailsView->Text()->toPlainText().toStdString();
    QVERIFY(!Drop(*form.DetailsView->Text()->viewport(), Text("Version=2.10")).dropped);
    QCOMPARE(form.DetailsView->Text()->toPlainText().toStdString(), before);
}

// Qt Test calls this before the test of the same name without _data, then runs that test once for
// each row. The numbers are the cases of its switch; a new row needs a new case there, or seen
// would keep its two false values with nothing dropped.
void DropTest::notAFileHere_isRefusedCleanly_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("text") << 0;
    QTest::newRow("a web address") << 1;
    QTest::newRow("a file on another computer") << 2;
    QTest::newRow("a local file among web addresses") << 3;
    QTest::newRow("nothing but a move offered") << 4;
    QTest::newRow("no URL at all") << 5;
}

void DropTest::notAFileHere_isRefusedCleanly() {
    QFETCH(int, kind);
    const std::string folder = ws->MakeDir("archive");
    TFormMain& form = ws->Open();
    const std::string before = form.PatchRoot();
    const QUrl local = QUrl::fromLocalFile(QString::fromStdString(folder));
    const QUrl web(QStringLiteral("https://example.org/patches/Deep.pch"));
    DropSeen seen;
    switch (kind) {
    case 0:
        // The text is the path of a folder that exists, yet it is refused, because it comes as
        // text and not as a URL.
        seen = Drop(form, Text(QString::fromStdString(folder)));
        break;
    case 1:
        seen = Drop(form, Urls({web}));
        break;
    case 2:
        // The scheme is file, and QUrl::isLocalFile() goes by the scheme alone, so it is the host
        // in the URL that has to lead to the refusal.
        seen = Drop(form, Urls({QUrl(QStringLiteral("file://elsewhere/home/patches"))}));
        break;
    case 3:
        // The local folder comes first, so looking at the first URL alone would wrongly accept the
        // drop.
        seen = Drop(form, Urls({local, web}));
        break;
    case 4:
        // The same kind of URL is accepted when copying is offered too; here the offered action
        // alone makes the difference.
        seen = Drop(form, FileUrl(folder), Qt::MoveAction);
        break;
    case 5:
        seen = Drop(form, new QMimeData);
        break;
    }
    QVERIFY(!seen.entered);
    QVERIFY(!seen.dropped);
    QVERIFY(errors->shown.empty());
    QCOMPARE(form.PatchRoot(), before);
}

void DropTest::droppedPathThatHasGone_isReported() {
    TFormMain& form = ws->Open();
    const std::string before = form.PatchRoot();
    // The drop is accepted, since the URL is a local one; that nothing lies there is found
    // afterwards and told in one message, and the browser stays where it was.
    QVERIFY(Drop(form, FileUrl(ws->Root() + "/gone")).dropped);
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QVERIFY(errors->shown[0].message.find(ws->Root() + "/gone") != std::string::npos);
    QCOMPARE(form.PatchRoot(), before);
}

void DropTest::droppedPath_keepsBytesThatAreNoUtf8() {
    // The escape \xE9 ends at the t and at the dot, as neither is a hex digit; a letter from a to
    // f there would be taken into it. The byte E9 followed by t is not valid UTF-8, so a path
    // taken through QString::fromStdString would come back changed.
    const std::string name = "Bass \xE9t\xE9.pch"; // Latin-1, as an old archive names it
    const std::string path = ws->Put(name, OldPatch());
    std::unique_ptr<QMimeData> data(FileUrlsData({path}));
    QCOMPARE(DroppedPath(*data), std::optional<std::string>(path));
    QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
}

void DropTest::draggedOut_chosenPatchesAreOfferedAsFileUrls() {
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B c.pch", OldPatch());
    TFormMain& form = ws->Open();
    FileListBox& list = *form.FileListBox;
    // DragOnly means that the list starts drags but takes no drops itself, which leaves a drop
    // over it to the window.
    QCOMPARE(list.dragDropMode(), QAbstractItemView::DragOnly);
    QAbstractItemModel& model = *list.model();
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled);
    QVERIFY(!(model.supportedDragActions() & Qt::MoveAction)); // the files stay where they are
    // mimeData() returns a new object that the caller has to delete. The second name has a space,
    // so the comparison of URLs below also covers a name that needs encoding.
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0), model.index(1, 0)}));
    QVERIFY(data != nullptr);
    QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
    const QList<QUrl> expected = {
        QUrl::fromLocalFile(QString::fromStdString(ws->Start() + "/A.pch")),
        QUrl::fromLocalFile(QString::fromStdString(ws->Start() + "/B c.pch"))};
    QCOMPARE(data->urls(), expected);
}

QTEST_MAIN(DropTest)
#include "DropTest.moc"
