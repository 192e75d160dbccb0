// Dragging the splitters of the test window with the mouse: the column changes
// only on release, within its limits, collapsing when narrow; Esc cancels.

#include "TestWindow.h"
#include "common/FakeDialogs.h"

#include <QtTest>

using namespace kestrum;
using namespace kestrum::test;

namespace {

// These tests press, move and release the mouse on the two splitters of a TestWindow, then check
// the column widths, the splitter positions and the window's list of raised events. Drag performs
// a whole gesture, while Press, MoveBy and ReleaseAt let a test look at the state in between. The
// order matters: a width is applied only on release, and later drags start from the width the last
// one left.
constexpr int row = 100; // where on the splitter the mouse grabs it

void Press(Splitter* splitter) {
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(1, row));
}

// The splitter itself stays put until release, so dx is the whole distance from the press, not a
// step from the last move.
void MoveBy(Splitter* splitter, int dx) {
    QTest::mouseMove(splitter, QPoint(1 + dx, row));
}

void ReleaseAt(Splitter* splitter, int dx) {
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(1 + dx, row));
}

void Drag(Splitter* splitter, int dx) {
    Press(splitter);
    MoveBy(splitter, dx);
    ReleaseAt(splitter, dx);
}

} // namespace

class SplitterTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every test function and every data row, so each starts
    // with the first widths and an empty event list.
    void init();
    void cleanup();
    void drag_data();
    void drag();
    void whileDragging_onlyTheHatchedLineMoves();
    void escape_cancelsTheDrag();
    void collapsedColumn_canBeDraggedOutAgain();
    void sameWidthAsLastSet_raisesNoOnMoved();
    void firstDrag_countsEvenWithoutMovement();
    void maximum_followsTheOtherColumn();
    void maximum_leavesTheFillerItsOwnMinimum();
    void errorInOnMoved_isReportedAndTheColumnKeepsItsWidth();

private:
    TestWindow* window = nullptr;
};

