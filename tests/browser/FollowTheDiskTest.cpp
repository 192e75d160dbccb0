// The browser's lists follow the disk: files and folders that another program
// adds, removes or renames appear or go soon after, a copy of many files is
// listed again a few times rather than once a file, and what the user chose
// stays chosen, at its place on screen, while it is still there.

#include "common/TestFiles.h"
#include "platform/CurrentDirectory.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/FileListBox.h"
#include "widgets/FolderWatch.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using namespace kestrum;
using test::TempDir;
using test::WriteFile;

namespace {

// Names come out in row order, so a comparison with this checks the sorting as well as which files
// are listed.
std::vector<std::string> Names(const FileListBox& list) {
    std::vector<std::string> names;
    for (int row = 0; row < list.Count(); ++row)
        names.push_back(list.Item(row));
    return names;
}

// A row can be current without being selected, so both are asked; the row is tested first because
// ItemIndex may be negative. Either failure gives "(none)".
std::string Chosen(const FileListBox& list) {
    const int row = list.ItemIndex();
    return row >= 0 && list.Selected(row) ? list.Item(row) : std::string("(none)");
}

} // namespace

class FollowTheDiskTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: init and cleanup run around each test function and each
    // data row, and fileEvents_data feeds fileEvents. A renamed one would lose that role.
    void init();
    void cleanup();
    void fileEvents_data();
    void fileEvents();
    void copyOfManyFiles_isListedAFewTimes_andKeepsTheScrollPosition();
    void removedFolder_isToldToTheWindow();
    void heldLists_waitForTheEndOfTheRun();
    void directoryList_showsFoldersMadeAndRemovedByOthers();

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<FileListBox> list_;
    // Calls of the list's OnChange since the last reset to zero.
    int changes_ = 0;
};

void FollowTheDiskTest::init() {
    dir_ = std::make_unique<TempDir>();
    for (const char* name : {"Bass.pch", "Lead.pch", "Pad.pch"})
        WriteFile(dir_->File(name), "[Header]\r\nVersion=Nord Modular patch 3.0\r\n");
    list_ = std::make_unique<FileListBox>();
    list_->resize(300, 200);
    list_->show();
    list_->SetDirectory(dir_->Path());
    changes_ = 0;
    // Set only after SetDirectory, so that filling the list is not counted as a change.
    list_->OnChange = [this] { ++changes_; };
}

void FollowTheDiskTest::cleanup() {
    // The list goes before its folder does, and the process steps out of the folder before TempDir
    // is destroyed.
    list_.reset();
    ChangeDirectory("/");
    dir_.reset();
}

void FollowTheDiskTest::fileEvents_data() {
    // An event is a verb and one or two file names split at spaces, so these names can hold no
    // space themselves.
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("changes");
    // Lead.pch is chosen before each event.
    QTest::newRow("added before the chosen")
        << "add Arp.pch" << QStringList{"Arp.pch", "Bass.pch", "Lead.pch", "Pad.pch"} << "Lead.pch"
        << 0;
    QTest::newRow("another removed")
        << "remove Bass.pch" << QStringList{"Lead.pch", "Pad.pch"} << "Lead.pch" << 0;
    QTest::newRow("another renamed")
        << "rename Pad.pch Choir.pch" << QStringList{"Bass.pch", "Choir.pch", "Lead.pch"}
        << "Lead.pch" << 0;
    QTest::newRow("the chosen removed")
        << "remove Lead.pch" << QStringList{"Bass.pch", "Pad.pch"} << "(none)" << 1;
    // A rename counts as a removal and an addition: the choice does not follow the file to
    // Solo.pch, and one change is told.
    QTest::newRow("the chosen renamed")
        << "rename Lead.pch Solo.pch" << QStringList{"Bass.pch", "Pad.pch", "Solo.pch"} << "(none)"
        << 1;
    QTest::newRow("not a patch added")
        << "add notes.txt" << QStringList{"Bass.pch", "Lead.pch", "Pad.pch"} << "Lead.pch" << 0;
}

void FollowTheDiskTest::fileEvents() {
    QFETCH(QString, event);
    QFETCH(QStringList, listed);
    QFETCH(QString, chosen);
    QFETCH(int, changes);
    QVERIFY(list_->ChooseItem("Lead.pch"));
    // Choosing may itself call OnChange; from here only the event on disk counts.
    changes_ = 0;
    const QStringList words = event.split(' ');
    const std::string first = dir_->File(words[1].toStdString());
    if (words[0] == "add")
        WriteFile(first, "new");
    else if (words[0] == "remove")
        fs::remove(first);
    else
        fs::rename(first, dir_->File(words[2].toStdString()));

    std::vector<std::string> expected;
    for (const QString& name : listed)
        expected.push_back(name.toStdString());
    // This runs the event loop until the names match. The two checks after it look only once, so
    // the choice and the change count must already be right when the new names appear.
    QTRY_COMPARE_WITH_TIMEOUT(Names(*list_), expected, 3000);
    QCOMPARE(Chosen(*list_), chosen.toStdString());
    QCOMPARE(changes_, changes);
}

