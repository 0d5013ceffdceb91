// The vertex and pixel stage of the software compositor.
#include "compute/internal/depth_line_drawer.h"

#include <algorithm>
#include <cmath>

#include "compute/internal/kernel_words.h"
#include "platform/compute/compute_device.h"
#include "platform/gfx/canvas.h"

namespace kv::compute {
namespace {

constexpr float kDepthScale = 16777216.0f;
// A line longer than this many pixel steps is cut short; the viewport is at most 16384 wide.
constexpr float kMaxLineSteps = 65536.0f;
// Rows a band keeps beyond its own when it narrows a line's steps to it, plus this share of the
// line's row magnitude: together far more than f32 rounding can move a step's row.
constexpr float kBandMarginRows = 2.0f;
constexpr float kBandMarginPerRow = 1.0f / 262144.0f;
// Bands per drawing thread, so that a thread slowed by other work holds up less of the frame.
constexpr std::uint32_t kBandsPerThread = 2;
constexpr std::int32_t kMinBandRows = 8;

// Lines per group of the pass that finds each line's bands.
constexpr std::uint64_t kLinesPerGroup = 4096;
// A line's first and last band, packed low and high; a line no band draws has first > last.
constexpr std::uint32_t kNoBands = 0xFFFFu;

float rowOf(const RasterVertex& v, float height) {
  return (1.0f - v.y) * 0.5f * height;
}

// Rows beyond a line's end rows that its steps may still be counted in.
float rowMargin(float y0, float y1) {
  return kBandMarginRows + (std::fabs(y0) + std::fabs(y1)) * kBandMarginPerRow;
}

// The bands of bandRows rows (of bands) that the line between a and b may touch.
std::uint32_t lineBands(const RasterVertex& a, const RasterVertex& b, float height,
                        std::int32_t bandRows, std::uint32_t bands) {
  const float y0 = rowOf(a, height);
  const float y1 = rowOf(b, height);
  if (!std::isfinite(y0) || !std::isfinite(y1)) return kNoBands;
  const float margin = rowMargin(y0, y1);
  const float last = static_cast<float>(bands - 1);
  const float first = std::clamp(
      std::floor((std::fmin(y0, y1) - margin) / static_cast<float>(bandRows)), 0.0f, last + 1.0f);
  const float end = std::clamp(
      std::floor((std::fmax(y0, y1) + margin) / static_cast<float>(bandRows)), -1.0f, last);
  if (first > end) return kNoBands;
  return static_cast<std::uint32_t>(first) | (static_cast<std::uint32_t>(end) << 16);
}

// A line with its ends in canvas pixels, its depth and its opaque colour.
bool pixelLine(const RasterVertex& a, const RasterVertex& b, float width, float height,
               PixelLine& line) {
  line.x0 = (a.x + 1.0f) * 0.5f * width;
  line.y0 = rowOf(a, height);
  line.x1 = (b.x + 1.0f) * 0.5f * width;
  line.y1 = rowOf(b, height);
  if (!std::isfinite(line.x0) || !std::isfinite(line.y0) || !std::isfinite(line.x1) ||
      !std::isfinite(line.y1)) {
    return false;
  }
  line.z = 1.0f - static_cast<float>(b.paintOrder + 1.0) / kDepthScale;
  line.pixel = 0xFF000000u | (b.colour & 0xFFFFFFu);
  return true;
}

// Draws the lines into one band of rows. Every band walks all lines in vertex order and keeps the
// pixels in its rows, so each pixel sees the same writes in the same order as one pass would.
class LineRasterizer {
 public:
  LineRasterizer(const PixelRect& scissor, std::int32_t bandTop, std::int32_t bandBottom,
                 DepthTarget& target, std::span<std::uint32_t* const> rows,
                 std::int32_t canvasWidth)
      : target_(target), rows_(rows) {
    left_ = std::max(scissor.left, 0);
    top_ = std::max({scissor.top, bandTop, 0});
    right_ = std::min({scissor.right, static_cast<std::int32_t>(target.width), canvasWidth});
    bottom_ = std::min({scissor.bottom, bandBottom, static_cast<std::int32_t>(target.height),
                        static_cast<std::int32_t>(rows.size())});
    leftF_ = static_cast<float>(left_);
    topF_ = static_cast<float>(top_);
    rightF_ = static_cast<float>(right_);
    bottomF_ = static_cast<float>(bottom_);
  }

