// Each line becomes the rectangle of its butt-capped stroke, cut to the clip, and every pixel it
// touches gets the exact share of its area that the rectangle covers (signed-area accumulation
// along each row), blended over the pixel as the drawing library blends an antialiased stroke.
#include "platform/gfx/internal/line_coverage.h"

#include <algorithm>
#include <cmath>

namespace kv::platform::internal {
namespace {

// A rectangle cut by four half-planes has at most eight corners.
constexpr int kMaxPolygonCorners = 12;
// Shorter lines have no direction; a butt-capped stroke of them covers nothing.
constexpr float kMinLineLength = 1e-6f;
// Polygons whose box has at most this many cells are accumulated in one block.
constexpr std::int64_t kMaxBlockCells = 1024;
constexpr std::size_t kStackCells = 64;
// Polygons at most this many pixels wide and high are worked out four columns at a time.
constexpr int kNarrowColumns = 4;
constexpr int kNarrowRows = 8;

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
// top and bottom of the piece, relative to the row buffer (never negative). Returns the last
// cell written; the first is floorOf(min(xa, xb)).
inline int accumulateEdge(float* cells, float xa, float xb, float d) {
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
    return x0i + 1;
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
  return x1i;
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

// Sums row cells into coverage and blends the colour over the pixels from column left on, those
// of columns [from, to) only.
void blendRow(const float* cells, std::size_t cellCount, int left, std::uint32_t argb,
              std::uint32_t* pixels, int from, int to) {
  float coverage = 0.0f;
  const std::size_t count = std::min(cellCount, static_cast<std::size_t>(std::max(to - left, 0)));
  for (std::size_t i = 0; i < count; ++i) {
    coverage += cells[i];
    const int x = left + static_cast<int>(i);
    if (x < from) continue;
    const float amount = std::min(std::fabs(coverage), 1.0f);
    const auto mask = static_cast<std::uint32_t>(amount * 255.0f + 0.5f);
    if (mask == 0) continue;
    pixels[x] = mask == 255 ? argb : blendOpaque(argb, pixels[x], mask);
  }
}

std::uint32_t* rowPixels(const PixelRows& target, int row) {
  return reinterpret_cast<std::uint32_t*>(target.data +
                                          static_cast<std::ptrdiff_t>(row) * target.stride);
}

// Four neighbouring pixel columns of one row, worked out side by side.
using ColumnLanes = float __attribute__((vector_size(16)));

// The integral of clamp(u, 0, 1) from 0 to u: 0 below 0, u * u / 2 up to 1, u - 1/2 beyond.
inline ColumnLanes rampIntegral(ColumnLanes u) {
  const ColumnLanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const ColumnLanes one = {1.0f, 1.0f, 1.0f, 1.0f};
  ColumnLanes within = u < zero ? zero : u;
  within = within > one ? one : within;
  ColumnLanes beyond = u - one;
  beyond = beyond < zero ? zero : beyond;
  return 0.5f * within * within + beyond;
}

// Below this horizontal extent an edge piece counts as vertical: the difference of ramp
// integrals over it would be mostly rounding.
constexpr float kUprightPieceWidth = 1e-3f;

// What one edge piece within a pixel row adds to the coverage of the four columns whose right
// boundaries lie at `rights`: its height d times the mean, along the piece, of the part of each
// pixel that lies right of it. xa and xb are the piece's x at its top and bottom.
inline ColumnLanes pieceCoverage(ColumnLanes rights, float xa, float xb, float d) {
  const float x0 = std::min(xa, xb);
  const float x1 = std::max(xa, xb);
  const ColumnLanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const ColumnLanes one = {1.0f, 1.0f, 1.0f, 1.0f};
  if (x1 - x0 < kUprightPieceWidth) {
    ColumnLanes part = rights - 0.5f * (x0 + x1);
    part = part < zero ? zero : part;
    part = part > one ? one : part;
    return d * part;
  }
  return (d / (x1 - x0)) * (rampIntegral(rights - x0) - rampIntegral(rights - x1));
}

}  // namespace

PixelWindow pixelsOfLine(const QueuedLine& line, const DeviceClip& clip) {
  const float left =
      std::max(std::min(line.x0, line.x1) - line.halfWidth, static_cast<float>(clip.left));
  const float right =
      std::min(std::max(line.x0, line.x1) + line.halfWidth, static_cast<float>(clip.right));
  const float top =
      std::max(std::min(line.y0, line.y1) - line.halfWidth, static_cast<float>(clip.top));
  const float bottom =
      std::min(std::max(line.y0, line.y1) + line.halfWidth, static_cast<float>(clip.bottom));
  // Written so that a coordinate that is not a number fails; the clip is never negative.
  if (!(right > left) || !(bottom > top)) return {};
  return {floorOf(left), floorOf(top), ceilingOf(right), ceilingOf(bottom)};
}

void LineCoverage::draw(const QueuedLine& line, const DeviceClip& clip, const PixelRows& target,
                        const PixelWindow& window) {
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
  const auto left = static_cast<float>(clip.left);
  const auto top = static_cast<float>(clip.top);
  const auto right = static_cast<float>(clip.right);
  const auto bottom = static_cast<float>(clip.bottom);
  if (maxX <= left || minX >= right || maxY <= top || minY >= bottom) return;
  if (minX >= left && maxX <= right && minY >= top && maxY <= bottom) {
    fillPolygon(xs, ys, 4, line.argb, target, window);
    return;
  }
  float cutX[kMaxPolygonCorners];
  float cutY[kMaxPolygonCorners];
  int count = clipAgainst(xs, ys, 4, cutX, cutY, true, left, true);
  count = clipAgainst(cutX, cutY, count, xs, ys, true, right, false);
  count = clipAgainst(xs, ys, count, cutX, cutY, false, top, true);
  count = clipAgainst(cutX, cutY, count, xs, ys, false, bottom, false);
  if (count >= 3) fillPolygon(xs, ys, count, line.argb, target, window);
}

void LineCoverage::fillPolygon(const float* xs, const float* ys, int count, std::uint32_t argb,
                               const PixelRows& target, const PixelWindow& window) {
  float minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
  for (int i = 1; i < count; ++i) {
    minX = std::min(minX, xs[i]);
    maxX = std::max(maxX, xs[i]);
    minY = std::min(minY, ys[i]);
    maxY = std::max(maxY, ys[i]);
  }
  const int firstRow = std::max(static_cast<int>(std::floor(minY)), 0);
  const int endRow = std::min(static_cast<int>(std::ceil(maxY)), target.height);
  if (endRow <= firstRow || endRow <= window.top || firstRow >= window.bottom) return;
  const int left = static_cast<int>(std::floor(minX));
  // One more column than the box: an edge's last share lands right of its rightmost pixel.
  const int columns = static_cast<int>(std::ceil(maxX)) - left + 2;
  const int rows = endRow - firstRow;
  if (columns - 2 <= kNarrowColumns && rows <= kNarrowRows) {
    fillNarrowPolygon(xs, ys, count, left, firstRow, rows, argb, target, window);
    return;
  }
  if (static_cast<std::int64_t>(columns) * rows <= kMaxBlockCells) {
    fillSmallPolygon(xs, ys, count, left, firstRow, columns, rows, argb, target, window);
    return;
  }
  fillPolygonByRows(xs, ys, count, std::max(firstRow, window.top), std::min(endRow, window.bottom),
                    argb, target, window);
}

void LineCoverage::fillSmallPolygon(const float* xs, const float* ys, int count, int left, int top,
                                    int width, int height, std::uint32_t argb,
                                    const PixelRows& target, const PixelWindow& window) {
  const std::size_t cellCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Most lines of a dense frame cover a few pixels: their cells stay on the stack.
  float small[kStackCells];
  float* cells = small;
  if (cellCount > kStackCells) {
    if (block_.size() < cellCount) block_.resize(cellCount);
    cells = block_.data();
  }
  std::fill_n(cells, cellCount, 0.0f);
  // Per row, the first and last cell an edge wrote; a row's coverage is zero outside them.
  const auto spanCount = static_cast<std::size_t>(height) * 2;
  if (spans_.size() < spanCount) spans_.resize(spanCount);
  int* spans = spans_.data();
  for (int row = 0; row < height; ++row) {
    spans[2 * row] = width;
    spans[2 * row + 1] = -1;
  }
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
      const int r = row - top;
      const int last = accumulateEdge(cells + static_cast<std::size_t>(r) * width, x, next,
                                      (rowBottom - rowTop) * direction);
      spans[2 * r] = std::min(spans[2 * r], floorOf(std::min(x, next)));
      spans[2 * r + 1] = std::max(spans[2 * r + 1], last);
      x = next;
    }
  }
  const int first = std::max(top, window.top) - top;
  const int end = std::min(top + height, window.bottom) - top;
  for (int row = first; row < end; ++row) {
    const int low = spans[2 * row];
    const int high = spans[2 * row + 1];
    if (high < low) continue;
    blendRow(cells + static_cast<std::size_t>(row) * width + low,
             static_cast<std::size_t>(high - low + 1), left + low, argb,
             rowPixels(target, top + row), window.left, window.right);
  }
}

