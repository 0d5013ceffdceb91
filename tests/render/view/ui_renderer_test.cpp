/*
 * Drives a UiRenderer through a stub window and reads the pixels of its offscreen target back.
 * Initialization loads the fonts and leaves a target of the window's size; a frame runs from
 * beginDraw through the draw calls to endDraw, which drops a target that is in error. Brushes,
 * previews and image bitmaps are cached per target, so discarding or rebinding it empties those
 * caches. The drawing-text cases mostly use a canvas of their own and judge position, slant and
 * spacing by which pixels hold ink. Counters in textStats tell whether a text was skipped,
 * deferred, laid out or taken from a cache.
 */
#include "render/view/ui_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "app/shell/theme/ui_theme.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "platform/image/image_file.h"
#include "render/chrome/icon_shapes.h"
#include "render/chrome/theme_colors.h"
#include "tests/render/chrome/theme_scope.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "tests/text/fonts/program_fonts_fixture.h"

namespace kv::ui {
namespace {

// Stands in for the real window with values a test can change. The size and dpi are taken up when
// a target is made, so a test that changes them discards the device resources before it draws.
class TestWindow final : public UiRendererWindow {
 public:
  std::pair<int, int> clientSize() const override { return {width, height}; }
  unsigned dpi() const override { return dpiValue; }
  std::optional<bool> clientAreaAnimation() const override { return animation; }

  int width = 100;
  int height = 100;
  unsigned dpiValue = 96;
  // The renderer reads this when it is initialized; false makes it ask for reduced motion.
  std::optional<bool> animation = true;
};

using testing::ThemeScope;

// Pixels are packed as ARGB with alpha in the top byte, so the shift leaves just the alpha.
int alphaOf(std::uint32_t argb) {
  return static_cast<int>(argb >> 24);
}

// A renderer over the shipped fonts with a target of the window's size.
class UiRendererTest : public ::testing::Test {
 protected:
  UiRendererTest() : fonts_(test::shippedFonts()) {}

  // A test starts with a target of 100 x 100 pixels at 96 dpi, one pixel per drawing unit.
  void SetUp() override { ASSERT_TRUE(renderer_.initialize(&window_, fonts_.programFolder())); }

  // Counts the pixels with any alpha in the half-open rectangle [x0, x1) x [y0, y1). It tells ink
  // from ground only on a target that has not been cleared with an opaque colour.
  int inked(int x0, int y0, int x1, int y1) const {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (alphaOf(renderer_.target()->pixel(x, y)) != 0) ++count;
    return count;
  }

