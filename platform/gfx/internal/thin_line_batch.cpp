// The coverage rasteriser of queued thin lines: each line becomes the rectangle of its
// butt-capped stroke, cut to the clip, and every pixel it touches gets the exact share of its
// area that the rectangle covers (signed-area accumulation along each row), blended over the
// pixel as the drawing library blends an antialiased stroke.
#include "platform/gfx/internal/thin_line_batch.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv::platform::internal {
namespace {

// A rectangle cut by four half-planes has at most eight corners.
constexpr int kMaxPolygonCorners = 12;
// Shorter lines have no direction; a butt-capped stroke of them covers nothing.
constexpr float kMinLineLength = 1e-6f;
// Polygons whose box has at most this many cells are accumulated in one block.
constexpr std::int64_t kMaxBlockCells = 1024;
constexpr std::size_t kStackCells = 64;
// Runs of one colour are drawn in tiles of this many pixels, in tile order; shorter runs as
// they come.
constexpr int kTileWidth = 64;
constexpr int kTileHeight = 16;
constexpr std::size_t kMinSortedRun = 4096;

// (s * m + d * (255 - m)) / 255 per channel, rounded, for opaque s: two channels at a time in
// the red-blue and alpha-green halves of the word.
std::uint32_t blendOpaque(std::uint32_t source, std::uint32_t destination, std::uint32_t mask) {
  const std::uint32_t inverse = 255 - mask;
  std::uint32_t rb = (source & 0xFF00FF) * mask + (destination & 0xFF00FF) * inverse + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  std::uint32_t ag =
      ((source >> 8) & 0xFF00FF) * mask + ((destination >> 8) & 0xFF00FF) * inverse + 0x800080;
  ag = (ag + ((ag >> 8) & 0xFF00FF)) & 0xFF00FF00;
  return rb | ag;
}

// Keeps the part of the polygon on the side of x = limit (or y = limit) given by keepAbove.
int clipAgainst(const float* xs, const float* ys, int count, float* outX, float* outY, bool onX,
                float limit, bool keepAbove) {
  int out = 0;
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    const float ci = onX ? xs[i] : ys[i];
    const float cj = onX ? xs[j] : ys[j];
    const bool insideI = keepAbove ? ci >= limit : ci <= limit;
    const bool insideJ = keepAbove ? cj >= limit : cj <= limit;
    if (insideI) {
      outX[out] = xs[i];
      outY[out] = ys[i];
      ++out;
    }
    if (insideI != insideJ) {
      const float t = (limit - ci) / (cj - ci);
      outX[out] = onX ? limit : xs[i] + t * (xs[j] - xs[i]);
      outY[out] = onX ? ys[i] + t * (ys[j] - ys[i]) : limit;
      ++out;
    }
  }
  return out;
}

// Floor and ceiling of the non-negative cell coordinates, without the library's rounding.
inline int floorOf(float x) {
  return static_cast<int>(x);
}
inline int ceilingOf(float x) {
  const int truncated = static_cast<int>(x);
  return truncated + (static_cast<float>(truncated) < x ? 1 : 0);
}

// Adds the signed area one edge piece within a single pixel row leaves in the cells of that
// row: d is the piece's height (negative when the edge runs upwards), xa and xb its x at the
// top and bottom of the piece, relative to the row buffer (never negative).
inline void accumulateEdge(float* cells, float xa, float xb, float d) {
  const float x0 = std::min(xa, xb);
  const float x1 = std::max(xa, xb);
  const int x0i = floorOf(x0);
  const auto x0floor = static_cast<float>(x0i);
  const int x1i = ceilingOf(x1);
  const auto x1ceil = static_cast<float>(x1i);
  if (x1i <= x0i + 1) {
    const float xmf = 0.5f * (xa + xb) - x0floor;
    cells[x0i] += d - d * xmf;
    cells[x0i + 1] += d * xmf;
    return;
  }
  const float s = 1.0f / (x1 - x0);
  const float x0f = x0 - x0floor;
  const float a0 = 0.5f * s * (1.0f - x0f) * (1.0f - x0f);
  const float x1f = x1 - x1ceil + 1.0f;
  const float am = 0.5f * s * x1f * x1f;
  cells[x0i] += d * a0;
  if (x1i == x0i + 2) {
    cells[x0i + 1] += d * (1.0f - a0 - am);
  } else {
    const float a1 = s * (1.5f - x0f);
    cells[x0i + 1] += d * (a1 - a0);
    for (int xi = x0i + 2; xi < x1i - 1; ++xi)
      cells[xi] += d * s;
    const float a2 = a1 + static_cast<float>(x1i - x0i - 3) * s;
    cells[x1i - 1] += d * (1.0f - a2 - am);
  }
  cells[x1i] += d * am;
}

