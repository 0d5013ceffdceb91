#include "text/fonts/glyph_outline_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/gfx/canvas.h"
#include "tests/text/fonts/program_fonts_fixture.h"
#include "text/fonts/text_format_cache.h"

namespace kv::ui::cad_outline {
namespace {

constexpr platform::CanvasColor kInk{0.0, 0.0, 0.0, 1.0};

std::uint32_t alphaOf(std::uint32_t pixel) {
  return pixel >> 24;
}

// The first glyph run of a one-line text, for runs built from real glyphs.
platform::GlyphRun firstRun(const platform::TextLayout& layout) {
  platform::GlyphRun first;
  bool found = false;
  layout.forEachGlyphRun([&](const platform::GlyphRun& run) {
    if (!found) first = run;
    found = true;
  });
  return first;
}

struct Drawn {
  std::uint32_t missingGlyphs = 0;
  std::uint32_t cachedRuns = 0;
  std::uint32_t outlinedRuns = 0;
  int inkedPixels = 0;
  int pixelsOutsideBox = 0;
  double ink = 0.0;  // coverage summed over all pixels, in whole pixels
};

// How a text's layout lands on the image: the layout's em of 64 scaled, its x axis stretched by
// the width factor, sheared by the oblique angle, turned by the rotation, then moved.
struct Placement {
  double scale = 0.75;
  double rotationDegrees = 30.0;
  double widthFactor = 1.0;
  double obliqueRadians = 0.0;

  platform::CanvasTransform transform() const {
    const double a = rotationDegrees * std::numbers::pi / 180.0;
    const double t = std::tan(obliqueRadians);
    return {scale * widthFactor * std::cos(a),
            scale * widthFactor * std::sin(a),
            scale * (widthFactor * t * std::cos(a) - std::sin(a)),
            scale * (widthFactor * t * std::sin(a) + std::cos(a)),
            150.0,
            150.0};
  }
};

// Draws the text under the placement on a 600 x 600 image and counts inked pixels inside and
// outside the transformed layout box (grown by two pixels for edges). A limit of 0 fills every
// run as an outline.
Drawn drawPlaced(test::TextStack& text, std::string_view content, const Placement& placement = {},
                 double maxCachedEmPixels = kMaxCachedGlyphEmPixels) {
  const auto layout = text.layout(content);
  EXPECT_NE(layout, nullptr);
  if (!layout) return {};
  platform::ImageCanvas canvas(600, 600);
  const platform::CanvasTransform m = placement.transform();
  canvas.setTransform(m);
  platform::ScaledFontCache fonts;
  GlyphOutlineRenderer renderer(canvas, kInk, nullptr, text.runtime.collection()->identity(),
                                &fonts, maxCachedEmPixels);
  renderer.drawLayout(*layout, 0.0, 0.0);
  EXPECT_FALSE(canvas.inError());

  const platform::LayoutBox box = layout->logicalBox();
  const double det = m.xx * m.yy - m.xy * m.yx;
  const double margin = 2.0 / std::sqrt(std::fabs(det));
  Drawn drawn{renderer.missingGlyphs, renderer.cachedRuns, renderer.outlinedRuns};
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const std::uint32_t alpha = alphaOf(canvas.pixel(x, y));
      if (alpha == 0) continue;
      ++drawn.inkedPixels;
      drawn.ink += alpha / 255.0;
      // Back into layout units through the inverse of the transform.
      const double dx = x + 0.5 - m.x0;
      const double dy = y + 0.5 - m.y0;
      const double lx = (m.yy * dx - m.xy * dy) / det;
      const double ly = (-m.yx * dx + m.xx * dy) / det;
      if (lx < box.x - margin || lx > box.x + box.width + margin || ly < box.y - margin ||
          ly > box.y + box.height + margin)
        ++drawn.pixelsOutsideBox;
    }
  }
  return drawn;
}

std::uint32_t runCount(test::TextStack& text, std::string_view content) {
  std::uint32_t runs = 0;
  text.layout(content)->forEachGlyphRun([&](const platform::GlyphRun&) { ++runs; });
  return runs;
}