  // The renderer is declared last and so destroyed first, while the window whose address it was
  // given and the font folder still exist.
  test::ProgramFonts fonts_;
  TestWindow window_;
  UiRenderer renderer_;
};

TEST_F(UiRendererTest, OffscreenFrameIsClearedWithTheWindowBackgroundAndWrittenAsPng) {
  // The byte values checked at the end are those of the dark palette's window background.
  const ThemeScope dark(UiTheme::Dark);
  window_.width = 1500;
  window_.height = 920;
  // The target made in SetUp is still 100 x 100; dropping it makes beginDraw create one of the new
  // size.
  renderer_.discardDeviceResources();
  ASSERT_TRUE(renderer_.beginDraw());
  renderer_.target()->clear(colorWithAlpha(livePalette().windowBackground, 1.0f));
  ASSERT_TRUE(renderer_.endDraw());

  const test::TempDir dir;
  const std::filesystem::path file = dir / "frame.png";
  ASSERT_TRUE(renderer_.target()->writePng(file));
  const auto bytes = platform::readImageFileBytes(file, 24);
  ASSERT_TRUE(bytes);
  const unsigned char signature[] = {0x89, 0x50, 0x4E, 0x47};
  EXPECT_EQ(std::memcmp(bytes->data(), signature, 4), 0);
  EXPECT_EQ(renderer_.probeImageSize(file), (std::pair<std::uint32_t, std::uint32_t>{1500, 920}));
  const std::optional<platform::DecodedImage> image = platform::decodeImageFile(file);
  ASSERT_TRUE(image);
  // B, G, R, A of pixel (0, 0).
  EXPECT_EQ(std::to_integer<int>(image->bgraPremultiplied[0]), 0x45);
  EXPECT_EQ(std::to_integer<int>(image->bgraPremultiplied[1]), 0x45);
  EXPECT_EQ(std::to_integer<int>(image->bgraPremultiplied[2]), 0x45);
  // The clear was fully opaque, so premultiplying leaves the colour bytes above equal to the
  // palette's.
  EXPECT_EQ(std::to_integer<int>(image->bgraPremultiplied[3]), 0xFF);
}

TEST_F(UiRendererTest, TargetsHaveAtLeastOnePixelAndDpiZeroReadsAs96) {
  // A client area without size must still give a usable target, so both sides are raised to 1; a
  // dpi of 0 would make a scale of zero and is read as 96.
  window_.width = 0;
  window_.height = 0;
  window_.dpiValue = 0;
  renderer_.discardDeviceResources();
  // Makes the target without opening a frame.
  ASSERT_TRUE(renderer_.ensureDeviceResources());
  EXPECT_EQ(renderer_.target()->width(), 1);
  EXPECT_EQ(renderer_.target()->height(), 1);
  EXPECT_EQ(renderer_.dpiX(), 96.0f);
  EXPECT_EQ(renderer_.dpiY(), 96.0f);
}

TEST_F(UiRendererTest, AnimationSettingGivesReduceMotion) {
  EXPECT_EQ(renderer_.reduceMotion, 0);
  TestWindow still;
  still.animation = false;
  UiRenderer other;
  ASSERT_TRUE(other.initialize(&still, fonts_.programFolder()));
  EXPECT_EQ(other.reduceMotion, 1);
}

TEST_F(UiRendererTest, TextStatisticsSwitchTakesOneToSevenCharactersNotStartingWithZero) {
  // Only the length and the first character count: "yes" switches on, "01" does not, and eight
  // characters are too many even when they start with 1. A null value leaves the variable unset.
  const struct {
    const char* value;
    std::uint8_t on;
  } cases[] = {{nullptr, 0}, {"", 0},   {"1", 1},       {"yes", 1},
               {"0", 0},     {"01", 0}, {"1234567", 1}, {"12345678", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const test::ScopedVariable variable("KALVENOR_TEXT_RENDER_STATS", c.value);
    // The variable is read during initialization, so each case needs a new renderer made after the
    // variable is set.
    UiRenderer renderer;
    ASSERT_TRUE(renderer.initialize(&window_, fonts_.programFolder()));
    EXPECT_EQ(renderer.reportTextStats, c.on);
  }
}

TEST_F(UiRendererTest, ATargetInErrorIsDiscardedAndTheNextFrameMakesANewOne) {
  ASSERT_TRUE(renderer_.beginDraw());
  // Puts one entry in the brush cache, so that the count of 0 below shows the cache being emptied
  // with the target.
  const auto brush = renderer_.solidBrush({1, 0, 0, 1});
  renderer_.target()->popClip();  // unbalanced: the target is now in error
  // The error surfaces only here: endDraw returns false and has already let go of the target.
  EXPECT_FALSE(renderer_.endDraw());
  EXPECT_EQ(renderer_.target(), nullptr);
  EXPECT_EQ(renderer_.cachedBrushCount(), 0u);
  ASSERT_TRUE(renderer_.beginDraw());
  ASSERT_NE(renderer_.target(), nullptr);
  EXPECT_FALSE(renderer_.target()->inError());
  EXPECT_TRUE(renderer_.endDraw());
}

TEST_F(UiRendererTest, BrushCacheHoldsAtMost512ColoursAndBelongsToOneTarget) {
  ASSERT_TRUE(renderer_.beginDraw());
  for (int i = 0; i < 512; ++i)
    renderer_.solidBrush({i / 1024.0, 0, 0, 1});
  EXPECT_EQ(renderer_.cachedBrushCount(), 512u);
  // Black was the first colour of the loop, where i is 0, so this lookup finds it and adds no
  // miss.
  renderer_.solidBrush({0, 0, 0, 1});  // a hit
  EXPECT_EQ(renderer_.brushHits(), 1u);
  EXPECT_EQ(renderer_.brushMisses(), 512u);
  renderer_.solidBrush({0, 1, 0, 1});  // the 513th colour
  // A full cache is emptied before the new colour goes in, rather than giving up a single entry:
  // the count falls from 512 to 1.
  EXPECT_EQ(renderer_.cachedBrushCount(), 1u);
  // Binding replaces the target. Had the green brush above outlived it, the count after the blue
  // one would be 2.
  ASSERT_TRUE(renderer_.bindTarget());
  renderer_.solidBrush({0, 0, 1, 1});
  EXPECT_EQ(renderer_.cachedBrushCount(), 1u) << "a new target starts an empty cache";
}

TEST_F(UiRendererTest, IconsDrawInTheCentreAndTheNoIconIdDrawsNothing) {
  ASSERT_TRUE(renderer_.beginDraw());
  renderer_.drawIcon(kNoIcon, {0, 0, 100, 100}, {0, 0, 0, 1}, 2.0f, 0, 0);
  EXPECT_EQ(inked(0, 0, 100, 100), 0);
  renderer_.drawIcon(1, {0, 0, 100, 100}, {0, 0, 0, 1}, 2.0f, 0, 0);
  EXPECT_GT(alphaOf(renderer_.target()->pixel(50, 50)), 200);
  // The icon fits its box without reaching the corners, so a drawing that fills the whole box
  // would fail here.
  for (const auto& [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}})
    EXPECT_EQ(alphaOf(renderer_.target()->pixel(x, y)), 0);
}

TEST_F(UiRendererTest, DarkCardsFillWithTheRaisedPanelAt97Percent) {
  const ThemeScope dark(UiTheme::Dark);
  ASSERT_TRUE(renderer_.beginDraw());
  renderer_.drawCardSurface({10, 10, 90, 90}, 6.0f);
  const std::uint32_t pixel = renderer_.target()->pixel(50, 50);
  // 0.97 * 255 = 247.35 rounds to 247. Target pixels are premultiplied, so the panel's 0x5A (90)
  // reads as 90 * 0.97 = 87; one step is allowed for the rounding of the blend.
  const int alpha = std::lround(0.97 * 255);
  EXPECT_NEAR(alphaOf(pixel), alpha, 1);
  EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), std::lround(0x5A * 0.97), 1);
  EXPECT_NEAR(static_cast<int>(pixel & 0xFF), std::lround(0x5A * 0.97), 1);
  // The border is drawn at the edge, not over the fill.
  EXPECT_NE(renderer_.target()->pixel(50, 10), pixel);
  renderer_.drawSurface({0, 0, 0, 50}, 4.0f, false, true);  // empty: nothing
}