// The piece of edge a-b inside the row band [top, top + 1]: false when there is none.
bool edgeInRow(float ax, float ay, float bx, float by, float top, float* xa, float* xb, float* d) {
  if (ay == by) return false;
  const float low = std::min(ay, by);
  const float high = std::max(ay, by);
  const float y0 = std::max(low, top);
  const float y1 = std::min(high, top + 1.0f);
  if (!(y1 > y0)) return false;
  const float slope = (bx - ax) / (by - ay);
  *xa = ax + (y0 - ay) * slope;
  *xb = ax + (y1 - ay) * slope;
  *d = ay < by ? y1 - y0 : y0 - y1;
  return true;
}

}  // namespace

ThinLineBatch::ThinLineBatch(cairo_surface_t* surface)
    : surface_(surface),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {}

void ThinLineBatch::add(double x0, double y0, double x1, double y1, double width, std::uint32_t rgb,
                        const DeviceClip& clip) {
  const DeviceClip bounded{std::max(clip.left, 0.0), std::max(clip.top, 0.0),
                           std::min(clip.right, static_cast<double>(width_)),
                           std::min(clip.bottom, static_cast<double>(height_))};
  if (!lines_.empty() && (bounded.left != clip_.left || bounded.top != clip_.top ||
                          bounded.right != clip_.right || bounded.bottom != clip_.bottom)) {
    flush();
  }
  clip_ = bounded;
  lines_.push_back({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                    static_cast<float>(y1), static_cast<float>(width * 0.5),
                    0xFF000000u | (rgb & 0xFFFFFFu)});
  if (lines_.size() >= kMaxQueuedLines) flush();
}

void ThinLineBatch::flush() {
  if (lines_.empty()) return;
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    lines_.clear();
    return;
  }
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  if (data != nullptr && clip_.right > clip_.left && clip_.bottom > clip_.top) {
    sortRunsByTile();
    for (const Line& line : lines_)
      rasterise(line, data, stride);
  }
  cairo_surface_mark_dirty(surface_);
  lines_.clear();
}

// Lines of one colour blend over a pixel alike in any order (the blend is symmetric in their
// coverages), so each run of one colour is drawn tile by tile: random lines all over a large
// image would otherwise fetch a cache line of pixels for almost every line.
void ThinLineBatch::sortRunsByTile() {
  const int tileColumns = (width_ + kTileWidth - 1) / kTileWidth;
  const int tileRows = (height_ + kTileHeight - 1) / kTileHeight;
  const auto tileCount = static_cast<std::size_t>(tileColumns) * static_cast<std::size_t>(tileRows);
  const auto tileOf = [&](const Line& line) {
    const float x = std::clamp(line.x0, 0.0f, static_cast<float>(width_ - 1));
    const float y = std::clamp(line.y0, 0.0f, static_cast<float>(height_ - 1));
    // NaN compares false in clamp and stays; those lines draw nothing anyway.
    if (!(x == x) || !(y == y)) return std::size_t{0};
    return static_cast<std::size_t>(static_cast<int>(y) / kTileHeight) * tileColumns +
           static_cast<std::size_t>(static_cast<int>(x) / kTileWidth);
  };
  std::size_t start = 0;
  while (start < lines_.size()) {
    std::size_t end = start + 1;
    while (end < lines_.size() && lines_[end].argb == lines_[start].argb)
      ++end;
    if (end - start >= kMinSortedRun) {
      tileStarts_.assign(tileCount + 1, 0);
      for (std::size_t i = start; i < end; ++i)
        ++tileStarts_[tileOf(lines_[i]) + 1];
      for (std::size_t t = 0; t < tileCount; ++t)
        tileStarts_[t + 1] += tileStarts_[t];
      sorted_.resize(end - start);
      for (std::size_t i = start; i < end; ++i)
        sorted_[tileStarts_[tileOf(lines_[i])]++] = lines_[i];
      std::copy(sorted_.begin(), sorted_.end(),
                lines_.begin() + static_cast<std::ptrdiff_t>(start));
    }
    start = end;
  }
}