void FollowTheDiskTest::copyOfManyFiles_isListedAFewTimes_andKeepsTheScrollPosition() {
    for (int i = 0; i < 200; ++i)
        WriteFile(dir_->File("Old " + std::to_string(1000 + i) + ".pch"), "old");
    // Lists the new files at once, since the choice on the next line does not wait for the watch.
    list_->Relist();
    QVERIFY(list_->ChooseItem("Old 1150.pch"));
    const int scrolled = list_->verticalScrollBar()->value();
    // At zero, the last check could not tell a kept position from a jump to the top.
    QVERIFY(scrolled > 0);
    // Each model reset stands for one listing; the spy starts after Relist so as not to count that
    // one.
    QSignalSpy listings(list_->model(), &QAbstractItemModel::modelReset);
    for (int i = 0; i < 1000; ++i)
        WriteFile(dir_->File("New " + std::to_string(1000 + i) + ".pch"), "new");
    // 3 files from init, 200 old and 1000 new make 1203.
    QTRY_COMPARE_WITH_TIMEOUT(list_->Count(), 1203, 5000);
    // The count may be right while another listing is still due; two delays let late ones reach
    // the spy before the limit is checked.
    QTest::qWait(2 * FolderWatch::kDelayMs);
    QVERIFY2(listings.count() <= 10, QByteArray::number(listings.count()));
    QCOMPARE(Chosen(*list_), std::string("Old 1150.pch"));
    QCOMPARE(list_->verticalScrollBar()->value(), scrolled);
}

void FollowTheDiskTest::removedFolder_isToldToTheWindow() {
    const std::string sub = dir_->File("Sub");
    fs::create_directory(sub);
    WriteFile(sub + "/Bass.pch", "x");
    list_->SetDirectory(sub);
    bool told = false;
    list_->OnFolderGone = [&] { told = true; };
    // The process stands in the parent, so that Sub is not its current folder when removed.
    ChangeDirectory(dir_->Path());
    fs::remove_all(sub);
    QTRY_VERIFY_WITH_TIMEOUT(told, 3000);
}

// A run of ours holds both lists: neither reads the folder again until it ends.
void FollowTheDiskTest::heldLists_waitForTheEndOfTheRun() {
    ChangeDirectory(dir_->Path());
    DirectoryListBox dirs;
    dirs.resize(200, 300);
    dirs.SetDirectory(dir_->Path());
    // Counted rather than assumed, so the test does not depend on what else the list shows.
    const int folders = dirs.Count();
    list_->HoldWatch(true);
    dirs.HoldWatch(true);
    WriteFile(dir_->File("Arp.pch"), "new");
    fs::create_directory(dir_->File("Pads"));
    // The event loop runs for three delays, long enough for a list that was not held to show the
    // new entries.
    QTest::qWait(3 * FolderWatch::kDelayMs);
    QCOMPARE(list_->Count(), 3);
    QCOMPARE(dirs.Count(), folders);
    // Nothing more changes on disk after this, so the counts can rise only if what happened during
    // the hold was remembered or is looked for on release.
    list_->HoldWatch(false);
    dirs.HoldWatch(false);
    QTRY_COMPARE_WITH_TIMEOUT(list_->Count(), 4, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(dirs.Count(), folders + 1, 3000);
}

void FollowTheDiskTest::directoryList_showsFoldersMadeAndRemovedByOthers() {
    fs::create_directory(dir_->File("Basses"));
    ChangeDirectory(dir_->Path());
    DirectoryListBox dirs;
    dirs.resize(200, 300);
    dirs.SetDirectory(dir_->Path());
    const int before = dirs.Count();
    fs::create_directory(dir_->File("Leads"));
    QTRY_COMPARE_WITH_TIMEOUT(dirs.Count(), before + 1, 3000);
    // Leads sorts after Basses, so it is expected in the last row, with its full path.
    QCOMPARE(dirs.EntryPath(dirs.Count() - 1), dir_->File("Leads"));
    fs::remove(dir_->File("Basses"));
    // Leads came and Basses went, which brings the count back to where it began.
    QTRY_COMPARE_WITH_TIMEOUT(dirs.Count(), before, 3000);
}

QTEST_MAIN(FollowTheDiskTest)
#include "FollowTheDiskTest.moc"
