// The scene pass of one view: the canvas card and its drop shadow by theme, the sun-shadow
// preview, texts put off by the layout budget, and the text statistics lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "render/screen/scene/text_stats_lines.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/render/chrome/theme_scope.h"
#include "tests/render/screen/scene/scene_pass_fixture.h"

namespace kv::ui {
namespace {

using testing::ScenePassFixture;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Paints whole views through drawScene on a white window and checks either the pixels or the
// renderer's text counters. With the canvas at (20, 20)-(380, 260), the drawing's origin falls on
// pixel (200, 140) and y runs up. Each call of paint begins drawing and clears the window, so
// pixels never carry over between paints, while the text counters and kept content live on in the
// renderer. The statistics tests replace the clock and capture standard error, which makes the
// reporting times exact.
constexpr std::uint32_t kDefaultBackground = 0x212825;

class ScenePassTest : public ScenePassFixture {};

TEST_F(ScenePassTest, TheDropShadowIsDenserInTheDarkTheme) {
  const struct {
    UiTheme theme;
    // 230 of 255 is white under about 0.10 of black, 194 under about 0.24.
    int channel;  // white under black at the theme's alpha
  } cases[] = {
      {UiTheme::Light, 230}, {UiTheme::Dark, 194}, {UiTheme::Lavender, 230}, {UiTheme::Coral, 230}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.theme));
    // Lives to the end of the iteration, so it spans the paint below.
    const testing::ThemeScope theme(c.theme);
    Document doc;
    paint(doc);
    // Right of the canvas, inside the shadow moved by (2, 4).
    const std::uint32_t shadow = rgb(381, 150);
    EXPECT_NEAR(red(shadow), c.channel, 1);
    EXPECT_EQ(red(shadow), green(shadow));
    EXPECT_EQ(red(shadow), blue(shadow));
    // The shadow's right edge is 380 + 2 = 382, so x 381 is in shadow and x 383 is already plain
    // window, which also rules out a blur reaching that far.
    EXPECT_EQ(rgb(383, 150), testing::kWindowWhite);
    EXPECT_EQ(rgb(379, 150), kDefaultBackground);
  }
}

TEST_F(ScenePassTest, TheCanvasIsTheDocumentBackgroundWithCornersOfRadius13) {
  Document doc;
  paint(doc);
  EXPECT_EQ(rgb(200, 140), kDefaultBackground);
  // The top-left corner's arc is centred on (33, 33).
  for (int y = 20; y < 33; ++y) {
    for (int x = 20; x < 33; ++x) {
      const double d = std::hypot(x + 0.5 - 33.0, y + 0.5 - 33.0);
      // Pixels between 12.2 and 13.8 from the centre are left unchecked because the arc may cut
      // them. The margin of 0.8 exceeds half a pixel's diagonal, about 0.71, so those checked lie
      // wholly inside or outside. Pixel (24, 24) is 12.02 away and must be background; (20, 20) is
      // 17.7 away and must not be.
      if (d < 12.2) {
        EXPECT_EQ(rgb(x, y), kDefaultBackground) << x << "," << y;
      } else if (d > 13.8) {
        EXPECT_NE(rgb(x, y), kDefaultBackground) << x << "," << y;
      }
    }
  }
}

// A line 100 wide at the view's centre with height 20; the sun at 45 degrees in the north
// throws its shadow 20 pixels down the screen.
class ShadowPreviewTest : public ScenePassFixture {
 protected:
  ShadowPreviewTest() {
    // Black underneath means a blended channel is simply colour times alpha.
    doc.viewportBackground = 0x000000;
    // The half units put the shadow's left side at screen x 150.5, the middle of pixel column 150,
    // where the outline is sampled.
    Vec2 a{-49.5, 0};
    Vec2 b{50.5, 0};
    // The height is kept in the document under the id that addLine returns. At 45 degrees the
    // shadow is as long as the height, so it covers screen y 140 to 160.
    doc.solarHeights[doc.store.addLine(a, b, doc.defaultEntityStyle())] = 20.0;
    sun.azimuth = 0.0;
    sun.elevation = 45.0;
  }

