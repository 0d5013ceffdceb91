// A frame of the main window as the window code assembles it: the overlay in the active pane
// only, the chrome's suggestions and progress banner, the RenderPerf and first-canvas lines,
// the lost target and the text store's build timer.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/shell/layout/side_panel_geometry.h"
#include "dwg/dwg_semantic_store.h"
#include "kalvdb/text_store/text_kalv_db.h"
#include "platform/gfx/canvas.h"
#include "tests/app/canvas_window.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

constexpr std::uint32_t kCanvasColour = 0xFF212825u;

void expectPoint(platform::CanvasPoint point, float x, float y) {
  EXPECT_FLOAT_EQ(point.x, x);
  EXPECT_FLOAT_EQ(point.y, y);
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(WindowPaintSuggestions, AtMostFiveOnlyWithTextInTheLineAndNoCommandRunning) {
  const struct {
    const char* name;
    const char* line;
    bool commandRunning;
    bool suggestionsOn;
    bool expected;
  } cases[] = {
      {"typed text", "L", false, true, true},
      {"empty line", "", false, true, false},
      {"command running", "L", true, true, false},
      {"suggestions off", "L", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CreatedWindow w;
    if (c.commandRunning) w.submit("line");
    w.host.commandLine = c.line;
    w.window.commandLineState.commandSuggestions = c.suggestionsOn;
    w.paintOnce();
    const std::vector<std::string>& names = w.window.paintState.chromeInputs.suggestions;
    // "L" starts many command names: the list stops at five.
    EXPECT_EQ(names.size(), c.expected ? 5u : 0u);
  }
}

TEST(WindowPaintChrome, TheProgressBannerAndTheBrowserFilterFollowTheWindow) {
  CreatedWindow w;
  w.window.beginProgress("Reading", 0.25f);
  w.host.commandLine = "circ";
  w.window.commandLineState.listOverlay.visible =
      true;  // the Command Browser: an overlay with no rows
  w.paintOnce();
  const ChromeInputs& inputs = w.window.paintState.chromeInputs;
  EXPECT_TRUE(inputs.progress.visible);
  EXPECT_FALSE(inputs.progress.informationOnly);
  EXPECT_FLOAT_EQ(inputs.progress.fraction, 0.25f);
  EXPECT_EQ(inputs.progress.text, "Reading");
  EXPECT_EQ(inputs.browserSearchText, "circ");
  w.window.endProgress();
  w.window.commandLineState.listOverlay.rows = {"one", "two"};
  w.paintOnce();
  EXPECT_FALSE(w.window.paintState.chromeInputs.progress.visible);
  EXPECT_EQ(w.window.paintState.chromeInputs.browserSearchText, "");
  EXPECT_EQ(w.window.paintState.chromeInputs.listRows, (std::vector<std::string>{"one", "two"}));
}

// The list overlay's toggle button folds runs of similar sibling rows and unfolds them again;
// the rows themselves stay whole.
TEST(WindowPaintChrome, TheListToggleFoldsSimilarRows) {
  CanvasWindow w;
  const std::vector<std::string> rows = {"BLOCK TREE", "  DEF #3 WINDOW",
                                         "    DEF #5 DOOR handle=10", "    DEF #5 DOOR handle=11",
                                         "    DEF #5 DOOR handle=12"};
  w.window.commandLineState.listOverlay = {rows, true};
  w.window.commandLineState.listOverlay.height = 300.0f;
  w.paintOnce();
  EXPECT_EQ(w.window.paintState.chromeInputs.listRows, rows);

  const CommandBrowserLayout flap = layoutCommandFlap(
      w.window.layout.sidePanel, w.window.commandLineState.listOverlay.height, 1.0f);
  ASSERT_TRUE(flap.expanded && flap.wideEnoughForToggle);
  const platform::ui::PixelPoint toggle = {
      static_cast<std::int32_t>((flap.toggleBox.left + flap.toggleBox.right) / 2),
      static_cast<std::int32_t>((flap.toggleBox.top + flap.toggleBox.bottom) / 2)};
  w.dragPixels(toggle, toggle);
  w.paintOnce();
  EXPECT_EQ(w.window.paintState.chromeInputs.listRows,
            (std::vector<std::string>{"BLOCK TREE", "  DEF #3 WINDOW",
                                      "    DEF #5 DOOR handle=10  [+2 similar names hidden]"}));
  EXPECT_EQ(w.window.commandLineState.listOverlay.rows, rows);
  w.dragPixels(toggle, toggle);
  w.paintOnce();
  EXPECT_EQ(w.window.paintState.chromeInputs.listRows, rows);
}

// A horizontal guide through the origin runs across the middle of both panes' views, but only
// the active pane draws it.
TEST(WindowPaintOverlay, OnlyTheActiveSplitPaneShowsIt) {
  for (const int active : {0, 1}) {
    SCOPED_TRACE(active);
    CreatedWindow w;
    w.window.setSplitView(1);
    const platform::CanvasRect panes[2] = {w.window.paneRect(0), w.window.paneRect(1)};
    ASSERT_TRUE(w.window.activatePaneAt(panes[active].left + 20.0f, 400.0f));
    w.window.viewCentre = {0.0, 0.0};
    w.window.rulers.guideList.push_back({1, {0.0, 0.0}, {1.0, 0.0}, 1, 0.0});
    const platform::ImageCanvas* image = w.paintOnce();
    ASSERT_NE(image, nullptr);
    for (int pane = 0; pane < 2; ++pane) {
      const int x = static_cast<int>(panes[pane].left + panes[pane].right) / 2 + 40;
      const bool guide =
          image->pixel(x, 446) != kCanvasColour || image->pixel(x, 447) != kCanvasColour;
      EXPECT_EQ(guide, pane == active) << "pane " << pane;
    }
  }
}

TEST(WindowPaintOverlay, FramesGuidesCompassAndLoupeInWindowUnits) {
  CreatedWindow w;  // canvas (67, 90, 1199, 804), centre (633, 447)
  w.window.viewScale = 2.0;
  w.window.boundsOverlay = {{-10.0, -5.0, 20.0, 15.0}, true};
  w.window.rulers.guideList.push_back({1, {0.0, 10.0}, {0.0, 1.0}, 0, 0.0});
  PolarProtractor& protractor = w.window.rulers.guideDrag.protractor;
  protractor.vertex = {0.0, 0.0};
  protractor.fixedLeg = {0.0, 3.0};
  protractor.cursor = {10.0, 10.0};
  protractor.measuredDirection = {1.0, 0.0};
  protractor.measuredAngle = -90.0;
  protractor.active = 1;
  w.window.paintState.loupeMode = true;
  w.window.cursorMarker = true;
  w.window.cursorDrawingPoint = {5.0, -5.0};

  const InteractionOverlay overlay = w.window.buildInteractionOverlay();
  EXPECT_TRUE(overlay.extentsFrame);
  EXPECT_EQ(overlay.extentsRect, (platform::CanvasRect{613, 417, 673, 457}));
  ASSERT_EQ(overlay.guideLines.size(), 2u);
  // The placed guide is vertical through x 0, cut to the canvas top and bottom.
  const OverlaySegment& placed = overlay.guideLines[0];
  EXPECT_FALSE(placed.emphasis);
  EXPECT_FLOAT_EQ(placed.from.x, 633.0f);
  EXPECT_FLOAT_EQ(placed.to.x, 633.0f);
  EXPECT_FLOAT_EQ(std::min(placed.from.y, placed.to.y), 90.0f);
  EXPECT_FLOAT_EQ(std::max(placed.from.y, placed.to.y), 804.0f);
  // The dragged one is horizontal through the cursor, cut to the canvas's sides.
  const OverlaySegment& dragged = overlay.guideLines[1];
  EXPECT_TRUE(dragged.emphasis);
  EXPECT_FLOAT_EQ(dragged.from.y, 427.0f);
  EXPECT_FLOAT_EQ(std::min(dragged.from.x, dragged.to.x), 67.0f);
  EXPECT_FLOAT_EQ(std::max(dragged.from.x, dragged.to.x), 1199.0f);
  EXPECT_TRUE(overlay.angleCompass);
  expectPoint(overlay.compassCentre, 633, 447);
  expectPoint(overlay.compassBaseTip, 633, 405);
  expectPoint(overlay.compassCurrentTip, 675, 447);
  EXPECT_EQ(overlay.compassAngleDegrees, -90.0);
  EXPECT_TRUE(overlay.loupe);
  expectPoint(overlay.cursorPoint, 643, 457);
  EXPECT_EQ(overlay.loupeFactor, 5.0f);

  // Off the canvas the pointer leaves no loupe; without a drag no compass.
  w.window.cursorMarker = false;
  protractor.active = 0;
  const InteractionOverlay away = w.window.buildInteractionOverlay();
  EXPECT_FALSE(away.loupe);
  EXPECT_FALSE(away.angleCompass);
  EXPECT_EQ(away.guideLines.size(), 1u);
}

TEST(WindowPaintOverlay, TheRunningLinePreviewsItsSegmentToTheCursor) {
  CreatedWindow w;
  w.submit("line 0,0");
  w.window.cursorMarker = true;
  w.window.cursorDrawingPoint = {50.0, 25.0};
  const InteractionOverlay overlay = w.window.buildInteractionOverlay();
  ASSERT_EQ(overlay.previewSegments.size(), 1u);
  expectPoint(overlay.previewSegments[0].from, 633, 447);
  expectPoint(overlay.previewSegments[0].to, 683, 422);
  w.window.cursorMarker = false;
  EXPECT_TRUE(w.window.buildInteractionOverlay().previewSegments.empty());
}

// The clock moves 0, 500, 1000, 1999 and 2000 ms between paints: lines at 0, 1000 and 2000.
TEST(WindowPaintRenderPerf, AtMostOneLineASecondAndOnlyWithImportedData) {
  for (const bool imported : {true, false}) {
    SCOPED_TRACE(imported);
    CreatedWindow w;
    if (imported) w.window.document.semanticStore = test::emptySemanticStore();
    w.window.paintState.renderPerf = true;
    std::uint64_t now = 0;
    w.window.paintState.paintClock = [&] { return now; };
    ::testing::internal::CaptureStderr();
    for (const std::uint64_t at : {0, 500, 1000, 1999, 2000}) {
      now = at;
      w.paintOnce();
    }
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(out, "[Kalvenor RenderPerf] paint_ms="), imported ? 3 : 0) << out;
    if (imported) {
      EXPECT_TRUE(
          std::regex_search(out, std::regex("\\[Kalvenor RenderPerf\\] paint_ms=0 geometry_ms=0 "
                                            "chrome_present_ms=0\n")))
          << out;
    }
  }
}

// The switch is read once per process: each value runs in a fresh copy of this program.
TEST(WindowPaintRenderPerf, TheSwitchTakesAShortValueStartingWithYOrOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"Y", true}, {"yyyyyyyy", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    const test::ScopedVariable variable("KALVENOR_PROFILE_RENDER", c.value);
    // The copy exits with the number of lines its frame wrote.
    EXPECT_EXIT(
        {
          CreatedWindow w;
          w.window.document.semanticStore = test::emptySemanticStore();
          ::testing::internal::CaptureStderr();
          w.paintOnce();
          std::exit(
              countOf(::testing::internal::GetCapturedStderr(), "[Kalvenor RenderPerf] paint_ms="));
        },
        ::testing::ExitedWithCode(c.on ? 1 : 0), "");
  }
}

