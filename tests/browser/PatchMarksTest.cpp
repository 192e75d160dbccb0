// The file list's marks on patches that need converting: learnt away from the
// event loop for the rows on screen only, kept by file, and renewed after a
// conversion.

#include "widgets/PatchMarks.h"

#include "common/FileListMarks.h"
#include "common/Fixtures.h"
#include "common/TestFiles.h"
#include "platform/PatchFiles.h"
#include "widgets/FileListBox.h"

#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>

using namespace kestrum;
using test::Marked;
using test::MarksSettled;
using test::ReadFile;
using test::RowData;
using test::TempDir;
using test::WriteFile;

namespace {

std::string Fixture(const char* name) {
    return ReadFile((test::PatchFixtures() / name).string());
}

// A list of the folder, shown and laid out, `height` pixels tall.
std::unique_ptr<FileListBox> ShownList(const TempDir& dir, int height, const char* mask = "*.pch") {
    auto list = std::make_unique<FileListBox>();
    list->resize(300, height);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        qWarning("file list not exposed");
    list->SetMask(mask);
    list->SetDirectory(dir.Path());
    return list;
}

} // namespace

class PatchMarksTest : public QObject {
    Q_OBJECT

private slots:
    void patchesThatNeedConverting_areMarked_andSaySo();
    void onlyTheRowsOnScreen_areLookedAt();
    void convertedPatch_losesItsMark_onceRenewed();
    void fileAsItWasKnown_isNotReadAgain();
};

void PatchMarksTest::patchesThatNeedConverting_areMarked_andSaySo() {
    TempDir dir;
    WriteFile(dir.File("Old.pch"), Fixture("Music Box 2.00.pch"));
    WriteFile(dir.File("Drone.pch"), Fixture("Drone 1.10.pch"));
    WriteFile(dir.File("New.pch"), Fixture("Sweep 3.0.pch"));
    WriteFile(dir.File("Current.pch"), Fixture("Ensemble 2.10.pch"));
    WriteFile(dir.File("notes.txt"), "just words\r\n");
    WriteFile(dir.File("Old.pchlist"), "1\r\nOld.pch\r\n");
    const auto shown = ShownList(dir, 400, "*.*");
    FileListBox& list = *shown;
    QVERIFY(MarksSettled(list));

    QVERIFY(Marked(list, "Old.pch"));
    QVERIFY(Marked(list, "Drone.pch"));
    QVERIFY(!Marked(list, "New.pch"));
    QVERIFY(!Marked(list, "Current.pch"));
    QVERIFY(!Marked(list, "notes.txt"));   // no version line: nothing to rewrite
    QVERIFY(!Marked(list, "Old.pchlist")); // never converted, never marked
    QCOMPARE(RowData(list, "Old.pch", Qt::ToolTipRole).toString(),
             QStringLiteral("Needs converting to 2.10"));
    QCOMPARE(RowData(list, "Old.pch", Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Needs converting to 2.10"));
    QVERIFY(RowData(list, "New.pch", Qt::ToolTipRole).isNull());
    // The name is still the row's text; the mark stands at the row's end.
    QCOMPARE(RowData(list, "Old.pch", Qt::DisplayRole).toString(), QStringLiteral("Old.pch"));
}

void PatchMarksTest::onlyTheRowsOnScreen_areLookedAt() {
    TempDir dir;
    const std::string old = Fixture("Music Box 2.00.pch");
    for (int i = 0; i < 400; ++i)
        WriteFile(dir.File(QString::asprintf("P%03d.pch", i).toStdString()), old);
    const auto shown = ShownList(dir, 200);
    FileListBox& list = *shown;
    QVERIFY(MarksSettled(list));
    const std::size_t onScreen = list.Marks().Known();
    QVERIFY(onScreen > 0);
    QVERIFY2(onScreen < 40, qPrintable(QString::number(onScreen)));
    QVERIFY(Marked(list, "P000.pch"));

    list.scrollToBottom();
    QVERIFY(MarksSettled(list));
    QVERIFY(Marked(list, "P399.pch"));
    QVERIFY(list.Marks().Known() < 2 * onScreen + 2);
}

void PatchMarksTest::convertedPatch_losesItsMark_onceRenewed() {
    TempDir dir;
    WriteFile(dir.File("Old.pch"), Fixture("Music Box 2.00.pch"));
    const auto shown = ShownList(dir, 200);
    FileListBox& list = *shown;
    QVERIFY(MarksSettled(list));
    QVERIFY(Marked(list, "Old.pch"));

    ConvertPatchFile(dir.File("Old.pch"));
    list.Marks().Renew();
    QVERIFY(MarksSettled(list));
    QVERIFY(!Marked(list, "Old.pch"));
}

// A file whose size, time of change and inode are those known is not read:
// here it was rewritten in place and given its time back, and is still
// taken for what it was.
void PatchMarksTest::fileAsItWasKnown_isNotReadAgain() {
    TempDir dir;
    const std::string path = dir.File("a.pch");
    const std::string old = Fixture("Music Box 2.00.pch");
    WriteFile(path, old);
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    const MarkLook first = LookAtPatches({{path, std::nullopt}}).at(0);
    QVERIFY(!first.unchanged);
    QVERIFY(first.needsConverting);

    std::string converted = old;
    converted.replace(converted.find("2.00"), 4, "2.10");
    WriteFile(path, converted);
    QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    QVERIFY(LookAtPatches({{path, first.identity}}).at(0).unchanged);
    const MarkLook fresh = LookAtPatches({{path, std::nullopt}}).at(0);
    QVERIFY(!fresh.needsConverting);

    const MarkLook missing = LookAtPatches({{dir.File("gone.pch"), std::nullopt}}).at(0);
    QVERIFY(!missing.needsConverting);
}

QTEST_MAIN(PatchMarksTest)
#include "PatchMarksTest.moc"