  bool empty() const { return left_ >= right_ || top_ >= bottom_; }

  void draw(const PixelLine& line) {
    const float x0 = line.x0;
    const float y0 = line.y0;
    const float x1 = line.x1;
    const float y1 = line.y1;
    const float z = line.z;
    const std::uint32_t pixel = line.pixel;
    // Lines wholly above or below the band.
    const float margin = rowMargin(y0, y1);
    if (std::fmax(y0, y1) < topF_ - margin || std::fmin(y0, y1) >= bottomF_ + margin) return;
    const float steps =
        std::min(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))), kMaxLineSteps);
    if (!(steps > 0.0f)) {
      plot(x0, y0, z, pixel);
      return;
    }
    const float sx = (x1 - x0) / steps;
    const float sy = (y1 - y0) / steps;
    const auto count = static_cast<std::uint32_t>(steps);
    std::uint32_t first = 0;
    std::uint32_t last = count;
    // Only the steps whose rows can fall in the band; the others would all be dropped.
    if (std::fabs(sy) > 0.0f) {
      const float k0 = (topF_ - margin - y0) / sy;
      const float k1 = (bottomF_ + margin - y0) / sy;
      const float lo = std::max(std::floor(std::fmin(k0, k1)), 0.0f);
      const float hi = std::min(std::ceil(std::fmax(k0, k1)), steps);
      if (lo > hi) return;
      first = static_cast<std::uint32_t>(lo);
      last = static_cast<std::uint32_t>(hi);
    }
    for (std::uint32_t k = first; k <= last; ++k)
      plot(x0 + sx * static_cast<float>(k), y0 + sy * static_cast<float>(k), z, pixel);
  }

 private:
  void plot(float x, float y, float z, std::uint32_t pixel) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    if (!(fx >= leftF_ && fx < rightF_ && fy >= topF_ && fy < bottomF_)) return;
    const auto px = static_cast<std::uint32_t>(fx);
    const auto py = static_cast<std::uint32_t>(fy);
    float& depth = target_.depth[std::size_t{py} * target_.width + px];
    if (!(z <= depth)) return;
    depth = z;
    rows_[py][px] = pixel;
  }

  DepthTarget& target_;
  std::span<std::uint32_t* const> rows_;
  std::int32_t left_ = 0;
  std::int32_t top_ = 0;
  std::int32_t right_ = 0;
  std::int32_t bottom_ = 0;
  float leftF_ = 0.0f;
  float topF_ = 0.0f;
  float rightF_ = 0.0f;
  float bottomF_ = 0.0f;
};

}  // namespace