void ThinLineBatch::rasterise(const Line& line, unsigned char* data, int stride) {
  const float dx = line.x1 - line.x0;
  const float dy = line.y1 - line.y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (!(length > kMinLineLength) || !std::isfinite(length)) return;
  const float nx = -dy / length * line.halfWidth;
  const float ny = dx / length * line.halfWidth;
  float xs[kMaxPolygonCorners] = {line.x0 + nx, line.x1 + nx, line.x1 - nx, line.x0 - nx};
  float ys[kMaxPolygonCorners] = {line.y0 + ny, line.y1 + ny, line.y1 - ny, line.y0 - ny};
  const auto [minX, maxX] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
  const auto [minY, maxY] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
  const auto left = static_cast<float>(clip_.left);
  const auto top = static_cast<float>(clip_.top);
  const auto right = static_cast<float>(clip_.right);
  const auto bottom = static_cast<float>(clip_.bottom);
  if (maxX <= left || minX >= right || maxY <= top || minY >= bottom) return;
  if (minX >= left && maxX <= right && minY >= top && maxY <= bottom) {
    fillPolygon(xs, ys, 4, line.argb, data, stride);
    return;
  }
  float cutX[kMaxPolygonCorners];
  float cutY[kMaxPolygonCorners];
  int count = clipAgainst(xs, ys, 4, cutX, cutY, true, left, true);
  count = clipAgainst(cutX, cutY, count, xs, ys, true, right, false);
  count = clipAgainst(xs, ys, count, cutX, cutY, false, top, true);
  count = clipAgainst(cutX, cutY, count, xs, ys, false, bottom, false);
  if (count >= 3) fillPolygon(xs, ys, count, line.argb, data, stride);
}

void ThinLineBatch::fillPolygon(const float* xs, const float* ys, int count, std::uint32_t argb,
                                unsigned char* data, int stride) {
  float minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
  for (int i = 1; i < count; ++i) {
    minX = std::min(minX, xs[i]);
    maxX = std::max(maxX, xs[i]);
    minY = std::min(minY, ys[i]);
    maxY = std::max(maxY, ys[i]);
  }
  const int firstRow = std::max(static_cast<int>(std::floor(minY)), 0);
  const int endRow = std::min(static_cast<int>(std::ceil(maxY)), height_);
  if (endRow <= firstRow) return;
  const int left = static_cast<int>(std::floor(minX));
  // One more column than the box: an edge's last share lands right of its rightmost pixel.
  const int columns = static_cast<int>(std::ceil(maxX)) - left + 2;
  const int rows = endRow - firstRow;
  if (static_cast<std::int64_t>(columns) * rows <= kMaxBlockCells) {
    fillSmallPolygon(xs, ys, count, left, firstRow, columns, rows, argb, data, stride);
    return;
  }
  fillPolygonByRows(xs, ys, count, firstRow, endRow, argb, data, stride);
}

