// The patch map as a user meets it: Ctrl with plus, minus and 0 or the wheel
// zooms and fits again, a zoomed map pans by dragging and by its scroll
// bars, pointing at a module names it. What is drawn is bounded however much
// the patch holds: cables in view are drawn in full when few, as lines when
// many, counted beyond that; labels shrink to the readable and no further.
// A picture still being drawn when another is wanted is stopped short.

#include "widgets/PatchMap.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>
#include <cmath>

using namespace kestrum;

namespace {

// These tests build a patch of forty equal modules, show it in a real PatchMap window and drive it
// with keyboard, wheel, mouse and tooltip events. Plan makes the data and ShownMap owns the
// window; each test creates its own, so no zoom or scroll position passes from one to the next.
// Pictures finish later than the call that asks for them, so drawing results are read through
// ShownMap::Drawn, which waits first, while zoom, layout and scroll ranges are read at once. The
// last test also calls DrawMapPicture directly, without a window.
PatchModule Module(int index, int column, int row, int height, std::string label) {
    PatchModule module;
    module.index = index;
    module.type = 7;
    module.typeName = "OscA";
    module.height = height;
    module.label = std::move(label);
    module.column = column;
    module.row = row;
    return module;
}

// Four columns of modules, `cables` cables from the first to the second.
std::shared_ptr<const MapPlan> Plan(int cables = 2) {
    auto info = std::make_shared<PatchInfo>();
    int index = 1;
    for (int column = 0; column < 4; ++column) {
        // Rows 0, 4 and so on to 36 with height 4 stack ten modules without gap or overlap. Column
        // 0 thus holds indexes 1 to 10, and index 11 is the top of column 1.
        for (int row = 0; row < 40; row += 4, ++index)
            info->poly.modules.push_back(
                Module(index, column, row, 4, "Osc " + std::to_string(index)));
    }
    // Every cable joins module 1 to module 11, so a view that holds both modules has all the
    // cables in view, whatever their number.
    for (int i = 0; i < cables; ++i)
        info->poly.cables.push_back(
            {i % 7, {1, i % 3, ConnectorKind::Output}, {11, 0, ConnectorKind::Input}});
    return PlanPatchMap(info);
}

// The size is set before the window is shown, so the first layout is already made for it.
struct ShownMap {
    PatchMap map;
    explicit ShownMap(std::shared_ptr<const MapPlan> plan, QSize size = QSize(400, 300)) {
        map.resize(size);
        map.SetPlan(std::move(plan));
        map.show();
        if (!QTest::qWaitForWindowExposed(&map))
            qWarning("map not exposed");
        map.setFocus();
    }
    // What the picture shows once it is drawn.
    const MapDrawn& Drawn() {
        // Waiting runs the event loop, which lets the drawing finish. A time-out only warns,
        // because QVERIFY returns without a value and cannot be used here; the caller's own checks
        // then fail or not on what is there.
        if (!QTest::qWaitFor([this] { return !map.Drawing(); }))
            qWarning("the picture was not drawn");
        return map.Drawn();
    }
};

} // namespace

// Qt Test runs the private slots in order and calls the one ending in _data first to get the rows
// for its namesake.
class PatchMapTest : public QObject {
    Q_OBJECT

private slots:
    void zoomKeys_data();
    void zoomKeys();
    void ctrlWheel_zoomsAroundThePointer();
    void zoomedMap_pansByDragging_fitMapHasNothingToPan();
    void levelOfDetail_boundsTheCablesDrawn_data();
    void levelOfDetail_boundsTheCablesDrawn();
    void labels_neverVanish_withALargeFontInASmallPane();
    void pointingAtAModule_namesItAndItsType();
    void pictureStoppedShort_isNotShown_theNewestIs_ofThePatchShown();
};