// Rotated, scaled, stretched and sheared text comes from the glyph cache, stays inside its
// transformed layout box, and puts down the same ink as its filled outline.
TEST(GlyphOutlineRenderer, DrawsSmallTextFromTheGlyphCacheWithTheInkOfItsOutline) {
  const test::ProgramFonts fonts = test::shippedFonts();
  test::TextStack text(fonts);
  ASSERT_TRUE(text.initialized);
  const std::string_view content = "평면도 ⌀50";
  const std::uint32_t runs = runCount(text, content);
  ASSERT_GE(runs, 2u);  // Hangul and the osifont range are separate runs
  const struct {
    const char* name;
    Placement placement;
  } cases[] = {
      {"rotated 30 degrees and scaled", {0.75, 30.0, 1.0, 0.0}},
      {"narrow and oblique", {1.2, 30.0, 0.6, 0.25}},
      {"wide and turned back", {0.5, -75.0, 1.8, -0.2}},
      {"small on screen", {0.25, 30.0, 1.0, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn cached = drawPlaced(text, content, c.placement);
    EXPECT_EQ(cached.cachedRuns, runs);
    EXPECT_EQ(cached.outlinedRuns, 0u);
    EXPECT_EQ(cached.missingGlyphs, 0u);
    EXPECT_GT(cached.inkedPixels, 100);
    EXPECT_EQ(cached.pixelsOutsideBox, 0);

    const Drawn outline = drawPlaced(text, content, c.placement, 0.0);
    EXPECT_EQ(outline.outlinedRuns, runs);
    EXPECT_EQ(outline.cachedRuns, 0u);
    EXPECT_NEAR(cached.ink, outline.ink, 0.05 * outline.ink);
  }
}

// The limit is on the em in device pixels: 256 still comes from the cache, anything larger is
// filled, and both draw.
TEST(GlyphOutlineRenderer, FillsGlyphsAboveTheSizeLimitAsOutlines) {
  const test::ProgramFonts fonts = test::shippedFonts();
  test::TextStack text(fonts);
  ASSERT_TRUE(text.initialized);
  const double atLimit = kMaxCachedGlyphEmPixels / kTextLayoutEmSize;
  const Drawn cached = drawPlaced(text, "W", {atLimit, 0.0, 1.0, 0.0});
  EXPECT_EQ(cached.cachedRuns, 1u);
  EXPECT_EQ(cached.outlinedRuns, 0u);
  const Drawn filled = drawPlaced(text, "W", {atLimit * 1.01, 0.0, 1.0, 0.0});
  EXPECT_EQ(filled.cachedRuns, 0u);
  EXPECT_EQ(filled.outlinedRuns, 1u);
  EXPECT_GT(filled.inkedPixels, 5000);
  EXPECT_NEAR(filled.ink, cached.ink * 1.01 * 1.01, 0.05 * filled.ink);
  // A rotation does not change how large the em is.
  EXPECT_EQ(drawPlaced(text, "W", {atLimit * 0.99, 45.0, 1.0, 0.0}).cachedRuns, 1u);
  // A stretched text is as large as its longest axis.
  EXPECT_EQ(drawPlaced(text, "W", {atLimit * 0.99, 0.0, 1.5, 0.0}).outlinedRuns, 1u);
}

// A run too small for any pixel still takes the glyph cache, draws nothing and leaves the
// canvas usable for the next text.
TEST(GlyphOutlineRenderer, DrawsAVanishingRunWithoutBreakingTheCanvas) {
  const test::ProgramFonts fonts = test::shippedFonts();
  test::TextStack text(fonts);
  const platform::GlyphRun run = firstRun(*text.layout("AAA"));
  platform::GlyphRun vanishing = run;
  vanishing.emSize = 1e-170;  // the font matrix's determinant is 0 in doubles
  platform::ImageCanvas canvas(100, 100);
  platform::ScaledFontCache scaledFonts;
  GlyphOutlineRenderer renderer(canvas, kInk, nullptr, text.runtime.collection()->identity(),
                                &scaledFonts);
  EXPECT_TRUE(renderer.drawGlyphRun(10.0, 50.0, vanishing));
  EXPECT_FALSE(canvas.inError());
  canvas.setTransform({0.5, 0, 0, 0.5, 0, 0});
  EXPECT_TRUE(renderer.drawGlyphRun(10.0, 100.0, run));
  EXPECT_EQ(renderer.cachedRuns, 2u);
  EXPECT_FALSE(canvas.inError());
  int inked = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      inked += alphaOf(canvas.pixel(x, y)) > 0 ? 1 : 0;
  EXPECT_GT(inked, 50);
}

TEST(GlyphOutlineRenderer, BoxesWhatNoProgramFontHasAndNeverUsesASystemFont) {
  const test::ProgramFonts withOsifont = test::shippedFonts();
  test::TextStack shipped(withOsifont);
  // U+0531 is in the system's DejaVu Sans but in neither program font.
  EXPECT_EQ(drawPlaced(shipped, "A\u0531").missingGlyphs, 1u);
  EXPECT_EQ(drawPlaced(shipped, "⌀").missingGlyphs, 0u);

  const test::ProgramFonts nanumOnly{{test::kNanumGothicFile, "NanumGothic.ttf"}};
  test::TextStack withoutOsifont(nanumOnly);
  ASSERT_EQ(displayFontClass(0x2300), DisplayFontClass::Osifont);
  const Drawn drawn = drawPlaced(withoutOsifont, "평면도 ⌀50");
  EXPECT_EQ(drawn.missingGlyphs, 1u);
  EXPECT_EQ(drawn.pixelsOutsideBox, 0);
}

TEST(MissingGlyphBox, SizesFromTheEmAndTheAdvance) {
  const struct {
    double em, advance, sum;
    bool rtl;
    double left, top, width, height, stroke;
  } cases[] = {
      // em 12, advances 6, 0, 6: the middle glyph's box at origin + 6.
      {12, 0, 6, false, 16, 11.6, 4.2, 8.4, 0.5},  {12, 6, 6, false, 16, 11.6, 6, 8.4, 0.5},
      {12, -20, 0, false, 10, 11.6, 12, 8.4, 0.5}, {12, 0, 6, true, 4, 11.6, 4.2, 8.4, 0.5},
      {0.5, 0.2, 0, false, 10, 17, 0.35, 3, 0.5},  {0.5, 5, 0, false, 10, 17, 1, 3, 0.5},
      {100, 50, 0, false, 10, -50, 50, 70, 3.5},
  };
  for (const auto& c : cases) {
    const MissingGlyphBox box = missingGlyphBox(c.em, c.advance, 10.0, 20.0, c.sum, c.rtl);
    EXPECT_NEAR(box.left, c.left, 1e-12) << c.em << " " << c.advance;
    EXPECT_NEAR(box.top, c.top, 1e-12) << c.em << " " << c.advance;
    EXPECT_NEAR(box.width, c.width, 1e-12) << c.em << " " << c.advance;
    EXPECT_NEAR(box.height, c.height, 1e-12) << c.em << " " << c.advance;
    EXPECT_NEAR(box.strokeWidth, c.stroke, 1e-12) << c.em << " " << c.advance;
  }
}

TEST(GlyphOutlineRenderer, DrawsAMissingGlyphAsACrossedBox) {
  const test::ProgramFonts fonts = test::shippedFonts();
  test::TextStack text(fonts);
  platform::GlyphRun run = firstRun(*text.layout("AAA"));
  ASSERT_EQ(run.glyphs.size(), 3u);
  run.glyphs[1] = 0;
  run.emSize = 12.0;
  run.advances = {6.0f, 0.0f, 6.0f};
  run.offsets.assign(3, {0.0f, 0.0f});

  platform::ImageCanvas canvas(500, 500);
  canvas.setTransform({10, 0, 0, 10, 0, 0});
  GlyphOutlineRenderer renderer(canvas, kInk, nullptr, text.runtime.collection()->identity());
  ASSERT_TRUE(renderer.drawGlyphRun(20.0, 40.0, run));
  EXPECT_EQ(renderer.missingGlyphs, 1u);
  EXPECT_EQ(renderer.cachedRuns, 1u);  // the letters from the glyph cache, the box stroked
  // The box spans x 26 .. 30.2 and y 31.6 .. 40, drawn ten times larger; its right edge lies
  // between the two letters.
  EXPECT_GT(alphaOf(canvas.pixel(302, 380)), 0u);
  EXPECT_GT(alphaOf(canvas.pixel(281, 358)), 0u);  // where the diagonals cross
  EXPECT_EQ(alphaOf(canvas.pixel(302, 300)), 0u);
  EXPECT_EQ(canvas.transform().xx, 10.0);  // the caller's transform is back
  int firstLetterInk = 0;  // the A left of the box, x 20 .. 26 and at most an em high
  for (int y = 280; y < 400; ++y)
    for (int x = 200; x < 256; ++x)
      firstLetterInk += alphaOf(canvas.pixel(x, y)) > 0 ? 1 : 0;
  EXPECT_GT(firstLetterInk, 500);

  platform::GlyphRun fontless = run;
  fontless.font = {};
  EXPECT_FALSE(renderer.drawGlyphRun(0.0, 0.0, fontless));
}

// A layout's runs drawn together set the context up once for all of them; the pixels are those
// of drawing each run on its own, with glyphs from the glyph cache or filled as outlines, with
// missing-glyph boxes between them, and the caller's transform comes back.
TEST(GlyphOutlineRenderer, RunsDrawnTogetherGiveThePixelsOfRunsDrawnOneByOne) {
  const test::ProgramFonts fonts = test::shippedFonts();
  test::TextStack text(fonts);
  ASSERT_TRUE(text.initialized);
  const auto layout = text.layout("평면도 A\u0531 ⌀50° Room-2");
  ASSERT_NE(layout, nullptr);
  ASSERT_GE(runCount(text, "평면도 A\u0531 ⌀50° Room-2"), 3u);
  const struct {
    const char* name;
    Placement placement;
    double maxCachedEmPixels;
  } cases[] = {
      {"from the glyph cache", {0.4, 20.0, 1.0, 0.1}, kMaxCachedGlyphEmPixels},
      {"filled as outlines", {0.4, 20.0, 1.0, 0.1}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ImageCanvas together(600, 600);
    platform::ImageCanvas oneByOne(600, 600);
    platform::ScaledFontCache scaledFonts;
    const std::uint64_t collection = text.runtime.collection()->identity();
    together.setTransform(c.placement.transform());
    GlyphOutlineRenderer all(together, kInk, nullptr, collection, &scaledFonts,
                             c.maxCachedEmPixels);
    all.drawLayout(*layout, 10.0, 20.0);
    oneByOne.setTransform(c.placement.transform());
    GlyphOutlineRenderer each(oneByOne, kInk, nullptr, collection, &scaledFonts,
                              c.maxCachedEmPixels);
    layout->forEachGlyphRun([&](const platform::GlyphRun& run) {
      each.drawGlyphRun(10.0 + run.originX, 20.0 + run.originY, run);
    });
    EXPECT_EQ(all.missingGlyphs, 1u);
    EXPECT_EQ(all.cachedRuns, each.cachedRuns);
    EXPECT_EQ(all.outlinedRuns, each.outlinedRuns);
    EXPECT_EQ(together.transform().xx, c.placement.transform().xx);
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 600; ++x) {
        inked += alphaOf(together.pixel(x, y)) > 0 ? 1 : 0;
        differing += together.pixel(x, y) != oneByOne.pixel(x, y) ? 1 : 0;
      }
    }
    EXPECT_GT(inked, 300);
    EXPECT_EQ(differing, 0);
  }
}

// The outline cache serves only the outline path, so these draw with a glyph cache limit of 0.
class GlyphRunGeometryCacheTest : public testing::Test {
 protected:
  std::uint64_t collection() const { return text_.runtime.collection()->identity(); }
  platform::GlyphRun run(std::string_view content) { return firstRun(*text_.layout(content)); }

  test::ProgramFonts fonts_ = test::shippedFonts();
  test::TextStack text_{fonts_};
  GlyphRunGeometryCache cache_;
};

TEST_F(GlyphRunGeometryCacheTest, RedrawsHitAndAnotherCollectionEmptiesTheCache) {
  const auto layout = text_.layout("평면도 ⌀50");
  platform::ImageCanvas canvas(100, 100);
  int runs = 0;
  layout->forEachGlyphRun([&](const platform::GlyphRun&) { ++runs; });
  ASSERT_GE(runs, 2);  // Hangul and the osifont range are separate runs
  for (int frame = 0; frame < 2; ++frame) {
    GlyphOutlineRenderer renderer(canvas, kInk, &cache_, collection(), nullptr, 0.0);
    renderer.drawLayout(*layout, 0.0, 0.0);
  }
  EXPECT_EQ(cache_.misses(), static_cast<std::uint64_t>(runs));
  EXPECT_EQ(cache_.hits(), static_cast<std::uint64_t>(runs));
  // Where the run is drawn does not matter.
  platform::GlyphRun moved = run("평면도 ⌀50");
  moved.originX += 100.0;
  const auto cached = cache_.outlineFor(collection(), moved);
  EXPECT_EQ(cache_.hits(), static_cast<std::uint64_t>(runs) + 1);
  EXPECT_FALSE(cached->empty());

  cache_.outlineFor(collection() + 1000, moved);
  EXPECT_EQ(cache_.size(), 1u);
  EXPECT_EQ(cache_.misses(), static_cast<std::uint64_t>(runs) + 1);
}

TEST_F(GlyphRunGeometryCacheTest, NeverCachesRunsOfMoreThan1024Glyphs) {
  const platform::GlyphRun longRun = run(std::string(1025, 'x'));
  ASSERT_EQ(longRun.glyphs.size(), 1025u);
  platform::ImageCanvas canvas(200, 200);
  for (int frame = 0; frame < 2; ++frame) {
    GlyphOutlineRenderer renderer(canvas, kInk, &cache_, collection(), nullptr, 0.0);
    EXPECT_TRUE(renderer.drawGlyphRun(0.0, 64.0, longRun));
  }
  EXPECT_EQ(cache_.misses(), 2u);
  EXPECT_EQ(cache_.hits(), 0u);
  EXPECT_EQ(cache_.size(), 0u);
  EXPECT_GT(alphaOf(canvas.pixel(10, 50)) + alphaOf(canvas.pixel(20, 55)), 0u);
}

TEST_F(GlyphRunGeometryCacheTest, KeepsAtMost4096Runs) {
  platform::GlyphRun single = run("A");
  for (std::uint32_t glyph = 1; glyph <= 4097; ++glyph) {
    single.glyphs = {glyph};
    cache_.outlineFor(collection(), single);
  }
  EXPECT_EQ(cache_.size(), 4096u);
  single.glyphs = {4097};
  cache_.outlineFor(collection(), single);
  EXPECT_EQ(cache_.hits(), 1u);
  single.glyphs = {1};
  cache_.outlineFor(collection(), single);
  EXPECT_EQ(cache_.hits(), 1u);  // the oldest went first
}

TEST_F(GlyphRunGeometryCacheTest, KeepsAtMost32MiBOfEstimatedOutlines) {
  platform::GlyphRun heavy = run("한");
  ASSERT_EQ(heavy.glyphs.size(), 1u);
  heavy.glyphs.assign(1024, heavy.glyphs[0]);
  heavy.offsets.assign(1024, {0.0f, 0.0f});
  const auto outline = cache_.outlineFor(collection(), heavy);
  const std::uint64_t cost = GlyphRunGeometryCache::entryCost(1024, outline->segmentCount());
  const auto fitting = GlyphRunGeometryCache::kMaxTotalBytes / cost;
  ASSERT_GE(fitting, 2u);
  for (std::uint64_t k = 1; k <= fitting; ++k) {
    heavy.advances.assign(1024, 64.0f + static_cast<float>(k));  // another run, same size
    cache_.outlineFor(collection(), heavy);
    EXPECT_LE(cache_.totalBytes(), GlyphRunGeometryCache::kMaxTotalBytes);
  }
  EXPECT_EQ(cache_.size(), fitting);
  EXPECT_EQ(cache_.totalBytes(), fitting * cost);
}

}  // namespace
}  // namespace kv::ui::cad_outline