TEST_F(UiRendererTest, ActiveSurfacesFillOpaqueWithTheAccentBackground) {
  ASSERT_TRUE(renderer_.beginDraw());
  renderer_.drawSurface({10, 10, 90, 90}, 6.0f, true, false);
  // Palette colours hold no alpha, so full alpha is put in before comparing with the pixel.
  EXPECT_EQ(renderer_.target()->pixel(50, 50), 0xFF000000u | livePalette().accentBackground);
  renderer_.drawSurface({0, 0, 5, 100}, 2.0f, false, false);  // a plain panel: no border
  // With a border, column 0 would differ from column 2 inside the panel.
  EXPECT_EQ(renderer_.target()->pixel(0, 50), renderer_.target()->pixel(2, 50));
}

// Makes an opaque white preview of four bytes per pixel. The width is widened to size_t first, so
// the product is not formed in 32 bits.
std::shared_ptr<CadRasterPreview> preview(std::uint32_t width, std::uint32_t height) {
  auto image = std::make_shared<CadRasterPreview>();
  image->width = width;
  image->height = height;
  image->pixels.assign(std::size_t{width} * height * 4, std::byte{255});
  return image;
}

TEST_F(UiRendererTest, RasterPreviewsScaleToFitCentredAndClipped) {
  ASSERT_TRUE(renderer_.beginDraw());
  auto redBlue = preview(2, 1);
  // BGRA: red, then blue.
  const std::byte bytes[] = {std::byte{0},   std::byte{0}, std::byte{255}, std::byte{255},
                             std::byte{255}, std::byte{0}, std::byte{0},   std::byte{255}};
  std::memcpy(redBlue->pixels.data(), bytes, sizeof bytes);
  // Two by one pixels scale by 50 to 100 x 50, centred on rows 25 to 74: red fills the left half,
  // blue the right, and row 10 checked below stays empty.
  renderer_.drawRasterPreview({0, 0, 100, 100}, redBlue);
  // Pixel centres lie half a pixel past the source pixels' centres: the filter blends a trace.
  const std::uint32_t red = renderer_.target()->pixel(25, 50);
  const std::uint32_t blue = renderer_.target()->pixel(75, 50);
  EXPECT_EQ(alphaOf(red), 255);
  EXPECT_GE((red >> 16) & 0xFF, 250u);
  EXPECT_LE(red & 0xFF, 5u);
  EXPECT_EQ(alphaOf(blue), 255);
  EXPECT_GE(blue & 0xFF, 250u);
  EXPECT_LE((blue >> 16) & 0xFF, 5u);
  EXPECT_EQ(renderer_.target()->pixel(50, 10), 0u);
}