  Document doc;
  SunSample sun;
};

TEST_F(ShadowPreviewTest, FillsAndOutlinesTheQuadsInTheirColours) {
  paint(doc, 1.0, {0, 0}, true, &sun);
  // Inside: (48, 78, 138) at 0.21 over black.
  const std::uint32_t fill = rgb(200, 150);
  // 48 x 0.21 = 10.1, 78 x 0.21 = 16.4 and 138 x 0.21 = 29.0.
  EXPECT_NEAR(red(fill), 10, 1);
  EXPECT_NEAR(green(fill), 16, 1);
  EXPECT_NEAR(blue(fill), 29, 1);
  // The left side at x 150.5: the outline (124, 155, 215) at 0.75 over half a pixel of fill.
  const std::uint32_t edge = rgb(150, 150);
  // Half a pixel of fill gives red 5, a quarter of which shows through the outline: 124 x 0.75 + 5
  // x 0.25 = 94.
  EXPECT_NEAR(red(edge), 94, 3);
  EXPECT_NEAR(green(edge), 118, 3);
  EXPECT_NEAR(blue(edge), 165, 3);
  // Away from the sun only.
  EXPECT_EQ(rgb(200, 130), 0u);
  // Row 165 lies past the shadow's end at 140 + 20 = 160.
  EXPECT_EQ(rgb(200, 165), 0u);
}

// Each case withholds one condition and samples the fill and outline pixels of the test above,
// which must stay background black.
TEST_F(ShadowPreviewTest, NothingWithoutTheSwitchASunOrAScale) {
  const struct {
    const char* name;
    bool shadows;
    const SunSample* sun;
    double scale;
  } cases[] = {{"no sun", true, nullptr, 1.0},
               {"switched off", false, &sun, 1.0},
               {"scale 0", true, &sun, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    paint(doc, c.scale, {0, 0}, c.shadows, c.sun);
    EXPECT_EQ(rgb(200, 150), 0u);
    EXPECT_EQ(rgb(150, 150), 0u);
  }
}

TEST_F(ScenePassTest, TextsOverTheLayoutBudgetAskForOneMorePaint) {
  DwgStagingDocument staged = test::stagingDocument();
  for (int i = 0; i < 200; ++i) {
    // Twenty columns by ten rows, from (-170, -110) to (153, 88), keep every insertion point
    // inside the canvas. Every string differs, so no text can share another's layout.
    const Vec2 at{-170.0 + (i % 20) * 17.0, -110.0 + (i / 20) * 22.0};
    staged.entities.push_back(test::stagedText("T" + std::to_string(i), at, 6.0));
  }
  Document doc;
  doc.semanticStore = test::makeSemanticStore(std::move(staged));

  const struct {
    std::uint64_t layouts, deferred, drawn;
    bool asksAgain;
  } frames[] = {{128, 72, 128, true}, {72, 0, 200, false}, {0, 0, 0, false}};
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.drawn);
    // Zeroed before each paint so that the counts belong to one frame.
    renderer.textStats = {};
    paint(doc);
    EXPECT_EQ(renderer.textStats.layout, frame.layouts);
    EXPECT_EQ(renderer.textStats.deferred, frame.deferred);
    EXPECT_EQ(renderer.textStats.drawn, frame.drawn);
    EXPECT_EQ(renderer.layoutsDeferred, frame.asksAgain);
  }
  // The third frame stood in with the second's content: nothing was put off then.
  EXPECT_TRUE(renderer.lastSceneFrame.has(ScenePass::ReusedContent));
}

