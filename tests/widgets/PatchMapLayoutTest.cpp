// Where the patch map puts modules and cables, checked on patches made here,
// without painting: what the plan keeps of a patch, grid places become boxes,
// the areas stack or stand side by side, and the cells fill the pane within
// their bounds for panes and fonts of every size, scrolling rather than
// shrinking a label below the readable.

#include "widgets/PatchMapLayout.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

PatchModule Module(int index, int column, int row, int height, std::string label = "",
                   std::string_view typeName = "Osc") {
    PatchModule module;
    module.index = index;
    module.type = 7;
    module.typeName = typeName;
    module.height = height;
    module.label = std::move(label);
    module.column = column;
    module.row = row;
    return module;
}

PatchCable Cable(int colour, int fromModule, int fromConnector, int toModule, int toConnector) {
    return {colour,
            {fromModule, fromConnector, ConnectorKind::Output},
            {toModule, toConnector, ConnectorKind::Input}};
}

// Voice area: 2 columns and 4 rows; common area: 3 columns and 3 rows.
std::shared_ptr<const PatchInfo> TwoAreas() {
    auto info = std::make_shared<PatchInfo>();
    info->form = PatchForm::Dump;
    info->poly.modules = {Module(1, 0, 0, 2, "Osc A"), Module(2, 1, 0, 3), Module(3, 0, 2, 2)};
    info->poly.cables = {Cable(0, 1, 0, 2, 1), Cable(1, 2, 0, 3, 0)};
    info->common.modules = {Module(1, 2, 1, 2)};
    return info;
}

// Four columns of modules two to six rows tall, about 58 rows in all: the
// shape of a large real patch.
std::shared_ptr<const PatchInfo> FourColumns() {
    auto info = std::make_shared<PatchInfo>();
    int index = 1;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 56;) {
            const int height = 2 + (index % 5);
            info->poly.modules.push_back(Module(index++, column, row, height));
            row += height;
        }
    }
    return info;
}

MapMetrics Measures() {
    MapMetrics metrics;
    metrics.margin = 4;
    metrics.titleHeight = 10;
    metrics.areaGap = 6;
    metrics.labelLine = 14;
    metrics.smallestLabelLine = 10;
    metrics.smallestLabelWidth = 30;
    metrics.minAspect = 3;
    metrics.maxAspect = 34;
    metrics.mostLinesPerCell = 1.5;
    return metrics;
}

PatchMapLayout LayOut(const std::shared_ptr<const PatchInfo>& info, QSizeF pane,
                      const MapMetrics& metrics = Measures(), double zoom = 1) {
    static std::vector<std::shared_ptr<const MapPlan>> plans; // outlive the layouts
    plans.push_back(PlanPatchMap(info));
    return LayOutPatchMap(*plans.back(), pane, metrics, zoom);
}

TEST(PatchMapPlanTest, keepsModulesOnTheGrid_oneForEachPlace_andCablesBetweenThem) {
    auto info = std::make_shared<PatchInfo>(*TwoAreas());
    info->poly.modules.push_back(Module(4, 0, 0, 5, "under Osc A"));
    info->poly.modules.push_back(Module(5, kGridColumns, 0, 2, "far right"));
    info->poly.modules.push_back(Module(6, 0, -2, 2, "above"));
    info->poly.cables.push_back(Cable(2, 5, 0, 1, 0)); // from a module off the grid
    const std::shared_ptr<const MapPlan> plan = PlanPatchMap(info);
    ASSERT_EQ(plan->areas.size(), 2u);
    const MapArea& poly = plan->areas[0];
    EXPECT_EQ(poly.kind, MapAreaKind::Poly);
    EXPECT_EQ(poly.extent, (GridExtent{2, 5}));
    ASSERT_EQ(poly.modules.size(), 3u);
    EXPECT_EQ(poly.modules[0]->index, 1);
    EXPECT_EQ(poly.modules[1]->index, 2);
    EXPECT_EQ(poly.modules[2]->index, 3);
    ASSERT_EQ(poly.cables.size(), 2u);
    // Output 0 of module 1 to input 1 of module 2, in grid units.
    EXPECT_EQ(poly.cables[0], (MapCable{0, QPointF(0.95, 0.5), QPointF(1.05, 1.0), true}));
    EXPECT_EQ(plan->areas[1].kind, MapAreaKind::Common);
    EXPECT_EQ(plan->smallestModuleRows, 2);
}