TEST_F(UiRendererTest, PreviewCacheHoldsAtMost32AndRefusesOversizedOrShortPreviews) {
  ASSERT_TRUE(renderer_.beginDraw());
  std::vector<std::shared_ptr<CadRasterPreview>> previews;
  for (int i = 0; i < 32; ++i) {
    // The vector keeps the previews alive, so that the first one can be drawn again as the same
    // object and found in the cache.
    previews.push_back(preview(2, 2));
    renderer_.drawRasterPreview({0, 0, 10, 10}, previews.back());
  }
  EXPECT_EQ(renderer_.cachedPreviewCount(), 32u);
  renderer_.drawRasterPreview({0, 0, 10, 10}, previews.front());  // cached: no change
  EXPECT_EQ(renderer_.cachedPreviewCount(), 32u);
  renderer_.drawRasterPreview({0, 0, 10, 10}, preview(2, 2));  // the 33rd
  // As with the brushes, a full cache is emptied first, so the 33rd preview is left alone in it.
  EXPECT_EQ(renderer_.cachedPreviewCount(), 1u);

  auto shortPixels = preview(4, 4);
  // One byte short of the 4 * 4 * 4 = 64 the size calls for; such a preview must be refused, since
  // reading it in full would run past its end.
  shortPixels->pixels.pop_back();
  // A new target starts transparent, so ink counted from here on comes from the previews below.
  ASSERT_TRUE(renderer_.bindTarget());
  renderer_.drawRasterPreview({0, 0, 100, 100}, preview(2049, 1));
  renderer_.drawRasterPreview({0, 0, 100, 100}, shortPixels);
  EXPECT_EQ(inked(0, 0, 100, 100), 0);
  // 2048 is the largest side accepted. Scaled to fit, the strip is only about 0.05 pixels high,
  // yet it still leaves some ink.
  renderer_.drawRasterPreview({0, 0, 100, 100}, preview(2048, 1));
  EXPECT_GT(inked(0, 0, 100, 100), 0);
}

TEST_F(UiRendererTest, ImageBitmapsAreCachedByPathAndDroppedWithTheTarget) {
  const test::TempDir dir;
  const std::filesystem::path file = dir / "logo.png";
  {
    platform::ImageCanvas picture(4, 3);
    picture.clear({0, 0, 1, 1});
    ASSERT_TRUE(picture.writePng(file));
  }
  EXPECT_EQ(renderer_.probeImageSize(file), (std::pair<std::uint32_t, std::uint32_t>{4, 3}));
  EXPECT_FALSE(renderer_.probeImageSize(dir / "missing.png"));
  const auto bitmap = renderer_.imageBitmap(file);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width(), 4);
  // The same pointer comes back, so the file was not decoded into a second bitmap.
  EXPECT_EQ(renderer_.imageBitmap(file), bitmap);
  EXPECT_EQ(renderer_.imageBitmap(dir / "missing.png"), nullptr);
  EXPECT_EQ(renderer_.cachedImageCount(), 1u) << "failures are not cached";
  renderer_.discardDeviceResources();
  EXPECT_EQ(renderer_.cachedImageCount(), 0u);
  // The lookup does not make a target by itself: without one it gives null even for a file that
  // was cached before.
  EXPECT_EQ(renderer_.imageBitmap(file), nullptr) << "no target";
  EXPECT_TRUE(renderer_.probeImageSize(file)) << "probing needs no target";
}

TEST_F(UiRendererTest, TwilightWashDrawsOnlyAboveItsThresholdAndAtMost14Percent) {
  ASSERT_TRUE(renderer_.beginDraw());
  // Drawn with the renderer's initial settings, the wash leaves nothing; the next call has it
  // enabled but with an intensity below the threshold.
  renderer_.drawTwilightWash({0, 0, 100, 100});
  renderer_.twilightEnabled = 1;
  renderer_.twilightIntensity = 1e-5;
  renderer_.drawTwilightWash({0, 0, 100, 100});
  EXPECT_EQ(inked(0, 0, 100, 100), 0);
  renderer_.twilightIntensity = 3.0;
  renderer_.drawTwilightWash({0, 0, 100, 100});
  // An intensity of 3 is held at the full wash: 0.14 * 255 = 35.7, which rounds to 36.
  EXPECT_NEAR(alphaOf(renderer_.target()->pixel(50, 50)), std::lround(0.14 * 255), 1);
}

TEST_F(UiRendererTest, InterfaceTextTakesTheProgramFamilyAndSpacing) {
  EXPECT_EQ(renderer_.uiFamilyName, "NanumGothic");
  ASSERT_NE(renderer_.titleFormat, nullptr);
  EXPECT_EQ(renderer_.titleFormat->size(), 17.0);
  EXPECT_EQ(renderer_.smallBoldFormat->size(), 10.5);
  ASSERT_TRUE(renderer_.beginDraw());
  renderer_.drawText("명령: LINE", {0, 0, 100, 30}, renderer_.bodyFormat.get(), {0, 0, 0, 1},
                     platform::TextAlignment::Trailing);
  EXPECT_GT(inked(0, 0, 100, 30), 20);
  // drawText sets the alignment on the shared format and leaves it there, so later users of the
  // format must set the one they need.
  EXPECT_EQ(renderer_.bodyFormat->alignment(), platform::TextAlignment::Trailing);
}

