// The pane selector, split divider and VIEW CONTROL panel, and the document tabs and rail.
#include "tests/render/chrome/panels/chrome_fixture.h"

namespace kv::ui::testing {
namespace {

TEST_F(ChromeTest, VerticalSplitDividesTheCanvasAtItsRatio) {
  layout.canvas = {0, 100, 1000, 600};
  split.mode = SplitViewState::kVertical;
  split.ratio = 0.5;
  // A divider of width 3 is centred on 1000 × 0.5 = 500, so it spans 498.5 to 501.5 whichever pane
  // is active.
  for (const int pane : {0, 1}) {
    SCOPED_TRACE(pane);
    split.activePane = pane;
    paintWith([&] { renderer.drawPaneSelector(layout, split); });
    const auto bars = trace.ofKind(DrawKind::FillRect);
    ASSERT_EQ(bars.size(), 1u);
    expectRect(bars[0]->rect, 498.5f, 100, 501.5f, 600);
    // The frame round the active pane must be the last record, so it lies over the divider and the
    // buttons. It stops at the divider's near edge: pane 0 ends at 498.5 and pane 1 starts at
    // 501.5.
    const DrawRecord& frameRecord = trace.records.back();
    ASSERT_EQ(frameRecord.kind, DrawKind::StrokeRoundedRect);
    if (pane == 0) expectRect(frameRecord.rect, 0, 100, 498.5f, 600);
    if (pane == 1) expectRect(frameRecord.rect, 501.5f, 100, 1000, 600);
  }
}

TEST_F(ChromeTest, SplitSwitchShowsItsStateInTheTrack) {
  split.mode = SplitViewState::kHorizontal;
  paintChrome();
  // With the split on, the knob stands at the right end, so this point shows bare track in its
  // "on" colour.
  EXPECT_EQ(pixel(25, 789), 0x4F9B84u);
  split.mode = SplitViewState::kOff;
  paintChrome();
  // The knob moved left, over (25, 789); the grey track shows at its right end.
  EXPECT_EQ(pixel(50, 789), 0xE5E5EAu);
  // The knob now covers the point; its own colour is not pinned here, just that the "on" colour is
  // gone.
  EXPECT_NE(pixel(25, 789), 0x4F9B84u);
}

TEST_F(ChromeTest, PaneBIsDisabledWhileTheSplitIsOff) {
  split.mode = SplitViewState::kOff;
  // Pane 1 stays active in the state although the split is off, so the test fails if the painter
  // follows activePane without looking at the mode.
  split.activePane = 1;
  paintWith([&] { renderer.drawPaneSelector(layout, split); });
  EXPECT_EQ(rgbOf(trace.findText("B")->color), livePalette().textMuted);
  EXPECT_EQ(rgbOf(trace.findText("A")->color), livePalette().text);
  // Neither button is selected: no widening, no accent outline, and no divider.
  for (const DrawRecord* stroke : trace.ofKind(DrawKind::StrokeRoundedRect))
    EXPECT_FALSE(sameColor(stroke->color, accentColor()));
  // The divider is the one plain rectangle fill the selector makes (see the vertical split test),
  // so no such fill means no divider.
  EXPECT_TRUE(trace.ofKind(DrawKind::FillRect).empty());
  expectRect(trace.findText("B")->rect, layout.paneButtonB.left, layout.paneButtonB.top,
             layout.paneButtonB.right, layout.paneButtonB.bottom);
}

TEST_F(ChromeTest, SelectedPaneButtonIsWidened) {
  split.mode = SplitViewState::kVertical;
  split.activePane = 1;
  paintWith([&] { renderer.drawPaneSelector(layout, split); });
  // A label is laid out in its button's painted rectangle, so the text record reveals the
  // widening: B gains 4 at its right edge while A, not active, keeps its width.
  EXPECT_FLOAT_EQ(trace.findText("B")->rect.right, layout.paneButtonB.right + 4.0f);
  EXPECT_FLOAT_EQ(trace.findText("A")->rect.right, layout.paneButtonA.right);
}

TEST_F(ChromeTest, SwitchTrackWidthIsClamped) {
  struct Case {
    float button;
    float track;
  };
  // The cases fit a track 10 narrower than its button, held between 24 and 34: 40 gives 30, 30
  // would give 20 and is raised to 24, 60 would give 50 and is cut to 34.
  for (const Case& c : {Case{40, 30}, Case{30, 24}, Case{60, 34}}) {
    SCOPED_TRACE(c.button);
    layout.splitToggle = {10, 700, 10 + c.button, 726};
    // With empty pane buttons just two rounded fills remain: the toggle's button, then its track
    // over it at index 1.
    layout.paneButtonA = layout.paneButtonB = {};
    paintWith([&] { renderer.drawPaneSelector(layout, split); });
    const auto fills = trace.ofKind(DrawKind::FillRoundedRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_FLOAT_EQ(fills[1]->rect.width(), c.track);
    EXPECT_FLOAT_EQ(fills[1]->rect.height(), 20.0f);
  }
}

TEST_F(ChromeTest, ViewControlOffersTheLastOrientationWhileOff) {
  split.mode = SplitViewState::kOff;
  split.lastMode = SplitViewState::kHorizontal;
  paintWith([&] { renderer.drawViewControlPanel(layout, split, true); });
  const auto fills = trace.ofKind(DrawKind::FillRoundedRect);
  // Finds a fill by its top-left corner alone, with exact float comparison, and returns the first
  // match in painting order or null. A caller must therefore compute the corner with the same
  // arithmetic as the painter.
  const auto fillAt = [&](const platform::CanvasRect& rect) -> const DrawRecord* {
    for (const DrawRecord* fill : fills)
      if (fill->rect.left == rect.left && fill->rect.top == rect.top) return fill;
    return nullptr;
  };
  // These checks stop the test before the dereferences below when a button has no fill.
  ASSERT_NE(fillAt(layout.horizontalButton), nullptr);
  ASSERT_NE(fillAt(layout.verticalButton), nullptr);
  // The split is off, yet the button of lastMode carries the accent: it shows which orientation
  // the split had last.
  EXPECT_TRUE(sameColor(fillAt(layout.horizontalButton)->color, accentBackgroundColor()));
  EXPECT_TRUE(sameColor(fillAt(layout.verticalButton)->color, inputFieldColor()));
  // The SPLIT VIEW switch is off: its track is grey and its knob on the left.
  const platform::CanvasRect& row = layout.splitViewRow;
  ASSERT_NE(fillAt({row.right - 61.0f, (row.top + row.bottom) / 2 - 15.5f}), nullptr);
  EXPECT_EQ(rgbOf(fillAt({row.right - 61.0f, (row.top + row.bottom) / 2 - 15.5f})->color),
            0xE5E5EAu);
  const auto knobs = trace.ofKind(DrawKind::FillEllipse);
  ASSERT_EQ(knobs.size(), 2u);
  // The second knob belongs to the SPLIT VIEW row. Its centre lies 15.5 right of the track's left
  // edge (-61 + 15.5 = -45.5), the same distance as from the track's top to its middle, so the
  // knob fits the track's left end.
  EXPECT_FLOAT_EQ((knobs[1]->rect.left + knobs[1]->rect.right) / 2, row.right - 45.5f);
  EXPECT_NE(trace.findText("VIEW CONTROL"), nullptr);

  // With the last argument false the painter must leave no record at all, not even a background.
  paintWith([&] { renderer.drawViewControlPanel(layout, split, false); });
  EXPECT_TRUE(trace.records.empty());
}

TEST_F(ChromeTest, ActiveTabIsPaintedLastAndShowsItsMarks) {
  DocumentTabStrip strip;
  // The first two tabs overlap between x 170 and 180, which makes the painting order visible to
  // the user. The third has zero width (330 to 330) and must be skipped.
  strip.tabs = {
      {.id = 1, .title = "Active", .rect = {20, 60, 180, 86}, .active = true, .dirty = true},
      {.id = 2,
       .title = "Hovered",
       .rect = {170, 60, 330, 86},
       .dirty = true,
       .highlighted = true,
       .closeShown = true},
      {.id = 3, .title = "Empty", .rect = {330, 60, 330, 86}},
  };
  strip.newTabRect = {340, 60, 366, 86};
  paintWith([&] { renderer.drawDocumentTabs(strip); });
  std::vector<std::string> texts;
  for (const DrawRecord* text : trace.ofKind(DrawKind::Text))
    texts.push_back(text->text);
  // Text records keep the painting order: the active tab comes after its neighbour although it is
  // first in the strip, the zero-width tab leaves no text, and the new-tab button follows the
  // tabs.
  EXPECT_EQ(texts, (std::vector<std::string>{"Hovered", "Active", "+"}));
  // The hovered closable tab shows its cross instead of the dot; the active one its dot.
  const auto lines = trace.ofKind(DrawKind::Line);
  ASSERT_EQ(lines.size(), 2u);
  // Averaging both ends gives the centre of a cross stroke whichever way it runs: 330 - 11 = 319.
  EXPECT_FLOAT_EQ((lines[0]->rect.left + lines[0]->rect.right) / 2, 319.0f);
  const auto dots = trace.ofKind(DrawKind::FillEllipse);
  ASSERT_EQ(dots.size(), 1u);
  // The dot's centre is 12 inside the active tab's right edge, 180 - 12 = 168, and its radius of
  // 2.7 gives the left edge.
  EXPECT_FLOAT_EQ(dots[0]->rect.left, 168.0f - 2.7f);
}

TEST_F(ChromeTest, NarrowTabKeepsItsLabelRoom) {
  DocumentTabStrip strip;
  strip.tabs = {{.id = 1, .title = "Drawing", .rect = {20, 60, 30, 86}}};
  paintWith([&] { renderer.drawDocumentTabs(strip); });
  // The tab is just 10 wide, but its label room still reaches 18 past the tab's left edge (20 + 18
  // = 38), beyond the tab's own right edge at 30.
  EXPECT_FLOAT_EQ(trace.findText("Drawing")->rect.right, 38.0f);
}

TEST_F(ChromeTest, RailMarksReferenceSourcesAndTurnsItsLabels) {
  const std::vector<DocumentTabItem> rail{
      {.id = 0, .title = "Host", .rect = {14, 100, 56, 140}, .active = true},
      {.id = 42, .title = "Source", .rect = {14, 150, 56, 190}},
      {.id = kRailOverflowRowId, .title = "+3", .rect = {14, 200, 56, 240}},
  };
  paintWith([&] { renderer.drawTabRail(rail); });
  // The host's active marker, then the source's three arrow strokes.
  const auto lines = trace.ofKind(DrawKind::Line);
  // One marker and three arrow strokes make up the total, so neither the host nor the overflow row
  // may get an arrow.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_FLOAT_EQ(lines[0]->rect.left, 53.5f);
  EXPECT_FLOAT_EQ(lines[1]->rect.left, 56.0f - 9.0f - 4.0f);
  // A 40-high marked entry keeps the 20 floor for its label length.
  const DrawRecord* source = trace.findText("Source");
  ASSERT_NE(source, nullptr);
  // Labels are laid out before a quarter turn, so the rectangle's width runs along the entry's
  // height. The unmarked host keeps 40 - 14 = 26, while the arrow takes enough from the source's
  // length to bring it down to the floor.
  EXPECT_FLOAT_EQ(source->rect.width(), 20.0f);
  EXPECT_FLOAT_EQ(source->rect.height(), 33.0f);
  EXPECT_FLOAT_EQ(trace.findText("Host")->rect.width(), 26.0f);
  const auto turns = trace.ofKind(DrawKind::Transform);
  // Three entries with two transform records each; the first has -1 in yx, which is a quarter
  // turn.
  ASSERT_EQ(turns.size(), 6u);
  EXPECT_DOUBLE_EQ(turns[0]->transform.yx, -1.0);
}

}  // namespace
}  // namespace kv::ui::testing
