// Where the patch map puts modules and cables, checked on a patch made here,
// without painting: grid places become boxes, the areas stack, the cells
// scale to the space within their bounds, and cables end on their boxes.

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
PatchInfo TwoAreas() {
    PatchInfo info;
    info.form = PatchForm::Dump;
    info.poly.modules = {Module(1, 0, 0, 2, "Osc A"), Module(2, 1, 0, 3), Module(3, 0, 2, 2)};
    info.poly.cables = {Cable(0, 1, 0, 2, 1), Cable(1, 2, 0, 3, 0)};
    info.common.modules = {Module(1, 2, 1, 2)};
    return info;
}

MapMetrics Measures() {
    MapMetrics metrics;
    metrics.margin = 4;
    metrics.titleHeight = 10;
    metrics.areaGap = 6;
    metrics.maxCellWidth = 120;
    metrics.maxCellHeight = 16;
    metrics.minAspect = 3;
    metrics.maxAspect = 17;
    return metrics;
}

TEST(PatchMapLayoutTest, modulesStandAtTheirGridPlaces_voiceAreaOverCommonArea) {
    const PatchInfo info = TwoAreas();
    const PatchMapLayout layout = LayOutPatchMap(info, QSizeF(400, 300), Measures());
    // 3 columns in 392 pixels, but no cell wider than 120; 7 rows in 266, at most 16 tall.
    EXPECT_DOUBLE_EQ(layout.cellWidth, 120);
    EXPECT_DOUBLE_EQ(layout.cellHeight, 16);
    ASSERT_EQ(layout.areas.size(), 2u);

    const MapAreaLayout& poly = layout.areas[0];
    EXPECT_EQ(poly.kind, MapAreaKind::Poly);
    EXPECT_EQ(poly.title, QRectF(4, 4, 392, 10));
    EXPECT_EQ(poly.grid, QRectF(4, 14, 240, 64));
    ASSERT_EQ(poly.modules.size(), 3u);
    EXPECT_EQ(poly.modules[0], QRectF(4, 14, 120, 32));
    EXPECT_EQ(poly.modules[1], QRectF(124, 14, 120, 48)); // three rows tall
    EXPECT_EQ(poly.modules[2], QRectF(4, 46, 120, 32));

    const MapAreaLayout& common = layout.areas[1];
    EXPECT_EQ(common.kind, MapAreaKind::Common);
    EXPECT_EQ(common.title.top(), poly.grid.bottom() + 6);
    EXPECT_EQ(common.grid, QRectF(4, 94, 360, 48));
    ASSERT_EQ(common.modules.size(), 1u);
    EXPECT_EQ(common.modules[0], QRectF(244, 110, 120, 32));
}

TEST(PatchMapLayoutTest, cablesRunFromAnOutputOnTheRightToAnInputOnTheLeft) {
    const PatchInfo info = TwoAreas();
    const PatchMapLayout layout = LayOutPatchMap(info, QSizeF(400, 300), Measures());
    const MapAreaLayout& poly = layout.areas.at(0);
    ASSERT_EQ(poly.cables.size(), 2u);
    // Output 0 of module 1 to input 1 of module 2.
    EXPECT_EQ(poly.cables[0].colour, 0);
    EXPECT_EQ(poly.cables[0].from, QPointF(4 + 120 * 0.88, 14 + 8));
    EXPECT_EQ(poly.cables[0].to, QPointF(124 + 120 * 0.12, 14 + 8 + 8));
    EXPECT_EQ(poly.cables[1].from, QPointF(124 + 120 * 0.88, 14 + 8));
    EXPECT_EQ(poly.cables[1].to, QPointF(4 + 120 * 0.12, 46 + 8));
    EXPECT_TRUE(layout.areas.at(1).cables.empty());
}

TEST(PatchMapLayoutTest, connectorsStepDownAHalfRow_butStayOnTheirBox) {
    const QRectF box(0, 0, 100, 20); // two rows of 10
    EXPECT_EQ(ConnectorPoint(box, {1, 0, ConnectorKind::Input}, 10), QPointF(12, 5));
    EXPECT_EQ(ConnectorPoint(box, {1, 1, ConnectorKind::Input}, 10), QPointF(12, 10));
    EXPECT_EQ(ConnectorPoint(box, {1, 2, ConnectorKind::Output}, 10), QPointF(88, 15));
    EXPECT_EQ(ConnectorPoint(box, {1, 9, ConnectorKind::Output}, 10), QPointF(88, 15));
}

