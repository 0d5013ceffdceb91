// The thin-line batch against the drawing library's own stroke of the same line: per-pixel
// coverage, total ink and exact whole-pixel cover; large flushes in tiles against lines drawn one
// by one; and the canvas's use of it (order with other drawing, clips, flushing before pixels are
// read).
#include "platform/gfx/internal/thin_line_batch.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/compute/worker_pool.h"
#include "platform/gfx/canvas.h"

namespace kv::platform {
namespace {

constexpr int kSide = 64;

struct Surface {
  Surface() : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide)) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  ~Surface() { cairo_surface_destroy(surface); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // White on black: the green channel is the coverage.
  std::vector<double> coverage() {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<double> out;
    for (int y = 0; y < kSide; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < kSide; ++x)
        out.push_back(((row[x] >> 8) & 0xFF) / 255.0);
    }
    return out;
  }

  cairo_surface_t* surface;
};

struct LineCase {
  const char* name;
  double x0, y0, x1, y1, width;
  internal::DeviceClip clip{-1e9, -1e9, 1e9, 1e9};
};

std::vector<double> strokedByCairo(const LineCase& c) {
  Surface s;
  cairo_t* cr = cairo_create(s.surface);
  cairo_rectangle(cr, c.clip.left, c.clip.top, c.clip.right - c.clip.left,
                  c.clip.bottom - c.clip.top);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, c.width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr, c.x0, c.y0);
  cairo_line_to(cr, c.x1, c.y1);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return s.coverage();
}

std::vector<double> drawnByBatch(const LineCase& c) {
  Surface s;
  internal::ThinLineBatch batch(s.surface);
  batch.add(c.x0, c.y0, c.x1, c.y1, c.width, 0xFFFFFF, c.clip);
  EXPECT_TRUE(batch.pending());
  batch.flush();
  EXPECT_FALSE(batch.pending());
  return s.coverage();
}

// Ink within 3 % of the stroke's and no pixel more than 0.15 coverage away from it.
TEST(ThinLineBatch, CoversWhatTheLibrarysStrokeCovers) {
  const LineCase cases[] = {
      {"horizontal on pixel centres", 4.0, 20.5, 50.0, 20.5, 1.0},
      {"horizontal between pixel rows", 4.0, 20.0, 50.0, 20.0, 1.0},
      {"vertical off centre", 30.3, 2.0, 30.3, 60.0, 1.15},
      {"diagonal", 3.0, 5.0, 58.0, 47.0, 1.15},
      {"steep diagonal three wide", 10.0, 2.0, 22.0, 61.0, 3.0},
      {"sub-pixel", 20.2, 30.3, 20.7, 30.6, 1.15},
      {"sub-pixel three wide", 20.2, 30.3, 20.9, 31.1, 3.0},
      {"sub-pixel all but upright", 20.3, 30.1, 20.3004, 30.9, 1.15},
      {"sub-pixel across a clip edge", 20.2, 30.3, 20.9, 30.8, 1.15, {20.5, 0.0, 64.0, 30.75}},
      {"cut by the canvas edge", -20.0, 5.0, 30.0, 70.0, 2.0},
      {"inside a clip", 2.0, 10.0, 60.0, 40.0, 1.5, {10.25, 0.0, 40.5, 30.75}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> expected = strokedByCairo(c);
    const std::vector<double> actual = drawnByBatch(c);
    double expectedInk = 0.0;
    double actualInk = 0.0;
    double worst = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      expectedInk += expected[i];
      actualInk += actual[i];
      worst = std::max(worst, std::fabs(expected[i] - actual[i]));
    }
    ASSERT_GT(expectedInk, 0.0);
    EXPECT_NEAR(actualInk / expectedInk, 1.0, 0.03);
    EXPECT_LE(worst, 0.15);
  }
}

TEST(ThinLineBatch, WholePixelsCoveredAreExactlyTheColour) {
  const LineCase c{"one pixel row", 4.0, 20.5, 50.0, 20.5, 1.0};
  const std::vector<double> actual = drawnByBatch(c);
  for (int x = 4; x < 50; ++x)
    EXPECT_EQ(actual[20 * kSide + x], 1.0) << x;
  EXPECT_EQ(actual[19 * kSide + 20], 0.0);
  EXPECT_EQ(actual[21 * kSide + 20], 0.0);
  EXPECT_EQ(actual[20 * kSide + 3], 0.0);
  EXPECT_EQ(actual[20 * kSide + 50], 0.0);
}