// Options with counting switched on, for the cases that check textStats.
CadTextOptions counted() {
  CadTextOptions options;
  options.collectStatistics = 1;
  return options;
}

TEST_F(UiRendererTest, CadTextBelowThePixelThresholdIsSkippedUnlessAllowed) {
  ASSERT_TRUE(renderer_.beginDraw());
  CadTextOptions options = counted();
  EXPECT_FALSE(
      renderer_.drawCadTextOnScreen("A", {10, 50}, 1.2f, 0, 0, false, {0, 0, 0, 1}, &options));
  EXPECT_EQ(renderer_.textStats.lod, 1u);
  // Lets the same 1.2 pixel text through; alwaysDraw further down does so for one of 0.01 pixels
  // with allowSmall off again.
  options.allowSmall = 1;
  EXPECT_TRUE(
      renderer_.drawCadTextOnScreen("A", {10, 50}, 1.2f, 0, 0, false, {0, 0, 0, 1}, &options));
  options.allowSmall = 0;
  options.alwaysDraw = 1;
  EXPECT_TRUE(
      renderer_.drawCadTextOnScreen("A", {10, 50}, 0.01f, 0, 0, false, {0, 0, 0, 1}, &options));
  // alwaysDraw is still set, but it does not admit a height that is NaN, zero or negative. These
  // calls return before they count as candidates, so cand stays at the three calls above.
  for (const float height : {std::numeric_limits<float>::quiet_NaN(), 0.0f, -3.0f})
    EXPECT_FALSE(
        renderer_.drawCadTextOnScreen("A", {10, 50}, height, 0, 0, false, {0, 0, 0, 1}, &options));
  EXPECT_EQ(renderer_.textStats.cand, 3u);
  EXPECT_EQ(renderer_.textStats.drawn, 2u);
  EXPECT_EQ(renderer_.textStats.lod, 1u);
}

// The pixels of one text drawn on a fresh canvas.
std::vector<std::uint32_t> drawnPixels(UiRenderer& renderer, const CadTextOptions& options) {
  platform::ImageCanvas canvas(120, 60);
  EXPECT_TRUE(
      renderer.drawCadText(&canvas, "KALV", {10, 45}, 30.0f, 0, 0, false, {0, 0, 0, 1}, &options));
  std::vector<std::uint32_t> pixels;
  // The pixels are gathered row by row, so two results compare position by position.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x)
      pixels.push_back(canvas.pixel(x, y));
  return pixels;
}

TEST_F(UiRendererTest, WidthFactorAndObliqueAreClampedToTheirRanges) {
  CadTextOptions options;
  // Factors 0 and 0.01 give the same pixels, so both are raised to one lower limit instead of
  // making the text vanish.
  options.widthFactor = 0.0;
  const auto zeroWidth = drawnPixels(renderer_, options);
  options.widthFactor = 0.01;
  EXPECT_EQ(drawnPixels(renderer_, options), zeroWidth);
  options.widthFactor = 1.0;
  const auto normal = drawnPixels(renderer_, options);
  EXPECT_NE(normal, zeroWidth);
  options.obliqueAngle = 2.0;
  const auto steep = drawnPixels(renderer_, options);
  options.obliqueAngle = 1.2;
  EXPECT_EQ(drawnPixels(renderer_, options), steep);
  // Guards the comparison above: equal pixels would also result if the oblique angle were ignored.
  EXPECT_NE(steep, normal);
}

// The mean x of the inked pixels in rows [y0, y1) of a canvas.
double inkCentreX(const platform::ImageCanvas& canvas, int y0, int y1) {
  double sum = 0.0;
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if ((canvas.pixel(x, y) >> 24) == 0) continue;
      sum += x;
      ++count;
    }
  }
  // Returns -1 when the rows hold no ink, which the callers' checks for a positive value catch.
  return count > 0 ? sum / count : -1.0;
}