TEST(PatchMapPlanTest, patchWithoutModulesOnTheGrid_plansNoArea) {
    EXPECT_TRUE(PlanPatchMap(nullptr)->areas.empty());
    auto info = std::make_shared<PatchInfo>();
    info->common.modules = {Module(1, 999999999, 0, 2), Module(2, 0, -1, 2)};
    EXPECT_TRUE(PlanPatchMap(info)->areas.empty());
}

TEST(PatchMapPlanTest, connectorsStepDownAHalfRowFromTheTop_butStayOnTheirBox) {
    const PatchModule module = Module(1, 3, 10, 2);
    EXPECT_EQ(ConnectorPoint(module, {1, 0, ConnectorKind::Input}), QPointF(3.05, 10.5));
    EXPECT_EQ(ConnectorPoint(module, {1, 1, ConnectorKind::Input}), QPointF(3.05, 11.0));
    EXPECT_EQ(ConnectorPoint(module, {1, 1, ConnectorKind::Output}), QPointF(3.95, 11.0));
    EXPECT_EQ(ConnectorPoint(module, {1, 9, ConnectorKind::Output}), QPointF(3.95, 11.5));
}

// 3 columns and 7 rows stacked in a pane of 368 by 300: the room is 360 by 266,
// which gives cells 120 by 38; no taller than 1.5 label lines, 21.
TEST(PatchMapLayoutTest, modulesStandAtTheirGridPlaces_voiceAreaOverCommonArea) {
    const PatchMapLayout layout = LayOut(TwoAreas(), QSizeF(368, 300));
    EXPECT_DOUBLE_EQ(layout.cellWidth, 120);
    EXPECT_DOUBLE_EQ(layout.cellHeight, 21);
    EXPECT_DOUBLE_EQ(layout.labelLine, 14);
    ASSERT_EQ(layout.areas.size(), 2u);

    const MapAreaPlace& poly = layout.areas[0];
    EXPECT_EQ(poly.area->kind, MapAreaKind::Poly);
    EXPECT_EQ(poly.title, QRectF(4, 4, 360, 10));
    EXPECT_EQ(poly.grid, QRectF(4, 14, 240, 84));
    const auto& modules = poly.area->modules;
    EXPECT_EQ(layout.ModuleBox(poly, *modules[0]), QRectF(4, 14, 120, 42));
    EXPECT_EQ(layout.ModuleBox(poly, *modules[1]), QRectF(124, 14, 120, 63)); // three rows tall
    EXPECT_EQ(layout.ModuleBox(poly, *modules[2]), QRectF(4, 56, 120, 42));
    EXPECT_EQ(layout.ToPixels(poly, poly.area->cables[0].from), QPointF(4 + 0.95 * 120, 14 + 10.5));

    const MapAreaPlace& common = layout.areas[1];
    EXPECT_EQ(common.area->kind, MapAreaKind::Common);
    EXPECT_EQ(common.title.top(), poly.grid.bottom() + 6);
    EXPECT_EQ(common.grid, QRectF(4, 114, 360, 63));
    EXPECT_EQ(layout.ModuleBox(common, *common.area->modules[0]), QRectF(244, 135, 120, 42));
    EXPECT_EQ(layout.content, QSizeF(368, 181));
}

TEST(PatchMapLayoutTest, wideLowPane_putsTheAreasSideBySide) {
    const PatchMapLayout layout = LayOut(TwoAreas(), QSizeF(600, 80));
    ASSERT_EQ(layout.areas.size(), 2u);
    const MapAreaPlace& poly = layout.areas[0];
    const MapAreaPlace& common = layout.areas[1];
    EXPECT_EQ(poly.title.topLeft(), QPointF(4, 4));
    EXPECT_DOUBLE_EQ(poly.grid.top(), 14);
    EXPECT_DOUBLE_EQ(common.grid.top(), 14);
    EXPECT_DOUBLE_EQ(common.title.left(), poly.grid.right() + 6);
    EXPECT_DOUBLE_EQ(common.title.width(), common.grid.width());
    EXPECT_EQ(layout.ModuleBox(common, *common.area->modules[0]),
              QRectF(common.grid.left() + 2 * layout.cellWidth, 14 + layout.cellHeight,
                     layout.cellWidth, 2 * layout.cellHeight));
}