TEST(ThinLineBatch, PointsAndUnboundedCoordinatesDrawNothing) {
  for (const LineCase& c :
       {LineCase{"point", 10.0, 10.0, 10.0, 10.0, 2.0}, LineCase{"nan", NAN, 10.0, 20.0, 10.0, 2.0},
        LineCase{"infinite", -INFINITY, 10.0, 20.0, 10.0, 2.0}}) {
    SCOPED_TRACE(c.name);
    for (const double value : drawnByBatch(c))
      ASSERT_EQ(value, 0.0);
  }
}

// Lines drawn one flush at a time, each on its own, are the reference: a large flush sorts its
// lines into tiles and draws tile by tile, bands of tiles on workers or alone, and must give
// exactly the same pixels, whatever the number of threads.
TEST(ThinLineBatch, LargeFlushesDrawInTilesExactlyAsLinesDrawnOneByOne) {
  // The last column and band of tiles are cut short.
  constexpr int kWidth = 2 * internal::kTileColumns + 37;
  constexpr int kHeight = 5 * internal::kTileRows - 3;
  struct Line {
    double x0, y0, x1, y1, width;
    std::uint32_t rgb;
  };
  std::uint64_t state = 12345;
  const auto next = [&](double range) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0 * range;
  };
  std::vector<Line> lines;
  // More than one chunk of lines to sort, in runs of three colours; some long enough to cross
  // several tiles, some leaving the image.
  const std::uint32_t colours[] = {0xFFFFFF, 0xFF4000, 0x20A0FF};
  for (std::size_t i = 0; i < internal::kSortingChunkLines + 5000; ++i) {
    const double x = next(kWidth + 20) - 10;
    const double y = next(kHeight + 20) - 10;
    const double reach = i % 7 == 0 ? 150.0 : 3.0;
    lines.push_back({x, y, x + next(2 * reach) - reach, y + next(2 * reach) - reach,
                     0.5 + next(2.5), colours[(i / 500) % 3]});
  }
  struct Case {
    const char* name;
    unsigned workers;
    internal::DeviceClip clip;
  };
  const Case cases[] = {{"alone", 0, {0, 0, kWidth, kHeight}},
                        {"on three workers", 3, {0, 0, kWidth, kHeight}},
                        {"clipped, on three workers", 3, {7.5, 20.25, 200.0, 61.5}}};
  const auto pixelsOf = [](cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        out.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cairo_surface_t* tiled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* single = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    {
      WorkerPool pool(c.workers);
      internal::ThinLineBatch batch(tiled);
      batch.setWorkers(&pool);
      internal::ThinLineBatch oneByOne(single);
      for (const Line& l : lines) {
        batch.add(l.x0, l.y0, l.x1, l.y1, l.width, l.rgb, c.clip);
        oneByOne.add(l.x0, l.y0, l.x1, l.y1, l.width, l.rgb, c.clip);
        oneByOne.flush();
      }
      batch.flush();
    }
    const std::vector<std::uint32_t> expected = pixelsOf(single);
    const std::vector<std::uint32_t> actual = pixelsOf(tiled);
    // Most pixels of the clip are inked, none outside it.
    std::size_t inked = 0;
    std::size_t inkedOutside = 0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto x = static_cast<double>(i % kWidth);
      const auto y = static_cast<double>(i / kWidth);
      const bool inside =
          x + 1 > c.clip.left && x < c.clip.right && y + 1 > c.clip.top && y < c.clip.bottom;
      (inside ? inked : inkedOutside) += expected[i] != 0 ? 1 : 0;
      differing += expected[i] != actual[i] ? 1 : 0;
    }
    const double clipArea = (c.clip.right - c.clip.left) * (c.clip.bottom - c.clip.top);
    EXPECT_GT(static_cast<double>(inked), 0.6 * clipArea);
    EXPECT_EQ(inkedOutside, 0u);
    EXPECT_EQ(differing, 0u);
    cairo_surface_destroy(tiled);
    cairo_surface_destroy(single);
  }
}

// A later run of lines lies over an earlier one, however many lines each holds.
TEST(ThinLineBatch, LaterRunsLieOverEarlierOnes) {
  const internal::DeviceClip everything{0, 0, kSide, kSide};
  Surface layered;
  internal::ThinLineBatch batch(layered.surface);
  for (const std::uint32_t colour : {0xFF0000u, 0x0000FFu})
    for (int i = 0; i < 5000; ++i)
      batch.add(10, 30.5, 50, 30.5, 1.0, colour, everything);
  batch.flush();
  cairo_surface_flush(layered.surface);
  const auto* row =
      reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(layered.surface) +
                                             30 * cairo_image_surface_get_stride(layered.surface));
  EXPECT_EQ(row[20], 0xFF0000FFu);
}

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFF;