// Drawing angles turn counter-clockwise with y up; on the screen (y down) a text turned by 30
// degrees (rotation -30) rises to the right, and a positive oblique angle leans its letters
// forward, their tops to the right.
TEST_F(UiRendererTest, TurnedTextRisesAndSlantedTextLeansForwardAsInTheDrawing) {
  // Underscores run along the baseline, so their ink shows its slope. It starts at (10, 80) and at
  // 30 degrees has risen to about y 63 by x 40, where the count begins; turned the other way, the
  // ink would fall below row 80.
  CadTextOptions options;
  platform::ImageCanvas turned(200, 120);
  ASSERT_TRUE(renderer_.drawCadText(&turned, "________", {10, 80}, 30.0f, -30.0f, 0, false,
                                    {0, 0, 0, 1}, &options));
  int above = 0;
  int below = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 40; x < 200; ++x)
      if (turned.pixel(x, y) >> 24) (y < 80 ? above : below) += 1;
  EXPECT_GT(above, 100);
  EXPECT_EQ(below, 0);

  options.obliqueAngle = 0.5;
  platform::ImageCanvas slanted(120, 120);
  ASSERT_TRUE(renderer_.drawCadText(&slanted, "l", {40, 100}, 80.0f, 0.0f, 0, false, {0, 0, 0, 1},
                                    &options));
  // The letter stands on row 100 and is 80 high. The two bands lie near its top and its foot,
  // their middles 50 rows apart, and a forward slant puts the upper one's ink further right.
  const double top = inkCentreX(slanted, 30, 50);
  const double bottom = inkCentreX(slanted, 80, 100);
  ASSERT_GT(top, 0.0);
  ASSERT_GT(bottom, 0.0);
  EXPECT_GT(top, bottom + 10.0);
}

