// The real file dialog and message box, offscreen, answered with real keys:
// what the user reads in them and what comes back.

#include "common/TestFiles.h"
#include "widgets/Dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>
#include <functional>

using namespace kestrum;

namespace {

// Runs `act` on the modal window once it is up, from inside its modal loop.
void WhenModalWindowOpens(std::function<void(QWidget&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(*modal);
    });
    timer->start();
}

QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

} // namespace

class RealDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void saveDialog_filtersReadAsTheirCaptions();
    void errorBox_isWideEnoughForItsTitle();
};

// The patch list's save dialog: the filters read "patch lists (*.pchlist)" and
// "all files (*.*)", nothing added; choosing "all files" lists every file but
// leaves the proposed name alone.
void RealDialogsTest::saveDialog_filtersReadAsTheirCaptions() {
    const kestrum::test::TempDir folder;
    FileDialogRequest request;
    request.directory = folder.Path();
    request.fileName = "start.pchlist";
    request.defaultSuffix = "pchlist";
    request.filters = {{"patch lists (*.pchlist)", "*.pchlist"}, {"all files (*.*)", "*.*"}};
    QStringList shownFilters;
    QString nameAfterChoosingAllFiles;
    WhenModalWindowOpens([&](QWidget& window) {
        auto* combo = window.findChild<QComboBox*>("fileTypeCombo");
        auto* name = window.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(combo && name);
        shownFilters = Items(*combo);
        QTest::keyClick(combo, Qt::Key_Down);
        nameAfterChoosingAllFiles = name->text();
        QTest::keyClick(name, Qt::Key_Return);
    });
    const FileDialogResult answer = FileDialogs::Current().GetSaveFileName(request);
    QCOMPARE(shownFilters, (QStringList{"patch lists (*.pchlist)", "all files (*.*)"}));
    QCOMPARE(nameAfterChoosingAllFiles, QString("start.pchlist"));
    QVERIFY(answer.accepted);
    QCOMPARE(answer.fileName, folder.File("start.pchlist"));
    QCOMPARE(answer.filterIndex, 1);
}

// A short message under a long title: the box grows to the title, so that the
// window manager need not shorten it.
void RealDialogsTest::errorBox_isWideEnoughForItsTitle() {
    const QString title = "Kestrum - patch convertor of a long name";
    int width = 0;
    QFont font;
    QString shownTitle;
    WhenModalWindowOpens([&](QWidget& box) {
        width = box.width();
        font = box.font();
        shownTitle = box.windowTitle();
        QTest::keyClick(&box, Qt::Key_Return);
    });
    MessageBoxes::Current().ShowError(title.toStdString(), "File not found.");
    QCOMPARE(shownTitle, title);
    font.setBold(true);
    const QFontMetrics metrics(font);
    QVERIFY2(width >= metrics.horizontalAdvance(title) + 3 * metrics.height(),
             qPrintable(QString::number(width)));
}

QTEST_MAIN(RealDialogsTest)
#include "RealDialogsTest.moc"