TEST(CanvasLines, LaterDrawingLiesOverQueuedLinesAndReadsSeeThem) {
  ImageCanvas canvas(40, 40);
  canvas.clear({0, 0, 0, 1});
  const SolidBrush white({1, 1, 1, 1});
  canvas.drawLine({0, 10.5f}, {40, 10.5f}, white, 1.0);
  EXPECT_EQ(canvas.pixel(20, 10), kOpaqueWhite) << "reading a pixel draws what is queued";
  canvas.drawLine({0, 20.5f}, {40, 20.5f}, white, 1.0);
  canvas.fillRect({0, 15, 20, 25}, SolidBrush({1, 0, 0, 1}));
  EXPECT_EQ(canvas.pixel(10, 20), 0xFFFF0000u) << "the fill came after the line";
  EXPECT_EQ(canvas.pixel(30, 20), kOpaqueWhite);
}

TEST(CanvasLines, PathClipsScalesWideLinesAndRoundCapsDrawAsStrokesWould) {
  struct Case {
    const char* name;
    bool pathClip;
    double scale;
    double width;
    LineCap cap;
  };
  const Case cases[] = {{"path clip", true, 1.0, 1.0, LineCap::Butt},
                        {"two times scale", false, 2.0, 1.0, LineCap::Butt},
                        {"four pixels wide", false, 1.0, 4.0, LineCap::Butt},
                        {"round caps", false, 1.0, 1.0, LineCap::Round}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageCanvas canvas(40, 40);
    canvas.clear({0, 0, 0, 1});
    canvas.setTransform({c.scale, 0, 0, c.scale, 0, 0});
    VectorPath left;
    left.moveTo(0, 0);
    left.lineTo(10, 0);
    left.lineTo(10, 40);
    left.lineTo(0, 40);
    left.close();
    if (c.pathClip) canvas.pushPathClip(left);
    canvas.drawLine({2, 5.5f}, {18, 5.5f}, SolidBrush({1, 1, 1, 1}), c.width,
                    {c.cap, LineJoin::Miter, 10.0});
    if (c.pathClip) canvas.popClip();
    const int y = static_cast<int>(5.5 * c.scale);
    EXPECT_EQ(canvas.pixel(static_cast<int>(5 * c.scale), y), kOpaqueWhite);
    EXPECT_EQ(canvas.pixel(15, y) == kOpaqueWhite, !c.pathClip);
    EXPECT_FALSE(canvas.inError());
  }
}

TEST(CanvasLines, AxisAlignedClipsBoundBatchedLines) {
  ImageCanvas canvas(40, 40);
  canvas.clear({0, 0, 0, 1});
  canvas.pushAxisAlignedClip({10, 0, 20, 40});
  canvas.pushAxisAlignedClip({0, 0, 15, 40});
  canvas.drawLine({0, 10.5f}, {40, 10.5f}, SolidBrush({1, 1, 1, 1}), 1.0);
  canvas.popClip();
  canvas.drawLine({0, 20.5f}, {40, 20.5f}, SolidBrush({1, 1, 1, 1}), 1.0);
  canvas.popClip();
  EXPECT_EQ(canvas.pixel(9, 10), 0xFF000000u);
  EXPECT_EQ(canvas.pixel(12, 10), kOpaqueWhite);
  EXPECT_EQ(canvas.pixel(16, 10), 0xFF000000u);
  EXPECT_EQ(canvas.pixel(18, 20), kOpaqueWhite);
  EXPECT_EQ(canvas.pixel(21, 20), 0xFF000000u);
  EXPECT_FALSE(canvas.inError());
}

// Many lines at once give the pixels of drawing each with a brush of its colour: thin ones
// batched, a wide one stroked in its place between them, under a scale and inside a clip.
TEST(CanvasLines, ManyLinesAtOnceDrawAsEachOnItsOwn) {
  const CanvasLine lines[] = {{{2, 5.5f}, {30, 7.25f}, 0xFFFFFF, 1.0f},
                              {{4, 2}, {20, 18}, 0xFF4000, 3.0f},
                              {{3, 15}, {35, 3}, 0x20A0FF, 1.15f},
                              {{1, 10}, {38, 11}, 0x00FF00, 0.5f}};
  const auto draw = [&](bool atOnce) {
    ImageCanvas canvas(80, 80);
    canvas.clear({0, 0, 0, 1});
    canvas.setTransform({2, 0, 0, 2, 0, 0});
    canvas.pushAxisAlignedClip({3, 0, 36, 40});
    if (atOnce) {
      canvas.drawLines(lines);
    } else {
      for (const CanvasLine& line : lines) {
        const SolidBrush brush({((line.rgb >> 16) & 0xFF) / 255.0, ((line.rgb >> 8) & 0xFF) / 255.0,
                                (line.rgb & 0xFF) / 255.0, 1.0});
        canvas.drawLine(line.from, line.to, brush, line.width);
      }
    }
    canvas.popClip();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x)
        pixels.push_back(canvas.pixel(x, y));
    EXPECT_FALSE(canvas.inError());
    return pixels;
  };
  const std::vector<std::uint32_t> atOnce = draw(true);
  EXPECT_EQ(atOnce, draw(false));
  EXPECT_EQ(atOnce[32 * 80 + 36], 0xFFFF4000u) << "the wide line is drawn";
}