TEST(PatchMapLayoutTest, aPatchWithACommonAreaOnly_startsAtTheTop) {
    auto info = std::make_shared<PatchInfo>(*TwoAreas());
    info->poly = {};
    const PatchMapLayout layout = LayOut(info, QSizeF(400, 300));
    ASSERT_EQ(layout.areas.size(), 1u);
    EXPECT_EQ(layout.areas[0].area->kind, MapAreaKind::Common);
    EXPECT_EQ(layout.areas[0].title.top(), 4);
}

TEST(PatchMapLayoutTest, zoom_growsCellsAndLabels_andTheContent) {
    const PatchMapLayout fit = LayOut(TwoAreas(), QSizeF(368, 300));
    const PatchMapLayout zoomed = LayOut(TwoAreas(), QSizeF(368, 300), Measures(), 2);
    EXPECT_DOUBLE_EQ(zoomed.cellWidth, 2 * fit.cellWidth);
    EXPECT_DOUBLE_EQ(zoomed.cellHeight, 2 * fit.cellHeight);
    EXPECT_DOUBLE_EQ(zoomed.labelLine, 28);
    EXPECT_GT(zoomed.content.width(), 368);
    EXPECT_GT(zoomed.content.height(), 300);
}

TEST(PatchMapLayoutTest, pointOnABox_findsItsModule) {
    const PatchMapLayout layout = LayOut(TwoAreas(), QSizeF(368, 300));
    const MapHit second = ModuleAt(layout, QPointF(130, 70));
    ASSERT_NE(second.module, nullptr);
    EXPECT_EQ(second.module->index, 2);
    EXPECT_EQ(second.place->area->kind, MapAreaKind::Poly);
    const MapHit common = ModuleAt(layout, QPointF(250, 140));
    ASSERT_NE(common.module, nullptr);
    EXPECT_EQ(common.place->area->kind, MapAreaKind::Common);
    EXPECT_EQ(ModuleAt(layout, QPointF(130, 90)).module, nullptr); // below module 2
    EXPECT_EQ(ModuleAt(layout, QPointF(1, 1)).module, nullptr);
}

TEST(PatchMapLayoutTest, caption_isTheLabel_elseTheTypesName_elseItsNumber) {
    EXPECT_EQ(ModuleCaption(Module(1, 0, 0, 2, "  Bass \xe9")), QString::fromUtf8("Bass \xc3\xa9"));
    EXPECT_EQ(ModuleCaption(Module(1, 0, 0, 2, "   ")), QStringLiteral("Osc"));
    EXPECT_EQ(ModuleCaption(Module(1, 0, 0, 2, "", "")), QStringLiteral("Type 7"));
    EXPECT_EQ(ModuleCaption(Module(1, 0, 0, 2, std::string(5'000'000, 'x'))).size(), 64);
    EXPECT_EQ(ModuleDescription(Module(1, 0, 0, 2, "Bass")), QStringLiteral("Bass (Osc)"));
    EXPECT_EQ(ModuleDescription(Module(1, 0, 0, 2, "")), QStringLiteral("Osc"));
}

// The measures of a font whose lines are `line` pixels tall, as the map takes
// them: its smallest label four fifths of it.
MapMetrics FontOf(double line) {
    MapMetrics metrics;
    metrics.titleHeight = line;
    metrics.labelLine = line;
    metrics.smallestLabelLine = 0.8 * line;
    metrics.smallestLabelWidth = 3 * line;
    return metrics;
}

enum class Fills { Width, Height, Neither, Scrolls };