void SplitterTest::init() {
    window = new TestWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void SplitterTest::cleanup() {
    delete window;
    window = nullptr;
}

void SplitterTest::drag_data() {
    QTest::addColumn<int>("splitter");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("width");
    // PanelLeft starts 169 wide, PanelMid 184. Inside a 632 wide bottom panel
    // PanelLeft may grow to 632 - 30 - (169 + 3 + 184 + 3) + 169 = 412,
    // PanelMid to 427.
    QTest::newRow("left wider") << 1 << 50 << 219;
    QTest::newRow("left narrower") << 1 << -100 << 69;
    // The collapse limit lies between these rows: 169 - 138 = 31 is kept, while 169 - 139 = 30
    // becomes 0.
    QTest::newRow("left to 31 stays") << 1 << -138 << 31;
    QTest::newRow("left to 30 collapses") << 1 << -139 << 0;
    QTest::newRow("left to 1 collapses") << 1 << -168 << 0;
    QTest::newRow("left far past the edge") << 1 << -500 << 0;
    // 169 + 243 = 412 is exactly the maximum; the next row asks for 569 and is held to the same
    // width.
    QTest::newRow("left to the maximum") << 1 << 243 << 412;
    QTest::newRow("left past the maximum") << 1 << 400 << 412;
    QTest::newRow("mid wider") << 2 << 20 << 204;
    QTest::newRow("mid past the maximum") << 2 << 1000 << 427;
    QTest::newRow("mid collapses") << 2 << -160 << 0;
}

void SplitterTest::drag() {
    QFETCH(int, splitter);
    QFETCH(int, dx);
    QFETCH(int, width);
    Splitter* dragged = splitter == 1 ? window->splitter1 : window->splitter2;
    Panel* column = splitter == 1 ? window->panelLeft : window->panelMid;
    Drag(dragged, dx);
    QCOMPARE(column->width(), width);
    // The splitter must sit directly at the column's right edge, also when the column has
    // collapsed to 0.
    QCOMPARE(dragged->x(), column->x() + width);
    // The filler takes what the columns leave, and at least 30 pixels.
    QCOMPARE(window->panelRight->x() + window->panelRight->width(), 632);
    QVERIFY(window->panelRight->width() >= 30);
    // A single drag raises one event, from the dragged splitter only.
    QCOMPARE(window->events, std::vector<std::string>{splitter == 1 ? "Moved1" : "Moved2"});
}

void SplitterTest::whileDragging_onlyTheHatchedLineMoves() {
    Press(window->splitter1);
    QVERIFY(window->splitter1->Dragging());
    QCOMPARE(window->splitter1->DragLinePosition(), std::optional<int>(169));
    MoveBy(window->splitter1, 40);
    QCOMPARE(window->splitter1->DragLinePosition(), std::optional<int>(209));
    MoveBy(window->splitter1, -150);
    // 169 - 150 = 19 is within the collapse range, so the line already shows 0 before release.
    QCOMPARE(window->splitter1->DragLinePosition(), std::optional<int>(0));
    QCOMPARE(window->panelLeft->width(), 169);
    QVERIFY(window->events.empty());
    ReleaseAt(window->splitter1, -150);
    QVERIFY(!window->splitter1->Dragging());
    QCOMPARE(window->splitter1->DragLinePosition(), std::nullopt);
    QCOMPARE(window->panelLeft->width(), 0);
}

void SplitterTest::escape_cancelsTheDrag() {
    window->editFileName->setFocus();
    Press(window->splitter2);
    MoveBy(window->splitter2, 60);
    // The key goes to the edit field that has the focus, not to the splitter, and must still end
    // the drag.
    QTest::keyClick(window->editFileName, Qt::Key_Escape);
    QVERIFY(!window->splitter2->Dragging());
    // The button is still down after Esc, so its release arrives later and must not apply the 60
    // pixels.
    ReleaseAt(window->splitter2, 60);
    QCOMPARE(window->panelMid->width(), 184);
    QVERIFY(window->events.empty());
    // The next drag works as usual.
    Drag(window->splitter2, 10);
    QCOMPARE(window->panelMid->width(), 194);
}

void SplitterTest::collapsedColumn_canBeDraggedOutAgain() {
    Drag(window->splitter1, -169);
    QCOMPARE(window->panelLeft->width(), 0);
    QCOMPARE(window->splitter1->x(), 0);
    // The column starts from 0 here, so dragging by 100 makes it 100 wide.
    Drag(window->splitter1, 100);
    QCOMPARE(window->panelLeft->width(), 100);
    QCOMPARE(window->splitter1->x(), 100);
    QCOMPARE(window->events, (std::vector<std::string>{"Moved1", "Moved1"}));
}

void SplitterTest::sameWidthAsLastSet_raisesNoOnMoved() {
    // The widths run 199, 199, 209, 199. The second drag sets what the first one did and raises
    // nothing, which leaves three events.
    Drag(window->splitter1, 30);
    Drag(window->splitter1, 0);
    Drag(window->splitter1, 10);
    Drag(window->splitter1, -10);
    QCOMPARE(window->panelLeft->width(), 199);
    QCOMPARE(window->events, (std::vector<std::string>{"Moved1", "Moved1", "Moved1"}));
    // Two drags that both end collapsed count once.
    Drag(window->splitter1, -500);
    // 0 + 20 is still within the collapse range, so the width stays 0 and the count stays at four.
    Drag(window->splitter1, 20);
    QCOMPARE(window->panelLeft->width(), 0);
    QCOMPARE(window->events.size(), 4u);
}

void SplitterTest::firstDrag_countsEvenWithoutMovement() {
    // The initial 184 was not set by a drag, so the first release counts although the width is the
    // same; the second repeats it and does not.
    Drag(window->splitter2, 0);
    QCOMPARE(window->panelMid->width(), 184);
    QCOMPARE(window->events, std::vector<std::string>{"Moved2"});
    Drag(window->splitter2, 0);
    QCOMPARE(window->events.size(), 1u);
}

void SplitterTest::maximum_followsTheOtherColumn() {
    // Collapsing PanelMid first frees its 184 pixels for PanelLeft, raising the maximum from 412
    // to 596.
    Drag(window->splitter2, -184); // PanelMid collapses
    Drag(window->splitter1, 1000);
    // 632 - 30 - (169 + 3 + 0 + 3) + 169 = 596
    QCOMPARE(window->panelLeft->width(), 596);
    QCOMPARE(window->panelRight->width(), 30);
}

void SplitterTest::maximum_leavesTheFillerItsOwnMinimum() {
    window->panelRight->setMinimumWidth(300);
    // The maximum is now below the present 184, so dragging to the right makes the column
    // narrower.
    Drag(window->splitter2, 1000);
    // 632 - 300 - (169 + 3 + 184 + 3) + 184 = 157
    QCOMPARE(window->panelMid->width(), 157);
    QCOMPARE(window->panelRight->width(), 300);
    QCOMPARE(window->panelRight->x() + window->panelRight->width(), 632);
}

void SplitterTest::errorInOnMoved_isReportedAndTheColumnKeepsItsWidth() {
    FakeMessageBoxes presenter;
    // This replaces the window's own handler. The exception must not leave the mouse event; its
    // text is shown with a full stop added, and the new width, 169 + 20 = 189, is not taken back.
    window->splitter1->OnMoved = [] { throw std::runtime_error("Cannot align"); };
    Drag(window->splitter1, 20);
    QCOMPARE(window->panelLeft->width(), 189);
    QCOMPARE(presenter.shown.size(), 1u);
    QCOMPARE(presenter.shown[0].message, std::string("Cannot align."));
}

QTEST_MAIN(SplitterTest)
#include "SplitterTest.moc"