// One call of more lines than the queue holds, a wide one among them, gives the pixels of the
// same lines drawn one by one: the run is queued in parts and the wide line stroked in its place.
TEST(CanvasLines, RunsLongerThanTheQueueDrawAsEachOnItsOwn) {
  constexpr int kWidth = 120;
  constexpr int kHeight = 90;
  std::uint64_t state = 4242;
  const auto next = [&](double range) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(static_cast<double>(state >> 11) / 9007199254740992.0 * range);
  };
  const std::uint32_t colours[] = {0xFFFFFF, 0xFF4000, 0x20A0FF};
  std::vector<CanvasLine> lines;
  for (std::size_t i = 0; i < internal::kMaxQueuedLines + 5000; ++i) {
    const float x = next(kWidth);
    const float y = next(kHeight);
    lines.push_back({{x, y}, {x + next(8) - 4, y + next(8) - 4}, colours[(i / 30000) % 3], 1.0f});
  }
  lines[internal::kMaxQueuedLines - 3] = {{0, 45}, {120, 45}, 0x00FF00, 6.0f};
  const auto draw = [&](bool atOnce) {
    ImageCanvas canvas(kWidth, kHeight);
    canvas.clear({0, 0, 0, 1});
    if (atOnce) {
      canvas.drawLines(lines);
    } else {
      for (const CanvasLine& line : lines) {
        const SolidBrush brush({((line.rgb >> 16) & 0xFF) / 255.0, ((line.rgb >> 8) & 0xFF) / 255.0,
                                (line.rgb & 0xFF) / 255.0, 1.0});
        canvas.drawLine(line.from, line.to, brush, line.width);
      }
    }
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels.push_back(canvas.pixel(x, y));
    EXPECT_FALSE(canvas.inError());
    return pixels;
  };
  const std::vector<std::uint32_t> atOnce = draw(true);
  EXPECT_EQ(atOnce, draw(false));
}

// A full queue of a canvas with workers is drawn behind the caller while it queues more: the
// lines after it, a stroke drawn among them and a read of the pixels all see what the same
// drawing on one thread shows.
TEST(CanvasLines, QueuesDrawnBehindTheCallerKeepTheirPlaceAmongOtherDrawing) {
  constexpr int kWidth = 160;
  constexpr int kHeight = 100;
  const auto draw = [&](WorkerPool* workers, std::uint32_t* midway) {
    ImageCanvas canvas(kWidth, kHeight);
    canvas.drawLinesWith(workers);
    canvas.clear({0, 0, 0, 1});
    std::uint64_t state = 777;
    const auto next = [&](double range) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(state >> 11) / 9007199254740992.0 * range;
    };
    const std::uint32_t colours[] = {0xFFFFFF, 0xFF4000, 0x20A0FF};
    const std::size_t count = internal::kMaxQueuedLines + internal::kMaxQueuedLines / 2;
    for (std::size_t i = 0; i < count; ++i) {
      const float x = static_cast<float>(next(kWidth));
      const float y = static_cast<float>(next(kHeight));
      const CanvasLine line{
          {x, y},
          {x + static_cast<float>(next(6) - 3), y + static_cast<float>(next(6) - 3)},
          colours[(i / 40000) % 3],
          1.0f};
      canvas.drawLines({&line, 1});
      if (i == internal::kMaxQueuedLines + 10) {
        // Stroked by the drawing library: the queue drawn behind must be down first.
        canvas.drawLine({0, 50}, {160, 50}, SolidBrush({0.0, 1.0, 0.0, 1.0}), 4.0);
        *midway = canvas.pixel(80, 10);
      }
    }
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels.push_back(canvas.pixel(x, y));
    return pixels;
  };
  WorkerPool pool(3);
  std::uint32_t midwayBehind = 0;
  std::uint32_t midwayAlone = 0;
  const std::vector<std::uint32_t> behind = draw(&pool, &midwayBehind);
  const std::vector<std::uint32_t> alone = draw(nullptr, &midwayAlone);
  EXPECT_EQ(midwayBehind, midwayAlone);
  EXPECT_EQ(behind, alone);
  EXPECT_NE(behind[50 * kWidth + 80], 0xFF00FF00u) << "lines queued after the stroke lie over it";
}

}  // namespace
}  // namespace kv::platform