void LineCoverage::fillNarrowPolygon(const float* xs, const float* ys, int count, int left, int top,
                                     int height, std::uint32_t argb, const PixelRows& target,
                                     const PixelWindow& window) {
  ColumnLanes coverage[kNarrowRows];
  for (int row = 0; row < height; ++row)
    coverage[row] = ColumnLanes{0.0f, 0.0f, 0.0f, 0.0f};
  const auto origin = static_cast<float>(left);
  const ColumnLanes rights = {origin + 1.0f, origin + 2.0f, origin + 3.0f, origin + 4.0f};
  const auto top0 = static_cast<float>(top);
  const auto bottom = static_cast<float>(top + height);
  for (int i = 0; i < count; ++i) {
    const int j = i + 1 == count ? 0 : i + 1;
    float x0 = xs[i], y0 = ys[i];
    float x1 = xs[j], y1 = ys[j];
    if (y0 == y1) continue;
    float direction = 1.0f;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      direction = -1.0f;
    }
    const float slope = (x1 - x0) / (y1 - y0);
    const float start = std::max(y0, top0);
    const float end = std::min(y1, bottom);
    float x = x0 + (start - y0) * slope;
    for (int row = floorOf(start); static_cast<float>(row) < end; ++row) {
      const float rowTop = std::max(static_cast<float>(row), start);
      const float rowBottom = std::min(static_cast<float>(row + 1), end);
      const float next = x + (rowBottom - rowTop) * slope;
      coverage[row - top] += pieceCoverage(rights, x, next, (rowBottom - rowTop) * direction);
      x = next;
    }
  }
  const ColumnLanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const ColumnLanes one = {1.0f, 1.0f, 1.0f, 1.0f};
  const int from = std::max(left, window.left);
  const int to = std::min(left + kNarrowColumns, window.right);
  const int first = std::max(top, window.top);
  const int end = std::min(top + height, window.bottom);
  for (int row = first; row < end; ++row) {
    ColumnLanes amount = coverage[row - top];
    amount = amount < zero ? -amount : amount;
    amount = amount > one ? one : amount;
    const ColumnLanes scaled = amount * 255.0f + 0.5f;
    std::uint32_t* pixels = rowPixels(target, row);
    // The blend leaves a pixel as it was under mask 0 and gives the colour under 255, so it
    // runs without a test that random coverage would keep mispredicting.
    for (int x = from; x < to; ++x)
      pixels[x] = blendOpaque(argb, pixels[x], static_cast<std::uint32_t>(scaled[x - left]));
  }
}

void LineCoverage::fillPolygonByRows(const float* xs, const float* ys, int count, int firstRow,
                                     int endRow, std::uint32_t argb, const PixelRows& target,
                                     const PixelWindow& window) {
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
    blendRow(row_.data(), cellCount, static_cast<int>(base), argb, rowPixels(target, row),
             window.left, window.right);
  }
}

}  // namespace kv::platform::internal