// The height is that of the capitals: a TEXT's stand on its insertion point and reach one height
// above it; an MTEXT's hang from it, so a drawing's MTEXT does not rise one line above its place.
// A pixel of smoothing is allowed at either edge.
TEST_F(UiRendererTest, TextStandsOnItsPointAndMTextHangsFromIt) {
  struct Case {
    const char* name;
    bool mtext;
    // Bounds of the rows holding ink: the top row lies in [top, topAtMost], the bottom row at
    // most at bottom.
    int top;
    int topAtMost;
    int bottom;
  };
  // The point is at y 40 and the height is 20: TEXT runs from row 20 down to 40, MTEXT from row 40
  // down to 60, each with one row of tolerance.
  const Case cases[] = {{"text", false, 40 - 20 - 1, 40 - 20 + 1, 41},
                        {"mtext", true, 39, 41, 40 + 20 + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CadTextOptions options;
    platform::ImageCanvas canvas(120, 90);
    ASSERT_TRUE(renderer_.drawCadText(&canvas, "KALV", {10, 40}, 20.0f, 0.0f, 0, c.mtext,
                                      {0, 0, 0, 1}, &options));
    int first = -1;
    int last = -1;
    for (int y = 0; y < 90; ++y) {
      for (int x = 0; x < 120; ++x) {
        if ((canvas.pixel(x, y) >> 24) == 0) continue;
        // The first inked row is kept once, while the last one moves on with each inked pixel.
        if (first < 0) first = y;
        last = y;
      }
    }
    ASSERT_GE(first, 0);
    EXPECT_GE(first, c.top);
    EXPECT_LE(first, c.topAtMost);
    EXPECT_LE(last, c.bottom);
  }
}

// An MTEXT's lines stand its line spacing apart: at three heights, the second line's capitals
// run from two heights below the first line's baseline down to three.
TEST_F(UiRendererTest, MTextLinesStandTheirLineSpacingApart) {
  CadTextOptions options;
  // Spacing counts in text heights: 3 * 20 = 60 pixels from baseline to baseline. The first line's
  // capitals fill rows 10 to 30, the second's rows 70 to 90.
  options.lineSpacing = 3.0;
  platform::ImageCanvas canvas(60, 110);
  ASSERT_TRUE(renderer_.drawCadText(&canvas, "H\nH", {10, 10}, 20.0f, 0.0f, 0, true, {0, 0, 0, 1},
                                    &options));
  std::vector<int> inkRows;
  for (int y = 0; y < 110; ++y) {
    for (int x = 0; x < 60; ++x) {
      if ((canvas.pixel(x, y) >> 24) == 0) continue;
      inkRows.push_back(y);
      // One inked pixel settles the row, so each row is listed once and in rising order.
      break;
    }
  }
  ASSERT_FALSE(inkRows.empty());
  EXPECT_GE(inkRows.front(), 9);
  EXPECT_LE(inkRows.back(), 91);
  for (const int y : inkRows)
    EXPECT_TRUE(y <= 31 || y >= 69) << "ink between the lines at row " << y;
  // Without this check a missing second line would pass, as all the ink would lie above row 31.
  EXPECT_GE(inkRows.back(), 89);
}

// An MTEXT's shorter line stands where its alignment says: its ink starts at the block's left
// edge, halfway along the room the longer line leaves, or as far as that room reaches.
TEST_F(UiRendererTest, MTextLinesStandWhereTheirAlignmentSays) {
  const auto secondLineStart = [&](platform::LineAlignment alignment) {
    CadTextOptions options;
    options.alignment = alignment;
    platform::ImageCanvas canvas(200, 80);
    EXPECT_TRUE(renderer_.drawCadText(&canvas, "HHHH\nH", {10, 10}, 20.0f, 0.0f, 0, true,
                                      {0, 0, 0, 1}, &options));
    // Columns are scanned from the left, so the first hit is where the second line's ink begins.
    // Rows above 50 are left out, as the longer first line would be found there.
    for (int x = 0; x < 200; ++x)
      for (int y = 50; y < 80; ++y)  // the second line's rows
        if ((canvas.pixel(x, y) >> 24) != 0) return x;
    return -1;
  };
  const int left = secondLineStart(platform::LineAlignment::Left);
  const int centred = secondLineStart(platform::LineAlignment::Centre);
  const int right = secondLineStart(platform::LineAlignment::Right);
  ASSERT_GE(left, 0);
  // The block starts at x 10; up to four pixels are allowed for the blank space at the letter's
  // left side.
  EXPECT_LE(left, 14);
  EXPECT_GT(right - left, 40);  // three capitals of a text 20 high
  EXPECT_NEAR(centred - left, (right - left) / 2.0, 2.0);
}

TEST_F(UiRendererTest, BudgetedTextBeyondTheBudgetShowsTheCrossedBox) {
  ASSERT_TRUE(renderer_.beginDraw());
  // No new layout may be made in this state, and this text has none yet, so it is put off and a
  // placeholder stands in for it.
  renderer_.textLayouts.creationBudget = 0;
  CadTextOptions options = counted();
  options.budgeted = 1;
  EXPECT_FALSE(renderer_.drawCadTextOnScreen("not cached yet", {20, 80}, 100.0f, 0, 0, false,
                                             {0, 0, 0, 1}, &options));
  EXPECT_EQ(renderer_.textStats.shxUnresolved, 1u);
  EXPECT_EQ(renderer_.textStats.deferred, 1u);
  // The box is 36 wide (100 clamped into 8..36), standing on the insertion point.
  EXPECT_GT(alphaOf(renderer_.target()->pixel(38, 80)), 0);  // bottom edge
  EXPECT_GT(alphaOf(renderer_.target()->pixel(56, 62)), 0);  // right edge
  EXPECT_GT(alphaOf(renderer_.target()->pixel(38, 62)), 0);  // diagonals cross
  EXPECT_EQ(inked(60, 0, 100, 100) + inked(0, 0, 100, 40), 0);
  // Text that is not budgeted is laid out and drawn even though the budget is still 0.
  options.budgeted = 0;
  EXPECT_TRUE(renderer_.drawCadTextOnScreen("not cached yet", {20, 80}, 10.0f, 0, 0, false,
                                            {0, 0, 0, 1}, &options));
}

// A frame of more texts than the layout cache holds, drawn again: the cached frame lays none of
// them out and puts down the first frame's pixels, for texts of one line (turned, slanted, with
// a glyph no font has, large enough to be filled as outlines) and MTEXT alike.
TEST_F(UiRendererTest, TheCachedFrameOfMoreTextsThanLayoutsDrawsTheFirstFramesPixels) {
  constexpr int kTexts = 4500;
  // Fails the build if the layout cache grows to hold all these texts, as the second frame could
  // then be served by that cache alone.
  static_assert(kTexts > TextFormatCache::kMaxLayouts);
  window_.width = 400;
  window_.height = 300;
  renderer_.discardDeviceResources();
  const auto frame = [&] {
    EXPECT_TRUE(renderer_.beginDraw());
    // Both frames draw on the same target, so it is painted white first; otherwise the second
    // frame would blend over the first.
    renderer_.target()->clear({1, 1, 1, 1});
    // Starts the counters afresh, so that the checks after each call see one frame only.
    renderer_.textStats = {};
    CadTextOptions options = counted();
    for (int i = 0; i < kTexts; ++i) {
      // The grid has 16 columns and 14 rows, so from i = 224 on the texts land on places already
      // used. About 20 layers overlap, and the blended edges would show a changed drawing order.
      const platform::CanvasPoint at{static_cast<float>((i % 16) * 25),
                                     static_cast<float>(20 + (i / 16) % 14 * 20)};
      // 15.0 lies far beyond the oblique limit, so every third text takes the steepest slant.
      options.obliqueAngle = i % 3 == 0 ? 15.0 : 0.0;
      // The number makes each string different, so no text in the first frame can be served by the
      // layout of another.
      renderer_.drawCadTextOnScreen("R" + std::to_string(i) + (i % 5 == 0 ? " %%c\\U+0531" : ""),
                                    at, 6.0f, static_cast<float>(i % 7) * 10.0f, 0, false,
                                    {0.1, 0.2, 0.3, 1}, &options);
    }
    renderer_.drawCadTextOnScreen("평면도 LARGE", {0, 290}, 280.0f, 0, 0, false, {0, 0, 0, 1},
                                  &options);
    renderer_.drawCadTextOnScreen("two lines\\Pof MTEXT", {200, 200}, 12.0f, 0, 4.0f, true,
                                  {0, 0, 0.5, 1}, &options);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        pixels.push_back(renderer_.target()->pixel(x, y));
    return pixels;
  };
  const std::vector<std::uint32_t> first = frame();
  EXPECT_EQ(renderer_.textStats.drawn, kTexts + 2u);
  EXPECT_EQ(renderer_.textStats.layout, kTexts + 2u);
  const std::vector<std::uint32_t> cached = frame();
  EXPECT_EQ(renderer_.textStats.drawn, kTexts + 2u);
  EXPECT_EQ(renderer_.textStats.hit, kTexts + 2u);
  EXPECT_EQ(renderer_.textStats.miss, 0u);
  EXPECT_EQ(renderer_.textStats.layout, 0u);
  // Boxes for glyphs no font has are counted again when a text comes from the cache.
  EXPECT_GT(renderer_.textStats.shxUnresolved, 0u);  // the boxes of U+0531
  std::size_t differing = 0;
  std::size_t inked = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    differing += first[i] != cached[i] ? 1 : 0;
    inked += first[i] != 0xFFFFFFFFu ? 1 : 0;
  }
  // More than a quarter of the 120000 pixels must hold ink, so that the equality below is not that
  // of two blank frames.
  EXPECT_GT(inked, first.size() / 4);
  EXPECT_EQ(differing, 0u);
}