void PatchMapTest::zoomKeys_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("zoom");
    QTest::newRow("Ctrl+plus") << "Ctrl++" << 1.25;
    QTest::newRow("Ctrl+equals, plus without Shift") << "Ctrl+=" << 1.25;
    QTest::newRow("Ctrl+minus at the fit stays") << "Ctrl+-" << 1.0;
    // Each step multiplies or divides by 1.25: 1.25 * 1.25 / 1.25 = 1.25. The fit, 1.0, is the
    // lower limit.
    QTest::newRow("in, in, out") << "Ctrl++,Ctrl++,Ctrl+-" << 1.25;
    QTest::newRow("in, out: the fit again") << "Ctrl++,Ctrl+-" << 1.0;
    QTest::newRow("Ctrl+0 fits") << "Ctrl++,Ctrl++,Ctrl++,Ctrl+0" << 1.0;
    // Nine steps give about 7.45 and the tenth would give 9.31, so the limit of 8 holds from there
    // on. chopped(1) drops the last comma, which would otherwise leave an empty key after the
    // split.
    QTest::newRow("no further than 8") << QString("Ctrl++,").repeated(20).chopped(1) << 8.0;
}

void PatchMapTest::zoomKeys() {
    QFETCH(QString, keys);
    QFETCH(double, zoom);
    ShownMap shown(Plan());
    for (const QString& key : keys.split(QLatin1Char(','))) {
        const QKeySequence sequence(key);
        QTest::keyClick(&shown.map, sequence[0].key(), sequence[0].keyboardModifiers());
    }
    QCOMPARE(shown.map.Zoom(), zoom);
}

void PatchMapTest::ctrlWheel_zoomsAroundThePointer() {
    ShownMap shown(Plan());
    const QPointF pointer(120, 90);
    // The pointer is in viewport coordinates and the layout in those of the whole map, so the
    // view's origin is added.
    const MapHit before = ModuleAt(shown.map.Layout(), pointer + shown.map.ViewOrigin());
    // Without a module under the pointer the final comparison could pass with null on both sides.
    QVERIFY(before.module != nullptr);
    // A wheel notch is 120 units, so 240 is two zoom steps and the zoom becomes 1.5625.
    QWheelEvent wheel(pointer, shown.map.viewport()->mapToGlobal(pointer), {}, QPoint(0, 240),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(shown.map.viewport(), &wheel);
    QCOMPARE(shown.map.Zoom(), 1.25 * 1.25);
    // Layout and origin are read again because zooming changes both. The plan stays the same, so
    // the module can be compared by its address.
    const MapHit after = ModuleAt(shown.map.Layout(), pointer + shown.map.ViewOrigin());
    QCOMPARE(after.module, before.module);
}

void PatchMapTest::zoomedMap_pansByDragging_fitMapHasNothingToPan() {
    ShownMap shown(Plan());
    QCOMPARE(shown.map.horizontalScrollBar()->maximum(), 0);
    QCOMPARE(shown.map.verticalScrollBar()->maximum(), 0);
    shown.map.SetZoom(3);
    // The drag below needs room to scroll; at the end of a range the origin would move by less
    // than the mouse.
    QVERIFY(shown.map.horizontalScrollBar()->maximum() > 100);
    QVERIFY(shown.map.verticalScrollBar()->maximum() > 100);
    const QPoint origin = shown.map.ViewOrigin();
    QWidget* view = shown.map.viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(view, QPoint(150, 120));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(150, 120));
    // The map follows the mouse, so moving it 50 left and 30 up moves the origin 50 right and 30
    // down.
    QCOMPARE(shown.map.ViewOrigin(), origin + QPoint(50, 30));
    shown.map.ZoomToFit();
    QCOMPARE(shown.map.horizontalScrollBar()->maximum(), 0);
}

// Each limit is tested at its last value and one above it, so a comparison off by one shows up.
void PatchMapTest::levelOfDetail_boundsTheCablesDrawn_data() {
    QTest::addColumn<int>("cables");
    QTest::addColumn<int>("detail");
    QTest::newRow("few: curves") << 10 << int(CableDetail::Curves);
    QTest::newRow("the most curves") << int(kMostCableCurves) << int(CableDetail::Curves);
    QTest::newRow("more: lines") << int(kMostCableCurves) + 1 << int(CableDetail::Lines);
    QTest::newRow("the most lines") << int(kMostCableLines) << int(CableDetail::Lines);
    QTest::newRow("more: counted") << int(kMostCableLines) + 1 << int(CableDetail::Counted);
}

void PatchMapTest::levelOfDetail_boundsTheCablesDrawn() {
    QFETCH(int, cables);
    QFETCH(int, detail);
    ShownMap shown(Plan(cables));
    const MapDrawn& drawn = shown.Drawn();
    // The count covers all cables in view, even at the level where they are no longer drawn one by
    // one.
    QCOMPARE(drawn.cablesInView, std::size_t(cables));
    QCOMPARE(int(drawn.cables), detail);
    QCOMPARE(drawn.boxes, std::size_t(40));
}

