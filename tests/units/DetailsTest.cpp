// The details and the picture of the current file beside the browser, through
// real clicks: they follow the version box, show patch lists and files that
// cannot be read as text without any box, and are renewed after a conversion
// together with the file list's marks.

#include "common/FakeDialogs.h"
#include "common/FileListMarks.h"
#include "common/Workspace.h"
#include "widgets/EditBox.h"
#include "widgets/Panel.h"
#include "widgets/PatchDetailsView.h"
#include "widgets/PatchMap.h"
#include "widgets/PatchMarks.h"
#include "widgets/SpeedButton.h"

#include <QAccessible>
#include <QTextBrowser>
#include <unistd.h>

using namespace kestrum;
using namespace kestrum::test;

namespace {

QString ShownText(const TFormMain& form) {
    return form.DetailsView->Text()->toPlainText();
}

} // namespace

class DetailsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        errors = std::make_unique<FakeMessageBoxes>();
        screen = std::make_unique<FakeScreen>(1920, 1080);
        ws = std::make_unique<Workspace>();
    }
    void cleanup() {
        ws.reset();
        screen.reset();
        errors.reset();
    }

    void atStart_invitesToChooseAPatch();
    void clickingAPatch_showsWhatItHoldsAndItsPicture();
    void notesAreShownAsTheyAre_notAsMarkup();
    void twoFilesSelected_leaveTheDetailsAsTheVersionBoxIs();
    void patchList_showsItsPatches_missingOnesMarked_versionBoxUnchanged();
    void fileThatCannotBeShown_saysWhyInThePanel_withoutABox();
    void convertPatch_renewsTheDetailsAndTheListsMark();
    void convertAll_renewsTheMarksOfEveryFile();
    void details_fillTheColumnBelowTheCommands();
    void details_areNamedForScreenReaders();

private:
    std::unique_ptr<Workspace> ws;
    std::unique_ptr<FakeMessageBoxes> errors;
    std::unique_ptr<FakeScreen> screen;
};

void DetailsTest::atStart_invitesToChooseAPatch() {
    TFormMain& form = ws->Open();
    QCOMPARE(form.DetailsView->Details().kind, FileDetails::Kind::Nothing);
    QCOMPARE(ShownText(form), QStringLiteral("Choose a patch to see what it holds."));
    QVERIFY(!form.DetailsView->Map()->isVisible());
}

void DetailsTest::clickingAPatch_showsWhatItHoldsAndItsPicture() {
    ws->Put("start/Bass.pch", OldPatch());
    ws->Put("start/Lead.pch", NewPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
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
    QVERIFY(!ShownText(form).contains(QLatin1String("needs converting")));
    QCOMPARE(form.DetailsView->Map()->Patch()->common.modules.size(), 2u);
    QVERIFY(errors->shown.empty());
}

void DetailsTest::notesAreShownAsTheyAre_notAsMarkup() {
    std::string patch = OldPatch();
    patch.replace(patch.find("A toy piano"), 11, "<b>x</b> & <i>");
    ws->Put("start/Odd.pch", patch);
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Odd.pch"));
    QVERIFY(ShownText(form).contains(QLatin1String("<b>x</b> & <i> through a chorus.")));
}

void DetailsTest::twoFilesSelected_leaveTheDetailsAsTheVersionBoxIs() {
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B.pch", NewPatch());
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "A.pch"));
    QVERIFY(ClickFile(*form.FileListBox, "B.pch", Qt::ControlModifier));
    QCOMPARE(form.FileListBox->SelCount(), 2);
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.00"));
    QCOMPARE(form.DetailsView->Details().title, std::string("A.pch"));
}

void DetailsTest::patchList_showsItsPatches_missingOnesMarked_versionBoxUnchanged() {
    ws->Put("start/Bass.pch", OldPatch());
    ws->Put("start/set.pchlist", "1\r\nBass.pch\r\nGone.pch\r\n");
    TFormMain& form = ws->Open();
    form.FileListBox->SetMask("*.*");
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    QVERIFY(ClickFile(*form.FileListBox, "set.pchlist"));
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.00"));
    const FileDetails& details = form.DetailsView->Details();
    QCOMPARE(details.kind, FileDetails::Kind::PatchList);
    QCOMPARE(details.listed.size(), 2u);
    QVERIFY(!details.listed[0].missing);
    QVERIFY(details.listed[1].missing);
    QVERIFY(ShownText(form).contains(QLatin1String("Gone.pch  missing")));
    QVERIFY(!form.DetailsView->Map()->isVisible());
}

void DetailsTest::fileThatCannotBeShown_saysWhyInThePanel_withoutABox() {
    const std::string big = ws->Put("start/Big.pch", "");
    QCOMPARE(::truncate(big.c_str(), static_cast<off_t>(kLargestFileShown) + 1), 0);
    TFormMain& form = ws->Open();
    QVERIFY(ClickFile(*form.FileListBox, "Big.pch"));
    QCOMPARE(form.DetailsView->Details().kind, FileDetails::Kind::Unreadable);
    QVERIFY(ShownText(form).contains(QLatin1String("too large to show")));
    QVERIFY(errors->shown.empty());
}

void DetailsTest::convertPatch_renewsTheDetailsAndTheListsMark() {
    ws->Put("start/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    QVERIFY(MarksSettled(*form.FileListBox));
    QVERIFY(Marked(*form.FileListBox, "Bass.pch"));
    QVERIFY(ClickFile(*form.FileListBox, "Bass.pch"));
    QVERIFY(form.DetailsView->Details().needsConverting);

    Click(form.SpeedButtonConvertPatch210);
    QVERIFY(errors->shown.empty());
    QVERIFY(!form.DetailsView->Details().needsConverting);
    QVERIFY(ShownText(form).contains(QLatin1String("Nord Modular patch 2.10")));
    QVERIFY(MarksSettled(*form.FileListBox));
    QVERIFY(!Marked(*form.FileListBox, "Bass.pch"));
}

void DetailsTest::convertAll_renewsTheMarksOfEveryFile() {
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B.pch", OldPatch());
    ws->Put("start/C.pch", NewPatch());
    TFormMain& form = ws->Open();
    QVERIFY(MarksSettled(*form.FileListBox));
    QVERIFY(Marked(*form.FileListBox, "A.pch"));
    QVERIFY(Marked(*form.FileListBox, "B.pch"));
    QVERIFY(ClickFile(*form.FileListBox, "B.pch"));

    QVERIFY(ConvertAll(form));
    QVERIFY(errors->shown.empty());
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
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    DetailsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DetailsTest.moc"