TEST(UiRendererWithoutFonts, ReportsTheFailureAndShowsBoxesForCadText) {
  // In a child process, so the diagnostic line is the child's own standard error. The child is
  // this program started afresh: a forked copy would end by removing the process-wide state
  // (the workspace folder) that earlier cases made and later ones still use.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child puts all its checks into one exit code, since a failed expectation there would not
  // reach this process. Code 0 needs initialize to return true even without fonts, the text to be
  // refused and its box to be drawn, and the error output must also match the pattern.
  EXPECT_EXIT(
      {
        const test::TempDir empty;
        TestWindow window;
        UiRenderer renderer;
        const bool initialized = renderer.initialize(&window, empty.path());
        renderer.beginDraw();
        CadTextOptions options = counted();
        const bool drawn =
            renderer.drawCadTextOnScreen("A", {20, 60}, 20.0f, 0, 0, false, {0, 0, 0, 1}, &options);
        const bool boxed = alphaOf(renderer.target()->pixel(30, 60)) != 0;
        const bool ok = initialized && !drawn && boxed &&
                        renderer.textStats.fontInitFailures == 1 &&
                        renderer.textStats.shxUnresolved == 1 && renderer.uiFamilyName != "";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "\\[Kalvenor NativeText\\] bundled CAD font initialization FAILED; no system-font "
      "substitution");
}

TEST(UiRendererScene, InvalidateSceneDropsHatchSegmentsAndTheSelectedSet) {
  Document doc;
  SurfaceMaterial material;
  material.kind = kMaterialPatternHatch;
  material.patternLines.push_back({0.0, {0, 0}, {0, 1}, {}});
  const std::uint64_t hatch =
      doc.store.addSurface({{{0, 0}, {10, 0}, {10, 10}}}, doc.defaultEntityStyle(), material);
  // This renderer is never initialized: the hatch segments and the selected set need neither fonts
  // nor a target.
  UiRenderer renderer;
  // Fills the cache with the hatch's segments, so that invalidateScene has something to drop.
  renderer.hatchSegments.componentSurfaceSegments(1, doc.store.revision, {0, 0, 10, 10}, 8192,
                                                  doc.store, hatch);
  doc.setEntitySelection({hatch});
  // The first use builds the set from the document's selection and keeps it in the renderer.
  EXPECT_EQ(renderer.selectedSet.get(doc).size(), 1u);
  renderer.invalidateScene();
  EXPECT_EQ(renderer.hatchSegments.size(), 0u);
  // The cleared set is rebuilt from the document on its next use.
  EXPECT_EQ(renderer.selectedSet.get(doc).size(), 1u);
}

}  // namespace
}  // namespace kv::ui