TEST(WindowPaintFirstCanvas, TheOpenedDrawingsFirstFrameReportsOnce) {
  CreatedWindow w;
  w.window.document.semanticStore = test::emptySemanticStore();
  std::uint64_t now = 1000;
  w.window.paintState.paintClock = [&] { return now; };
  w.window.paintState.fastOpenStartMs = 750;
  ::testing::internal::CaptureStderr();
  w.paintOnce();
  now = 1500;
  w.paintOnce();
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(countOf(out, "Kalvenor fast-open first_canvas_ms="), 1) << out;
  EXPECT_EQ(countOf(out, "Kalvenor fast-open first_canvas_ms=250\n"), 1) << out;
  EXPECT_FALSE(w.window.paintState.fastOpenStartMs);
}

TEST(WindowPaintFirstCanvas, ALostFrameReportsNothingAndTheNextFrameReports) {
  CreatedWindow w;
  w.window.document.semanticStore = test::emptySemanticStore();
  w.window.paintState.fastOpenStartMs = 0;
  w.window.renderer.target()->popClip();  // unbalanced: the target is now in error
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(w.paintOnce(), nullptr);
  EXPECT_TRUE(w.window.paintState.fastOpenStartMs);
  EXPECT_NE(w.paintOnce(), nullptr);
  EXPECT_EQ(countOf(::testing::internal::GetCapturedStderr(), "first_canvas_ms="), 1);
}

// The lost frame shows nothing and asks for one more paint, which draws a whole frame on a new
// target: the canvas, the line and the window around them.
TEST(WindowPaintLostTarget, TheNextPaintDrawsAWholeFrame) {
  CreatedWindow w;
  w.submit("line 0,0 100,0");
  w.submit("");
  ASSERT_NE(w.paintOnce(), nullptr);
  const platform::ImageCanvas* lost = w.window.renderer.target();
  w.window.renderer.target()->popClip();
  const int before = w.host.invalidations;
  EXPECT_EQ(w.paintOnce(), nullptr);
  EXPECT_EQ(w.window.renderer.target(), nullptr);
  EXPECT_EQ(w.host.invalidations, before + 1);
  const platform::ImageCanvas* image = w.paintOnce();
  ASSERT_NE(image, nullptr);
  EXPECT_NE(image, lost);
  EXPECT_EQ(image->pixel(62, 300), 0xFFF6F3EBu);
  EXPECT_EQ(image->pixel(633, 430), kCanvasColour);
  EXPECT_NE(image->pixel(680, 446), kCanvasColour);
  EXPECT_NE(image->pixel(680, 447), kCanvasColour);
}

TEST(WindowPaintTextStore, TheBuildTimerIsArmedOncePerNewStore) {
  test::TempDir dir;
  DwgStagingDocument staging;
  CreatedWindow w;
  w.paintOnce();
  EXPECT_FALSE(w.host.timers.count(kTimerTextStoreBuild));
  w.window.document.textStore = storage::TextKalvDb::start(staging, dir / "a.kvdb");
  ASSERT_NE(w.window.document.textStore, nullptr);
  w.paintOnce();
  EXPECT_EQ(w.host.timers[kTimerTextStoreBuild], 2000u);
  // The tick starts the build of the same store and stops the timer; later frames of that
  // store arm nothing.
  w.send(msg::kWmTimer, kTimerTextStoreBuild);
  EXPECT_FALSE(w.host.timers.count(kTimerTextStoreBuild));
  w.paintOnce();
  EXPECT_FALSE(w.host.timers.count(kTimerTextStoreBuild));
  w.window.document.textStore = storage::TextKalvDb::start(staging, dir / "b.kvdb");
  w.paintOnce();
  EXPECT_TRUE(w.host.timers.count(kTimerTextStoreBuild));
}

}  // namespace
}  // namespace kv::ui