bool drawDepthTestedLines(platform::ComputeDevice& device, std::span<const std::uint32_t> words,
                          std::uint32_t vertexCount, const PixelRect& scissor, DepthTarget& target,
                          platform::ImageCanvas& canvas) {
  canvas.flush();
  // Row addresses taken once, so that a pixel write is a plain store; rows past the depth
  // target stay null and are never drawn.
  const std::int32_t height = std::min(canvas.height(), static_cast<std::int32_t>(target.height));
  std::vector<std::uint32_t*> rows(static_cast<std::size_t>(std::max(height, 0)), nullptr);
  std::int32_t rowWidth = canvas.width();
  for (std::int32_t y = 0; y < height; ++y) {
    const std::span<std::uint32_t> row = canvas.pixelRow(y);
    if (row.empty()) {
      rowWidth = 0;
      break;
    }
    rows[static_cast<std::size_t>(y)] = row.data();
    rowWidth = std::min(rowWidth, static_cast<std::int32_t>(row.size()));
  }
  const auto targetRows = static_cast<std::int32_t>(target.height);
  const auto bands = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
      std::min<std::int64_t>(std::int64_t{device.threadCount()} * kBandsPerThread,
                             targetRows / kMinBandRows),
      1, platform::kMaxDispatchGroupsPerAxis));
  const std::int32_t bandRows =
      (targetRows + static_cast<std::int32_t>(bands) - 1) / static_cast<std::int32_t>(bands);
  // The lines are sorted into the bands they may touch, keeping their order within a band, so
  // that each band reads its own lines one after another: counted per group of lines, placed
  // by the counts' running sums, then drawn band by band.
  const std::uint64_t lines = vertexCount / 2;
  const float pixelsWide = static_cast<float>(target.width);
  const float rowsHigh = static_cast<float>(target.height);
  const std::uint64_t perGroup =
      std::max<std::uint64_t>(kLinesPerGroup, (lines + platform::kMaxDispatchGroupsPerAxis - 1) /
                                                  platform::kMaxDispatchGroupsPerAxis);
  const auto groups =
      static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (lines + perGroup - 1) / perGroup));
  target.lineBands.resize(lines);
  target.bandSlots.assign(std::size_t{groups} * bands, 0);
  const auto eachLineOfGroup = [&](std::uint32_t group, const auto& visit) {
    const std::uint64_t end = std::min(lines, (group + 1) * perGroup);
    for (std::uint64_t line = group * perGroup; line < end; ++line)
      visit(line, group * std::size_t{bands});
  };
  bool drawn = device.dispatchGroups(
      groups, 1, 1, 1, [&](const platform::ComputeThreadId& group, std::uint32_t) {
        eachLineOfGroup(group.x, [&](std::uint64_t line, std::size_t slots) {
          const std::uint32_t spans =
              lineBands(loadRecord<RasterVertex>(words, 2 * line),
                        loadRecord<RasterVertex>(words, 2 * line + 1), rowsHigh, bandRows, bands);
          target.lineBands[line] = spans;
          for (std::uint32_t band = spans & 0xFFFFu; band <= (spans >> 16); ++band)
            ++target.bandSlots[slots + band];
        });
      });
  if (!drawn) return false;
  std::vector<std::uint64_t> bandStart(std::size_t{bands} + 1, 0);
  std::uint64_t placed = 0;
  for (std::uint32_t band = 0; band < bands; ++band) {
    bandStart[band] = placed;
    for (std::uint32_t group = 0; group < groups; ++group) {
      std::uint64_t& slot = target.bandSlots[std::size_t{group} * bands + band];
      const std::uint64_t count = slot;
      slot = placed;
      placed += count;
    }
  }
  bandStart[bands] = placed;
  target.bandLines.resize(placed);
  drawn = device.dispatchGroups(
      groups, 1, 1, 1, [&](const platform::ComputeThreadId& group, std::uint32_t) {
        eachLineOfGroup(group.x, [&](std::uint64_t line, std::size_t slots) {
          const std::uint32_t spans = target.lineBands[line];
          if ((spans & 0xFFFFu) > (spans >> 16)) return;
          PixelLine pixels;
          if (!pixelLine(loadRecord<RasterVertex>(words, 2 * line),
                         loadRecord<RasterVertex>(words, 2 * line + 1), pixelsWide, rowsHigh,
                         pixels)) {
            pixels = PixelLine{};
            pixels.drawn = false;
          }
          for (std::uint32_t band = spans & 0xFFFFu; band <= (spans >> 16); ++band)
            target.bandLines[target.bandSlots[slots + band]++] = pixels;
        });
      });
  drawn =
      drawn && device.dispatchGroups(
                   bands, 1, 1, 1, [&](const platform::ComputeThreadId& band, std::uint32_t) {
                     const std::int32_t top = static_cast<std::int32_t>(band.x) * bandRows;
                     const std::int32_t bottom = std::min(top + bandRows, targetRows);
                     if (top >= bottom) return;
                     std::fill(target.depth.begin() + std::ptrdiff_t{top} * target.width,
                               target.depth.begin() + std::ptrdiff_t{bottom} * target.width, 1.0f);
                     LineRasterizer rasterizer(scissor, top, bottom, target, rows, rowWidth);
                     if (rasterizer.empty()) return;
                     for (std::uint64_t k = bandStart[band.x]; k < bandStart[band.x + 1]; ++k) {
                       if (target.bandLines[k].drawn) rasterizer.draw(target.bandLines[k]);
                     }
                   });
  canvas.markDirty();
  return drawn;
}

}  // namespace kv::compute
