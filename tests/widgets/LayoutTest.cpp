// The alignment of panels in a window: strips, columns and the filler, laid
// out in creation order, again on every resize and whenever a column's width
// changes.

#include "TestWindow.h"
#include "common/FakeDialogs.h"
#include "widgets/Label.h"

#include <QtTest>

using namespace kestrum;
using namespace kestrum::test;

// Each test builds a window of its own and compares geometries in pixels, relative to the parent
// widget. The figures follow from the built TestWindow: a client area of 632 by 453 with a strip
// of 27 on top, and below it columns of 169, 3, 184 and 3, which add up to 359 and leave the rest
// to the filler.
class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void builtWindow_placesStripColumnsAndFiller();
    void windowWidened_onlyTheFillerGrows();
    void windowShrunk_filler_isCutOffFirst();
    void columnWidthChanged_whileHidden_siblingsMoveAtOnce();
    void hiddenColumn_takesNoRoom();
    void nonAlignedChild_keepsItsBounds();
    void bevels_narrowTheAlignedArea();
    void resizeOfShownWindow_raisesOnResizeAfterLayout();
    void centreOnScreen_data();
    void centreOnScreen();
    void dialogBorder_keepsTheSizeFixed();
    void bounds_roundTrip();
};

void LayoutTest::builtWindow_placesStripColumnsAndFiller() {
    TestWindow window;
    QCOMPARE(window.panelTop->geometry(), QRect(0, 0, 632, 27));
    QCOMPARE(window.panelBottom->geometry(), QRect(0, 27, 632, 426));
    // The columns are children of the bottom panel, so their top is 0 and not 27.
    QCOMPARE(window.panelLeft->geometry(), QRect(0, 0, 169, 426));
    QCOMPARE(window.splitter1->geometry(), QRect(169, 0, 3, 426));
    QCOMPARE(window.panelMid->geometry(), QRect(172, 0, 184, 426));
    QCOMPARE(window.splitter2->geometry(), QRect(356, 0, 3, 426));
    // The filler gets what the columns leave: 632 - 359 = 273.
    QCOMPARE(window.panelRight->geometry(), QRect(359, 0, 273, 426));
    QCOMPARE(window.buttonEdit->geometry(), QRect(185, 1, 64, 25));
}

void LayoutTest::windowWidened_onlyTheFillerGrows() {
    TestWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The height below the strip becomes 500 - 27 = 473 and the filler 800 - 359 = 441; the other
    // columns keep their widths.
    window.SetClientSize(800, 500);
    QCOMPARE(window.panelTop->geometry(), QRect(0, 0, 800, 27));
    QCOMPARE(window.panelLeft->geometry(), QRect(0, 0, 169, 473));
    QCOMPARE(window.panelMid->geometry(), QRect(172, 0, 184, 473));
    QCOMPARE(window.panelRight->geometry(), QRect(359, 0, 441, 473));
    QCOMPARE(window.buttonConvert->geometry(), QRect(8, 80, 241, 29));
}

void LayoutTest::windowShrunk_filler_isCutOffFirst() {
    TestWindow window;
    // The columns before the filler need 359 of these 300 pixels. The filler's share would be -59
    // and must stop at 0.
    window.SetClientSize(300, 200);
    QCOMPARE(window.panelLeft->geometry(), QRect(0, 0, 169, 173));
    QCOMPARE(window.panelMid->geometry(), QRect(172, 0, 184, 173));
    // The columns keep their widths; nothing is left for the filler.
    QCOMPARE(window.panelRight->width(), 0);
}

void LayoutTest::columnWidthChanged_whileHidden_siblingsMoveAtOnce() {
    TestWindow window;
    // Qt holds back the resize events of a hidden widget until it is shown, so SetWidth() cannot
    // leave the new layout to them.
    QVERIFY(!window.isVisible());
    // The column grows by 81, from 169 to 250, and all that stands to its right moves by as much;
    // the filler shrinks to 632 - 440 = 192.
    window.panelLeft->SetWidth(250);
    QCOMPARE(window.splitter1->x(), 250);
    QCOMPARE(window.panelMid->x(), 253);
    QCOMPARE(window.splitter2->x(), 437);
    QCOMPARE(window.panelRight->geometry(), QRect(440, 0, 192, 426));
    // A column of no width keeps its place in the order: the splitter moves to 0 and the middle
    // panel follows its 3 pixels.
    window.panelLeft->SetWidth(0);
    QCOMPARE(window.splitter1->x(), 0);
    QCOMPARE(window.panelMid->x(), 3);
}