struct ScaleCase {
    const char* name;
    QSizeF space;
    double cellWidth;
    double cellHeight;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchMapScaleTest : public testing::TestWithParam<ScaleCase> {};

// The patch of TwoAreas has 3 columns and 7 rows with its areas stacked (the
// titles, gap and margins take 34 pixels of height and 8 of width), 5 columns
// and 4 rows side by side (18 of height, 14 of width).
TEST_P(PatchMapScaleTest, cellsFitTheSpace_withinTheirBounds) {
    const PatchMapLayout layout = LayOutPatchMap(TwoAreas(), GetParam().space, Measures());
    EXPECT_NEAR(layout.cellWidth, GetParam().cellWidth, 1e-9);
    EXPECT_NEAR(layout.cellHeight, GetParam().cellHeight, 1e-9);
    ASSERT_EQ(layout.areas.size(), 2u);
    const QRectF used = layout.areas[0].title.united(layout.areas[1].grid);
    EXPECT_LE(used.right(), GetParam().space.width() - 4 + 1e-9);
    EXPECT_LE(used.bottom(), GetParam().space.height() - 4 + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, PatchMapScaleTest,
    testing::Values(ScaleCase{"roomy_boundedBySize", {400, 300}, 120, 16},
                    ScaleCase{"narrow_cellsNoFlatterThanTheLeast", {98, 1000}, 30, 10},
                    ScaleCase{"wideAndLow_areasSideBySide", {600, 80}, 117.2, 15.5},
                    ScaleCase{"low_cellsNoFlatterThanTheEditors", {2000, 30}, 51, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PatchMapLayoutTest, nothingIsLaidOut_withoutModulesOrRoom) {
    EXPECT_TRUE(LayOutPatchMap(PatchInfo{}, QSizeF(400, 300), Measures()).areas.empty());
    EXPECT_TRUE(LayOutPatchMap(TwoAreas(), QSizeF(8, 300), Measures()).areas.empty());
    EXPECT_TRUE(LayOutPatchMap(TwoAreas(), QSizeF(400, 18), Measures()).areas.empty());
}

TEST(PatchMapLayoutTest, wideLowSpace_putsTheAreasSideBySide) {
    const PatchInfo info = TwoAreas();
    const PatchMapLayout layout = LayOutPatchMap(info, QSizeF(600, 80), Measures());
    ASSERT_EQ(layout.areas.size(), 2u);
    const MapAreaLayout& poly = layout.areas[0];
    const MapAreaLayout& common = layout.areas[1];
    EXPECT_EQ(poly.title.topLeft(), QPointF(4, 4));
    EXPECT_DOUBLE_EQ(poly.grid.top(), 14);
    EXPECT_DOUBLE_EQ(common.grid.top(), 14);
    EXPECT_DOUBLE_EQ(common.title.left(), poly.grid.right() + 6);
    EXPECT_DOUBLE_EQ(common.title.width(), common.grid.width());
    EXPECT_EQ(common.modules.at(0),
              QRectF(common.grid.left() + 2 * layout.cellWidth, 14 + layout.cellHeight,
                     layout.cellWidth, 2 * layout.cellHeight));
}

TEST(PatchMapLayoutTest, aPatchWithACommonAreaOnly_startsAtTheTop) {
    PatchInfo info = TwoAreas();
    info.poly = {};
    const PatchMapLayout layout = LayOutPatchMap(info, QSizeF(400, 300), Measures());
    ASSERT_EQ(layout.areas.size(), 1u);
    EXPECT_EQ(layout.areas[0].kind, MapAreaKind::Common);
    EXPECT_EQ(layout.areas[0].title.top(), 4);
}

TEST(PatchMapLayoutTest, cableToAModuleTheAreaLacks_isLeftOut) {
    PatchInfo info = TwoAreas();
    info.poly.cables.push_back(Cable(2, 1, 0, 9, 0));
    EXPECT_EQ(LayOutPatchMap(info, QSizeF(400, 300), Measures()).areas[0].cables.size(), 2u);
}

TEST(PatchMapLayoutTest, pointOnABox_findsItsModule) {
    const PatchInfo info = TwoAreas();
    const PatchMapLayout layout = LayOutPatchMap(info, QSizeF(400, 300), Measures());
    const MapHit second = ModuleAt(layout, QPointF(130, 50));
    ASSERT_NE(second.module, nullptr);
    EXPECT_EQ(second.module->index, 2);
    EXPECT_EQ(second.area->kind, MapAreaKind::Poly);
    const MapHit common = ModuleAt(layout, QPointF(250, 120));
    ASSERT_NE(common.module, nullptr);
    EXPECT_EQ(common.area->kind, MapAreaKind::Common);
    EXPECT_EQ(ModuleAt(layout, QPointF(130, 70)).module, nullptr); // below module 2
    EXPECT_EQ(ModuleAt(layout, QPointF(1, 1)).module, nullptr);
}

TEST(PatchMapLayoutTest, caption_isTheLabel_elseTheTypesName_elseItsNumber) {
    EXPECT_EQ(ModuleCaption(Module(1, 0, 0, 2, "  Bass \xe9")), QString::fromUtf8("Bass \xc3\xa9"));
    EXPECT_EQ(ModuleCaption(Module(1, 0, 0, 2, "   ")), QStringLiteral("Osc"));
    EXPECT_EQ(ModuleCaption(Module(1, 0, 0, 2, "", "")), QStringLiteral("Type 7"));
    EXPECT_EQ(ModuleDescription(Module(1, 0, 0, 2, "Bass")), QStringLiteral("Bass (Osc)"));
    EXPECT_EQ(ModuleDescription(Module(1, 0, 0, 2, "")), QStringLiteral("Osc"));
}

} // namespace
} // namespace kestrum