TEST(TextStatsLines, HitRateCacheSizeAndTheNativeLineOnlyWhenNeeded) {
  TextRenderStats stats;
  // One hit in three lookups gives 33.3%, and 1572864 bytes are 1.5 x 1048576.
  stats.hit = 1;
  stats.miss = 2;
  stats.drawn = 7;
  EXPECT_EQ(textRenderLine(stats, 3, 1572864),
            "[Kalvenor TextRender] cand=0 lod=0 hit=1 miss=2 hitRate=33.3% utfHit=0 utfMiss=0 "
            "fmt=0 layout=0 deferred=0 drawn=7 hangulRecovered=0 shxUnresolved=0 cache=3 "
            "approxMiB=1.50\n");
  EXPECT_EQ(nativeTextLine(stats), "");
  stats.fontInitFailures = 1;
  EXPECT_EQ(nativeTextLine(stats), "[Kalvenor NativeText] cmapMissing=0 fontInitFailures=1\n");
}

class TextStatisticsTest : public ScenePassFixture {
 protected:
  void SetUp() override {
    ScenePassFixture::SetUp();
    renderer.reportTextStats = 1;
    // The lambda reads now at each call, so paintAt moves the clock just by setting the field.
    renderer.tickMilliseconds = [this] { return now; };
    renderer.lastTextStatsReportMs = 0;
  }

  // What the panes painted at the time wrote to the debugger output.
  std::string paintAt(std::uint64_t at, int panes = 1) {
    now = at;
    CaptureStderr();
    const platform::CanvasRect whole = layout.canvas;
    if (panes == 1) {
      paint(doc);
    } else {
      layout.canvas = {whole.left, whole.top, 199, whole.bottom};
      paint(doc);
      layout.canvas = {201, whole.top, whole.right, whole.bottom};
      // Calls drawScene directly because paint would clear the window and wipe the first pane.
      renderer.drawScene(layout, doc, 1.0, {0, 0}, false, overlay, false, nullptr);
      layout.canvas = whole;
    }
    return GetCapturedStderr();
  }

  // With no lookups at all the hit rate reads 100.0%.
  static constexpr char kQuietLine[] =
      "[Kalvenor TextRender] cand=0 lod=0 hit=0 miss=0 hitRate=100.0% utfHit=0 utfMiss=0 fmt=0 "
      "layout=0 deferred=0 drawn=0 hangulRecovered=0 shxUnresolved=0 cache=0 approxMiB=0.00\n";

  Document doc;
  std::uint64_t now = 0;
};

TEST_F(TextStatisticsTest, ALineEverySecondCoveringTheIntervalSinceTheLast) {
  EXPECT_EQ(paintAt(999), "");
  EXPECT_EQ(paintAt(1000), kQuietLine);
  // Set before a paint that reports nothing, these counts must survive it and appear in the line
  // at 2000.
  renderer.textStats.cand = 5;
  renderer.textStats.cmapMissing = 3;
  EXPECT_EQ(paintAt(1500), "");
  const std::string busy = paintAt(2000);
  // A result of 0 from rfind at position 0 means the output starts with this text, which also
  // fixes the order of the two lines.
  EXPECT_EQ(busy.rfind("[Kalvenor NativeText] cmapMissing=3 fontInitFailures=0\n"
                       "[Kalvenor TextRender] cand=5 lod=0 ",
                       0),
            0u)
      << busy;
  EXPECT_EQ(renderer.textStats.cand, 0u);
  EXPECT_EQ(renderer.textStats.cmapMissing, 0u);
  EXPECT_EQ(paintAt(3000), kQuietLine) << "no NativeText line in a quiet interval";
}

// The clock stands still between panes, so the second finds no time elapsed since the first one's
// report and adds no line.
TEST_F(TextStatisticsTest, TwoPanesOfOneFrameShareOneReport) {
  EXPECT_EQ(paintAt(1000, 2), kQuietLine);
  EXPECT_EQ(paintAt(1500, 2), "");
  EXPECT_EQ(paintAt(2000, 2), kQuietLine);
}

TEST_F(TextStatisticsTest, NoLinesWhileSwitchedOff) {
  // 5000 ms is well past the interval, so the silence can only come from the switch.
  renderer.reportTextStats = 0;
  EXPECT_EQ(paintAt(5000), "");
}

}  // namespace
}  // namespace kv::ui