void PatchMapTest::labels_neverVanish_withALargeFontInASmallPane() {
    ShownMap shown(Plan(), QSize(220, 120));
    QFont large = shown.map.font();
    large.setPixelSize(24);
    shown.map.setFont(large);
    const MapDrawn& drawn = shown.Drawn();
    // With no boxes at all, the next comparison would pass as 0 == 0.
    QVERIFY(drawn.boxes > 0);
    QCOMPARE(drawn.labels, drawn.boxes);
    const MapMetrics metrics = shown.map.Metrics();
    // The smallest readable label wins over fitting the pane, so this map scrolls even though
    // nobody has zoomed it.
    QVERIFY(shown.map.Layout().labelLine >= metrics.smallestLabelLine);
    QVERIFY(shown.map.Layout().cellWidth >= metrics.smallestLabelWidth);
    // The map does not fit: it scrolls instead.
    QVERIFY(shown.map.verticalScrollBar()->maximum() > 0);
}

void PatchMapTest::pointingAtAModule_namesItAndItsType() {
    ShownMap shown(Plan());
    const PatchMapLayout& layout = shown.map.Layout();
    const MapAreaPlace& place = layout.areas.at(0);
    // The third module has index 3, hence the label "Osc 3". At this size the fitted map has no
    // scroll range, so its layout position serves as the viewport position too.
    const QPointF centre = layout.ModuleBox(place, *place.area->modules.at(2)).center();
    QHelpEvent help(QEvent::ToolTip, centre.toPoint(),
                    shown.map.viewport()->mapToGlobal(centre.toPoint()));
    QApplication::sendEvent(shown.map.viewport(), &help);
    // The comparison is repeated until it holds or time runs out, so the tooltip need not appear
    // at once.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Osc 3 (OscA)"));
}

void PatchMapTest::pictureStoppedShort_isNotShown_theNewestIs_ofThePatchShown() {
    MapPictureOrder order;
    order.plan = Plan(int(kMostCableCurves));
    order.layout = LayOutPatchMap(*order.plan, QSizeF(400, 300), MapMetrics());
    order.view = QRectF(0, 0, 400, 300);
    int looks = 0;
    // The callback answers false twice and true from the third look on, so the drawing is told to
    // stop after it has begun.
    const MapPicture stopped = DrawMapPicture(order, [&looks] { return ++looks > 2; });
    QVERIFY(!stopped.drawn.whole);
    QVERIFY(DrawMapPicture(order, [] { return false; }).drawn.whole);

    // Zooming in three steps at once: whatever was stopped, the picture
    // shown is of the last zoom.
    ShownMap shown(Plan(int(kMostCableCurves)));
    // No events are processed between these calls, so each zoom arrives before the picture for the
    // one before could be awaited.
    shown.map.ZoomIn();
    shown.map.ZoomIn();
    shown.map.ZoomIn();
    QVERIFY(shown.Drawn().whole);
    QCOMPARE(shown.map.Zoom(), 1.25 * 1.25 * 1.25);
    // Equal content and origin show that the picture belongs to the present zoom and scroll
    // position, not to an earlier step.
    QCOMPARE(shown.map.Picture().content, shown.map.Layout().content);
    QCOMPARE(shown.map.Picture().view.topLeft(), QPointF(shown.map.ViewOrigin()));

    // Another patch at once: no picture of the one before is shown meanwhile,
    // nor after.
    const std::shared_ptr<const MapPlan> next = Plan(3);
    shown.map.SetPlan(next);
    // This is checked before any waiting: SetPlan itself must drop the old picture.
    QVERIFY(shown.map.Picture().image.isNull());
    QVERIFY(shown.Drawn().whole);
    // Shared pointers compare by address, so a picture of another plan with equal contents would
    // not pass.
    QCOMPARE(shown.map.Picture().plan, next);
    shown.map.SetPlan(nullptr);
    // Without a plan there must be no picture even after outstanding drawing has ended.
    QVERIFY(QTest::qWaitFor([&] { return !shown.map.Drawing(); }));
    QVERIFY(shown.map.Picture().image.isNull());
}

QTEST_MAIN(PatchMapTest)
#include "PatchMapTest.moc"
