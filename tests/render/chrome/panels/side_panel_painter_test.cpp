// The side panel's frame and tab strip, the Block, Grid, Text, Opts and Solar tabs, and the
// row painters they are built from.
#include <numbers>

#include "core/geometry/affine_function.h"
#include "render/chrome/panels/side_panel_rows.h"
#include "tests/render/chrome/panels/side_panel_fixture.h"

namespace kv::ui::testing {
namespace {

// Paints the side panel one tab at a time from a prepared document and compares captions, values
// and rectangles in the trace. The tab index passed to the paint picks the content, while the
// document supplies the values, so a test changes the document and paints again to see the effect.
// Values are found through their label, as the text drawn right after it, which makes the drawing
// order of label and value part of what is tested. The last test skips the tabs and calls the row
// painters directly.
TEST_F(SidePanelTest, FirstTabReadsSuchWhileASuchResultIsShown) {
  paintPanel(0);
  EXPECT_NE(trace.findText("Prop"), nullptr);
  EXPECT_EQ(trace.findText("Such"), nullptr);
  // The same tab index is painted again; only this flag changes the caption.
  document.suchResults.active = 1;
  paintPanel(0);
  const DrawRecord* such = trace.findText("Such");
  ASSERT_NE(such, nullptr);
  EXPECT_EQ(trace.findText("Prop"), nullptr);
  EXPECT_TRUE(sameColor(such->color, textColor()));
}

TEST_F(SidePanelTest, TabsSplitTheWidthAndTheLastEndsAtTheRightEdge) {
  // W = 248 is not a multiple of 7.
  const float w7 = (kR - kL) / 7.0f;
  paintPanel(6);
  const char* captions[] = {"Prop", "Block", "Layer", "Grid", "Text", "Opts", "Solar"};
  for (int t = 0; t < 7; ++t) {
    SCOPED_TRACE(captions[t]);
    const DrawRecord* caption = trace.findText(captions[t]);
    ASSERT_NE(caption, nullptr);
    // The last tab ends at R itself, not at a sum of seven rounded widths, so no sliver is left at
    // the right edge.
    const float right = t == 6 ? kR : kL + static_cast<float>(t + 1) * w7;
    expectRect(caption->rect, kL + static_cast<float>(t) * w7, kT + 8.0f, right, kT + 32.0f);
    EXPECT_EQ(caption->alignment, platform::TextAlignment::Center);
    EXPECT_TRUE(sameColor(caption->color, t == 6 ? textColor() : textMutedColor()));
  }
  // Just one bar may exist at this height: the one under the active tab. Its radius of 1.5 is half
  // its height of 3, which rounds the ends fully.
  const auto bars = atTop(DrawKind::FillRoundedRect, kT + 34.0f);
  ASSERT_EQ(bars.size(), 1u);
  expectRect(bars[0]->rect, kL + 6.0f * w7, kT + 34.0f, kR, kT + 37.0f);
  EXPECT_FLOAT_EQ(bars[0]->radius, 1.5f);
  EXPECT_EQ(rgbOf(bars[0]->color), kAccent);
}

class BlockTabTest : public SidePanelTest {
 protected:
  std::uint32_t define(const char* name) {
    // The base point needs padding in one coordinate only, so the shown text "1.25, -2.50" proves
    // two fixed decimals.
    return document.blocks.addDefinition(name, "", Vec2{1.25, -2.5});
  }
  std::uint64_t place(std::uint32_t definition) {
    return document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
  }
};

TEST_F(BlockTabTest, TheBlockEditInstanceWinsOverASelectedOne) {
  const std::uint32_t door = define("DOOR");
  const std::uint32_t window = define("WINDOW");
  const std::uint64_t selected = place(door);
  const std::uint64_t edited = place(window);
  // A second WINDOW instance makes the counts differ, 1 for DOOR and 2 for WINDOW, so a count
  // taken from the wrong definition is noticed.
  place(window);
  document.setInstanceSelection({selected});
  paintPanel(1);
  EXPECT_EQ(valueOf("Name"), "DOOR");
  EXPECT_EQ(valueOf("Instances"), "1");

  // The selection of DOOR stays in place, so the second paint has both sources to choose from.
  document.blockEditStack = {edited};
  paintPanel(1);
  EXPECT_EQ(valueOf("Name"), "WINDOW");
  EXPECT_EQ(valueOf("Definition"), "#" + std::to_string(window));
  EXPECT_EQ(valueOf("Base"), "1.25, -2.50");
  EXPECT_EQ(valueOf("Instances"), "2");
  EXPECT_EQ(valueOf("Source"), "Native block");
  const DrawRecord* close = trace.findText("Close Edit");
  ASSERT_NE(close, nullptr);
  // Two buttons share the width with a gap of 8: (248 - 8) / 2 = 120 each.
  const float half = (kR - kL - 8.0f) / 2.0f;
  expectRect(close->rect, kL, kT + 304.0f, kL + half, kT + 336.0f);
  const auto fills = atTop(DrawKind::FillRoundedRect, kT + 304.0f);
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(rgbOf(fills[0]->color), kAccentSoft);
  const DrawRecord* hint = trace.findText("Exit block edit: Ctrl+Space or Close Edit");
  ASSERT_NE(hint, nullptr);
  expectRect(hint->rect, kL, kT + 379.6f, kR, kT + 408.4f);
}

TEST_F(BlockTabTest, TwoSelectedInstancesShowTheFallback) {
  const std::uint32_t door = define("DOOR");
  // Both instances belong to the same definition, yet the tab still falls back: it describes a
  // block only when a single instance is selected or one is being edited.
  document.setInstanceSelection({place(door), place(door)});
  paintPanel(1);
  EXPECT_EQ(valueOf("Definition"), "Select or double-click a block");
  EXPECT_EQ(valueOf("Mode"), "Host drawing");
  EXPECT_EQ(trace.findText("Edit Definition"), nullptr);
}

TEST_F(BlockTabTest, AReferenceShowsItsPathAndMovesTheButtonsDown) {
  // The Path row of a reference pushes the buttons down by 38, from 304 to 342.
  const struct {
    bool reference;
    bool overlay;
    const char* source;
    float buttons;
  } cases[] = {{false, false, "Native block", 304.0f},
               {true, false, "XREF attachment", 342.0f},
               {true, true, "XREF overlay", 342.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // A fresh document per case keeps the previous PLAN, its instance and its reference path out
    // of the count and the lookup.
    document = Document{};
    const std::uint32_t plan = define("PLAN");
    if (c.reference) {
      ASSERT_TRUE(document.blocks.setDefinitionXrefPath(plan, true, c.overlay, "refs/plan.dwg"));
    }
    document.setInstanceSelection({place(plan)});
    paintPanel(1);
    EXPECT_EQ(valueOf("Source"), c.source);
    EXPECT_EQ(trace.findText("Path") != nullptr, c.reference);
    if (c.reference) {
      EXPECT_EQ(valueOf("Path"), "refs/plan.dwg");
    }
    const DrawRecord* edit = trace.findText("Edit Definition");
    ASSERT_NE(edit, nullptr);
    EXPECT_FLOAT_EQ(edit->rect.top, kT + c.buttons);
    const DrawRecord* base = trace.findText("Set Base Point...");
    ASSERT_NE(base, nullptr);
    // The second button is 38 below the first: a height of 32 and a gap of 6.
    expectRect(base->rect, kL, kT + c.buttons + 38.0f, kR, kT + c.buttons + 70.0f);
    EXPECT_EQ(trace.findText("Exit block edit: Ctrl+Space or Close Edit"), nullptr);
  }
}

TEST_F(BlockTabTest, TheInstanceCountFollowsChangesOfTheBlockTree) {
  const std::uint32_t door = define("DOOR");
  const std::uint32_t other = define("OTHER");
  document.setInstanceSelection({place(door)});
  // An instance of another definition must leave DOOR's count at 1.
  place(other);
  paintPanel(1);
  EXPECT_EQ(valueOf("Instances"), "1");
  // The selection is unchanged here, so the count has to follow the block tree and not just the
  // selection.
  place(door);
  paintPanel(1);
  EXPECT_EQ(valueOf("Instances"), "2");
  // Another drawing with the same ids is counted on its own.
  Document copy = document;
  copy.blocks.addInstance(door, AffineFunction2D{}, 0, 0, "");
  // paintPanel uses the fixture's own document, so the copy is passed to the renderer directly.
  // Its third DOOR instance must not be hidden by the count of 2 just painted for the original.
  paintWith([&] { renderer.drawSidePanel(layout, copy, false, false, 1, nullptr, 0, ""); });
  EXPECT_EQ(valueOf("Instances"), "3");
}

TEST_F(SidePanelTest, GridTextAndOptsShowTheDrawingsSettings) {
  // The angle is stored in radians and shown in degrees: pi / 6 becomes 30.0.
  document.gridAngle = std::numbers::pi / 6.0;
  // Major lines are shown at ten times the snap spacing: 2.5 gives 25.00 mm.
  document.drafting.gridSnapSpacing = 2.5;
  document.drafting.gridSnap = 0;
  document.textLineSpacing = 1.2;
  document.textHeight = 3.5;
  // The top byte is left out of the text, so 0xFF0A0B0C reads #0A0B0C, with the leading zero of
  // each part kept.
  document.viewportBackground = 0xFF0A0B0C;
  gridVisible = true;

  paintPanel(3);
  for (const char* shown :
       {"30.0 deg", "2.50 mm", "25.00 mm", "Vestrogrip  OFF", "Reset Grid Origin / Angle"}) {
    SCOPED_TRACE(shown);
    EXPECT_NE(trace.findText(shown), nullptr);
  }
  EXPECT_EQ(valueOf("Major"), "25.00 mm");
  const DrawRecord* visible = trace.findText("Grid Visible  ON");
  ASSERT_NE(visible, nullptr);
  expectRect(visible->rect, kL, kT + 52.0f, kR, kT + 82.0f);
  const auto outlines = atTop(DrawKind::StrokeRoundedRect, kT + 52.0f);
  ASSERT_EQ(outlines.size(), 1u);  // only the active button has one
  // The button at this height is off and so has no outline, unlike Grid Visible above it.
  EXPECT_EQ(atTop(DrawKind::StrokeRoundedRect, kT + 90.0f).size(), 0u);

  paintPanel(4);
  const DrawRecord* leading = trace.findText("1.20 x");
  ASSERT_NE(leading, nullptr);
  expectRect(leading->rect, kL + 96.0f, kT + 204.0f, kR - 32.0f, kT + 232.0f);
  EXPECT_NE(trace.findText("3.5 mm"), nullptr);
  EXPECT_EQ(valueOf("Font"), "txt.shx");

  paintPanel(5);
  EXPECT_EQ(valueOf("Canvas"), "#0A0B0C");
  const DrawRecord* cycle = trace.findText("Cycle Background");
  ASSERT_NE(cycle, nullptr);
  EXPECT_FLOAT_EQ(cycle->rect.top, kT + 280.0f);

  paintPanel(6);
  EXPECT_EQ(valueOf("Shadow"), "SURFACE \u00B7 Plot OFF");
}

TEST_F(SidePanelTest, RowPaintersDrawTheirBoxesAndButtons) {
  paintWith([&] {
    SidePanelRows rows(renderer, document, kL, kR);
    // An empty value must still get its box, which starts 72 right of the label's edge.
    rows.propertyRow(100.0f, "Empty", "");
    rows.smallButton({kL, 140.0f, kR, 170.0f}, "On", true);
    rows.smallButton({kL, 180.0f, kR, 210.0f}, "Off", false);
    // rowTop is a running position: layerStatusRow draws at it and then moves it on by 32, from
    // 220 to 252. propertyRow and smallButton take their position as an argument instead.
    rows.rowTop = 220.0f;
    rows.layerStatusRow(1, "Color", "#FFFFFF", true);
    EXPECT_FLOAT_EQ(rows.rowTop, 252.0f);
  });
  const auto box = atTop(DrawKind::FillRoundedRect, 100.0f);
  ASSERT_EQ(box.size(), 1u);
  expectRect(box[0]->rect, kL + 72.0f, 100.0f, kR, 130.0f);
  const auto activeOutline = atTop(DrawKind::StrokeRoundedRect, 140.0f);
  ASSERT_EQ(activeOutline.size(), 1u);
  EXPECT_EQ(rgbOf(activeOutline[0]->color), kAccent);
  // The active outline is the accent at 0.48 opacity, while the fill beneath uses the soft accent.
  EXPECT_FLOAT_EQ(activeOutline[0]->color.alpha, 0.48f);
  EXPECT_EQ(rgbOf(atTop(DrawKind::FillRoundedRect, 140.0f)[0]->color), kAccentSoft);
  EXPECT_TRUE(atTop(DrawKind::StrokeRoundedRect, 180.0f).empty());
  // The colour dot puts the value 25 right of the value box's left edge.
  const DrawRecord* value = trace.findText("#FFFFFF");
  ASSERT_NE(value, nullptr);
  expectRect(value->rect, kL + 24.0f + 64.0f + 25.0f, 220.0f, kR - 5.0f, 250.0f);
}

}  // namespace
}  // namespace kv::ui::testing