void LayoutTest::hiddenColumn_takesNoRoom() {
    TestWindow window;
    // The window is not shown here, so isVisible() is false for its other panels too; the layout
    // has to go by each child's own hidden flag. Without the 184 of this column the second
    // splitter moves from 356 to 172.
    window.panelMid->hide();
    window.Realign();
    QCOMPARE(window.splitter2->x(), 172);
    QCOMPARE(window.panelRight->geometry(), QRect(175, 0, 457, 426));
}

void LayoutTest::nonAlignedChild_keepsItsBounds() {
    TestWindow window;
    window.SetClientSize(700, 453);
    QCOMPARE(window.editFileName->geometry(), QRect(5, 0, 244, 21));
    QCOMPARE(window.buttonAll->geometry(), QRect(8, 144, 241, 29));
}

void LayoutTest::bevels_narrowTheAlignedArea() {
    Form form;
    form.SetClientSize(458, 105);
    auto* top = new Panel(&form);
    top->SetAlign(Align::Top);
    top->SetHeight(27);
    top->SetBevelOuter(Bevel::Lowered);
    auto* rest = new Panel(&form);
    rest->SetAlign(Align::Client);
    rest->SetBevelOuter(Bevel::Lowered);
    rest->SetBevelInner(Bevel::Raised);
    auto* inner = new Panel(rest);
    inner->SetAlign(Align::Client);
    QCOMPARE(top->geometry(), QRect(0, 0, 458, 27));
    QCOMPARE(rest->geometry(), QRect(0, 27, 458, 78));
    // Each of the two bevels of `rest` takes one pixel on every side: 458 - 4 = 454 and 78 - 4 =
    // 74. The bevel of `top` narrows nothing here, as it counts only for that panel's own
    // children.
    QCOMPARE(inner->geometry(), QRect(2, 2, 454, 74));
}

void LayoutTest::resizeOfShownWindow_raisesOnResizeAfterLayout() {
    TestWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::vector<int> rightWidths;
    window.OnResize = [&] { rightWidths.push_back(window.panelRight->width()); };
    window.SetClientSize(700, 453);
    QTRY_VERIFY(!rightWidths.empty());
    // 700 - 359 = 341. Had OnResize come before the layout, the filler would still have its old
    // width of 273.
    QCOMPARE(rightWidths.back(), 341);
}

void LayoutTest::centreOnScreen_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("place");
    // (1024 - 636) / 2 = 194, and (768 - 275) / 2 = 246.5 is rounded down to 246.
    QTest::newRow("larger screen") << QSize(1024, 768) << QPoint(194, 246);
    QTest::newRow("odd remainder") << QSize(1025, 769) << QPoint(194, 247);
    // Centring would give (600 - 636) / 2 = -18 across; a window larger than the screen starts at
    // 0 instead, so its top left corner stays in view.
    QTest::newRow("smaller screen") << QSize(600, 200) << QPoint(0, 0);
}

void LayoutTest::centreOnScreen() {
    QFETCH(QSize, screen);
    QFETCH(QPoint, place);
    FakeScreen fake(screen.width(), screen.height());
    Form form;
    form.SetBorderStyle(FormBorder::None);
    form.SetClientSize(636, 275);
    form.CentreOnScreen();
    QCOMPARE(QPoint(form.Left(), form.Top()), place);
}

void LayoutTest::dialogBorder_keepsTheSizeFixed() {
    Form form;
    form.SetBorderStyle(FormBorder::Dialog);
    form.SetClientSize(458, 105);
    // Equal minimum and maximum sizes are what keeps a Qt window from being resized.
    QCOMPARE(form.minimumSize(), QSize(458, 105));
    QCOMPARE(form.maximumSize(), QSize(458, 105));
    QCOMPARE(form.ClientWidth(), 458);
}

void LayoutTest::bounds_roundTrip() {
    Form form;
    form.SetBounds(40, 50, 640, 480);
    QCOMPARE(form.Left(), 40);
    QCOMPARE(form.Top(), 50);
    QCOMPARE(form.Width(), 640);
    QCOMPARE(form.Height(), 480);
    form.SetWidth(500);
    QCOMPARE(form.Width(), 500);
    QCOMPARE(form.Left(), 40);
}

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