struct GeometryCase {
    const char* name;
    bool fourColumns; // else TwoAreas
    QSizeF pane;
    double fontLine;
    Fills fills;
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchMapGeometryTest : public testing::TestWithParam<GeometryCase> {};

// Whatever the pane and the font: the cells keep their flatness within
// bounds, the smallest module holds a label no smaller than readable, and the
// map fills the pane across or down, or stops at the largest cell the labels
// warrant; where the pane is too small for readable labels it scrolls.
TEST_P(PatchMapGeometryTest, cellsFillThePane_labelsStayReadable) {
    const GeometryCase& c = GetParam();
    const MapMetrics metrics = FontOf(c.fontLine);
    const std::shared_ptr<const PatchInfo> patch = c.fourColumns ? FourColumns() : TwoAreas();
    const PatchMapLayout layout = LayOut(patch, c.pane, metrics);
    ASSERT_FALSE(layout.areas.empty());
    const double aspect = layout.cellWidth / layout.cellHeight;
    EXPECT_GE(aspect, metrics.minAspect - 1e-9);
    EXPECT_LE(aspect, metrics.maxAspect + 1e-9);
    EXPECT_GE(layout.labelLine, metrics.smallestLabelLine);
    EXPECT_LE(layout.labelLine, metrics.labelLine);
    EXPECT_GE(2 * layout.cellHeight + 1e-9, layout.labelLine) << "a module of two rows holds it";
    EXPECT_GE(layout.cellWidth + 1e-9, metrics.smallestLabelWidth);
    const double across = layout.content.width();
    const double down = layout.content.height();
    switch (c.fills) {
    case Fills::Width:
        EXPECT_NEAR(across, c.pane.width(), 1e-6);
        EXPECT_LE(down, c.pane.height() + 1e-6);
        break;
    case Fills::Height:
        EXPECT_NEAR(down, c.pane.height(), 1e-6);
        EXPECT_LE(across, c.pane.width() + 1e-6);
        break;
    case Fills::Neither: // the cells are as tall as the labels warrant
        EXPECT_DOUBLE_EQ(layout.cellHeight, metrics.mostLinesPerCell * metrics.labelLine);
        EXPECT_LE(across, c.pane.width() + 1e-6);
        EXPECT_LE(down, c.pane.height() + 1e-6);
        break;
    case Fills::Scrolls: // at the least cell a readable label needs, across or down
        EXPECT_TRUE(across > c.pane.width() || down > c.pane.height());
        EXPECT_TRUE(std::abs(2 * layout.cellHeight - metrics.smallestLabelLine) < 1e-6 ||
                    std::abs(layout.cellWidth - metrics.smallestLabelWidth) < 1e-6);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PanesAndFonts, PatchMapGeometryTest,
    testing::Values(
        // The details pane of a 1600 by 1000 window.
        GeometryCase{"large_fourColumns_fillsTheWidth", true, {880, 520}, 13, Fills::Width},
        GeometryCase{"large_largeFont_fillsTheWidth", true, {880, 780}, 20, Fills::Width},
        GeometryCase{"tall_fourColumns_fillsTheWidth", true, {500, 1000}, 13, Fills::Width},
        GeometryCase{"large_smallPatch_asTallAsItsLabels", false, {880, 520}, 13, Fills::Neither},
        GeometryCase{"narrow_smallPatch_fillsTheWidth", false, {150, 900}, 13, Fills::Width},
        GeometryCase{"narrower_smallPatch_scrolls", false, {120, 900}, 13, Fills::Scrolls},
        GeometryCase{"wideLow_smallPatch_fillsTheHeight", false, {2000, 90}, 13, Fills::Height},
        // A 1024 by 600 screen, and with a large font.
        GeometryCase{"small_fourColumns_scrolls", true, {420, 180}, 13, Fills::Scrolls},
        GeometryCase{"small_largeFont_scrolls", true, {420, 180}, 20, Fills::Scrolls},
        GeometryCase{"small_smallPatch_largeFont_sideBySide", false, {420, 180}, 20, Fills::Width},
        GeometryCase{"noRoomAtAll_scrolls", false, {0, 0}, 13, Fills::Scrolls}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrum
