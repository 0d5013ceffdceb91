// The chrome's painting order, the top bar's buttons and logo, and the themes.
#include <filesystem>

#include "app/feeds/notice_controller.h"
#include "tests/render/chrome/panels/chrome_fixture.h"
#include "tests/render/chrome/theme_scope.h"

namespace kv::ui::testing {
namespace {

TEST_F(ChromeTest, PaintsInItsOrderAfterEmptyingTheHitRegions) {
  // A region left over from an earlier frame; it must be gone after painting, or a click could
  // still run its command.
  layout.hitRegions.push_back({{0, 0, 10, 10}, "STALE"});
  buildLayout(3, true);
  // The suggestions, import card, popover and snap panel are steps that need their state switched
  // on before they appear in the list below.
  frame.suggestions = {"LINE", "LAYER"};
  frame.importProgress = ImportProgressView{.visible = true, .message = "Reading"};
  split.viewsPopoverOpen = true;
  frame.gridSnapPanelOpen = true;
  paintChrome();

  // Later steps paint over earlier ones, so the cards and popovers come last. Emptying the hit
  // regions has to come first because later steps add new ones.
  const std::vector<std::string> expected{
      "hit regions",   "top bar",         "quick bar",   "notice",        "version store",
      "document tabs", "rulers",          "ribbon",      "side panel",    "command line",
      "autocomplete",  "status bar",      "tab rail",    "pane selector", "view control",
      "import card",   "grid snap panel", "tab overflow"};
  EXPECT_EQ(steps(), expected);
  // Both remaining regions come from the autocomplete list, one for each suggestion in order.
  // Emptying after that step would have lost them.
  ASSERT_EQ(layout.hitRegions.size(), 2u);
  EXPECT_EQ(layout.hitRegions[0].command, "LINE");
  EXPECT_EQ(layout.hitRegions[1].command, "LAYER");
}

TEST_F(ChromeTest, VersionStorePageHidesTheDrawingModeChromeOnly) {
  buildLayout(3, true);
  frame.versionStorePageOpen = true;
  // The rail gets a real entry, so that its absence below is due to the open page and not to an
  // empty rail.
  frame.tabRail = {{.id = 0, .title = "Host", .rect = {14, 100, 56, 200}, .active = true}};
  frame.importProgress = ImportProgressView{.visible = true};
  split.viewsPopoverOpen = true;
  paintChrome();

  const std::vector<std::string> names = steps();
  for (const char* hidden : {"rulers", "ribbon", "side panel", "tab rail", "pane selector"}) {
    SCOPED_TRACE(hidden);
    EXPECT_EQ(std::count(names.begin(), names.end(), hidden), 0);
  }
  // The texts are searched too, in case a hidden part were painted under another step's name.
  EXPECT_EQ(trace.findText("MM"), nullptr);
  EXPECT_EQ(trace.findText("Host"), nullptr);
  EXPECT_EQ(trace.findText("A"), nullptr);
  for (const char* shown : {"READY", "RUL", "VIEW CONTROL", "DWG Import", "KalvGit"}) {
    SCOPED_TRACE(shown);
    EXPECT_NE(trace.findText(shown), nullptr);
  }
}

TEST_F(ChromeTest, NoticeAndVersionStoreButtonsSitAtTheRightEdge) {
  struct Case {
    bool feed;
    bool unseen;
    const char* caption;
    bool highlighted;
  };
  const Case cases[] = {{true, true, "NOTICE !", true},
                        {true, false, "NOTICE", false},
                        {false, false, "NOTICE", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // A new controller for each pass keeps one case's notice out of the next.
    ui_common::live_notice::Controller notices;
    // A program notice is news the user has not opened yet.
    if (c.unseen) notices.upsertLocalNotice("update-ready", "Update", "Version 2.0.0");
    // The frame holds a pointer to this pass's local controller, so painting must happen within
    // the pass. The last case sets null, which leaves no pointer to a destroyed controller after
    // the loop.
    frame.notices = c.feed ? &notices : nullptr;
    paintChrome();
    const DrawRecord* notice = trace.findText(c.caption);
    ASSERT_NE(notice, nullptr);
    expectRect(notice->rect, 1388, 8, 1482, 38);
    EXPECT_EQ(notice->alignment, platform::TextAlignment::Center);
    EXPECT_EQ(notice->format, TraceFormat::Small);
    // Comparing the two truths checks both directions: the pill is filled for unseen news and must
    // not be filled otherwise.
    EXPECT_EQ(pixel(1396, 14) == 0xD9E9E2, c.highlighted);
  }
  const DrawRecord* kalvGit = trace.findText("KalvGit");
  ASSERT_NE(kalvGit, nullptr);
  // The button ends 10 short of the notice button's left edge, 1388 - 1378.
  expectRect(kalvGit->rect, 1280, 8, 1378, 38);
}

TEST_F(ChromeTest, LogoFallsBackToTheGlyphAndIsReadOnceThePictureExists) {
  paintChrome();
  const auto lines = ofKind(step("top bar"), DrawKind::Line);
  ASSERT_EQ(lines.size(), 8u);
  for (const DrawRecord* line : lines) {
    EXPECT_FLOAT_EQ(line->stroke, 1.3f);
    // A stroke may run in either direction, so min and max find its true ends. The glyph keeps 4
    // clear on both sides of the logo tile: 12 + 4 = 16 and 36 - 4 = 32.
    EXPECT_GE(std::min(line->rect.left, line->rect.right), 16.0f);
    EXPECT_LE(std::max(line->rect.right, line->rect.left), 32.0f);
  }
  EXPECT_TRUE(ofKind(step("top bar"), DrawKind::Bitmap).empty());

  const std::filesystem::path assets = fonts_.programFolder() / "assets";
  // The file appears between two paints of the same renderer, so a failed first read must not be
  // remembered as final.
  std::filesystem::copy_file(KV_TEST_LOGO_FILE, assets / "kalvenor_logo.png");
  paintChrome();
  const auto bitmaps = ofKind(step("top bar"), DrawKind::Bitmap);
  ASSERT_EQ(bitmaps.size(), 1u);
  expectRect(bitmaps[0]->rect, 12, 9, 36, 33);
  EXPECT_TRUE(ofKind(step("top bar"), DrawKind::Line).empty());
  // The picture shows: its teal facet lies left of the tile's centre.
  EXPECT_NE(pixel(18, 24), pixel(39, 24));
}

TEST_F(ChromeTest, FirstFrameStepsTheSpringsBySixtiethOfASecond) {
  paintChrome();
  // The first frame has no earlier one to measure from, so the springs get a fixed step instead of
  // zero or a huge jump.
  EXPECT_DOUBLE_EQ(renderer.buttonAnimator.dt, 1.0 / 60.0);
}

TEST_F(ChromeTest, BarsAndPillsFollowTheTheme) {
  struct Case {
    UiTheme theme;
    std::uint32_t bar;
    std::uint32_t pill;
  };
  for (const Case& c :
       {Case{UiTheme::Light, 0xFBF9F4, 0xD9E9E2}, Case{UiTheme::Dark, 0x505050, 0x355F53}}) {
    SCOPED_TRACE(static_cast<int>(c.theme));
    // The theme must be published before painting; the scope ends with the pass and puts Light
    // back before the next case.
    const ThemeScope theme(c.theme);
    paintChrome();
    // One sample lies in the top bar and one in the status bar, which share the theme's bar
    // colour.
    EXPECT_EQ(pixel(1000, 2), c.bar);
    EXPECT_EQ(pixel(300, 905), c.bar);
    // SNAP is on in a new drawing, RUL off.
    const platform::CanvasRect snap = layout.statusSlots[kSlotSnapMaster];
    // A slot that is on shows the pill colour at its middle; one that is off lets the bar show
    // through, so it is compared with the bar colour.
    EXPECT_EQ(pixel(static_cast<int>((snap.left + snap.right) / 2), 896), c.pill);
    const platform::CanvasRect ruler = layout.statusSlots[kSlotRuler];
    EXPECT_EQ(pixel(static_cast<int>((ruler.left + ruler.right) / 2), 896), c.bar);
  }
}

}  // namespace
}  // namespace kv::ui::testing