void ThinLineBatch::fillSmallPolygon(const float* xs, const float* ys, int count, int left, int top,
                                     int width, int height, std::uint32_t argb, unsigned char* data,
                                     int stride) {
  const std::size_t cellCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Most lines of a dense frame cover a few pixels: their cells stay on the stack.
  float small[kStackCells];
  float* cells = small;
  if (cellCount > kStackCells) {
    if (block_.size() < cellCount) block_.resize(cellCount);
    cells = block_.data();
  }
  std::fill_n(cells, cellCount, 0.0f);
  const auto top0 = static_cast<float>(top);
  const auto bottom = static_cast<float>(top + height);
  for (int i = 0; i < count; ++i) {
    const int j = i + 1 == count ? 0 : i + 1;
    float x0 = xs[i] - static_cast<float>(left), y0 = ys[i];
    float x1 = xs[j] - static_cast<float>(left), y1 = ys[j];
    if (y0 == y1) continue;
    float direction = 1.0f;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      direction = -1.0f;
    }
    const float slope = (x1 - x0) / (y1 - y0);
    // Rows outside the block hold nothing of the polygon, which lies within it.
    const float start = std::max(y0, top0);
    const float end = std::min(y1, bottom);
    float x = x0 + (start - y0) * slope;
    for (int row = static_cast<int>(std::floor(start)); static_cast<float>(row) < end; ++row) {
      const float rowTop = std::max(static_cast<float>(row), start);
      const float rowBottom = std::min(static_cast<float>(row + 1), end);
      const float next = x + (rowBottom - rowTop) * slope;
      accumulateEdge(cells + static_cast<std::size_t>(row - top) * width, x, next,
                     (rowBottom - rowTop) * direction);
      x = next;
    }
  }
  for (int row = 0; row < height; ++row) {
    auto* pixels =
        reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(top + row) * stride);
    blendRow(cells + static_cast<std::size_t>(row) * width, static_cast<std::size_t>(width), left,
             argb, pixels);
  }
}

void ThinLineBatch::fillPolygonByRows(const float* xs, const float* ys, int count, int firstRow,
                                      int endRow, std::uint32_t argb, unsigned char* data,
                                      int stride) {
  for (int row = firstRow; row < endRow; ++row) {
    const auto top = static_cast<float>(row);
    float low = INFINITY;
    float high = -INFINITY;
    float xa = 0.0f;
    float xb = 0.0f;
    float d = 0.0f;
    for (int i = 0; i < count; ++i) {
      const int j = i + 1 == count ? 0 : i + 1;
      if (!edgeInRow(xs[i], ys[i], xs[j], ys[j], top, &xa, &xb, &d)) continue;
      low = std::min({low, xa, xb});
      high = std::max({high, xa, xb});
    }
    if (!(high >= low)) continue;
    const float base = std::floor(low);
    const auto cellCount = static_cast<std::size_t>(std::ceil(high) - base) + 2;
    if (row_.size() < cellCount) row_.resize(cellCount);
    std::fill_n(row_.begin(), cellCount, 0.0f);
    for (int i = 0; i < count; ++i) {
      const int j = i + 1 == count ? 0 : i + 1;
      if (!edgeInRow(xs[i], ys[i], xs[j], ys[j], top, &xa, &xb, &d)) continue;
      accumulateEdge(row_.data(), xa - base, xb - base, d);
    }
    auto* pixels =
        reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
    blendRow(row_.data(), cellCount, static_cast<int>(base), argb, pixels);
  }
}

void ThinLineBatch::blendRow(const float* cells, std::size_t cellCount, int left,
                             std::uint32_t argb, std::uint32_t* pixels) const {
  float coverage = 0.0f;
  for (std::size_t i = 0; i < cellCount; ++i) {
    coverage += cells[i];
    const int x = left + static_cast<int>(i);
    if (x < 0 || x >= width_) continue;
    const float amount = std::min(std::fabs(coverage), 1.0f);
    const auto mask = static_cast<std::uint32_t>(amount * 255.0f + 0.5f);
    if (mask == 0) continue;
    pixels[x] = mask == 255 ? argb : blendOpaque(argb, pixels[x], mask);
  }
}

}  // namespace kv::platform::internal
