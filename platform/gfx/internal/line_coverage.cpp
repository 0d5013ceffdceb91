// Each line becomes the rectangle of its butt-capped stroke, cut to the clip, and every pixel it
// touches gets the exact share of its area that the rectangle covers, worked out row by row from
// the pieces of its edges in the row (four pixels at once where they span no more, by signed-area
// accumulation where they do), blended over the pixel as the drawing library blends an
// antialiased stroke. A rectangle the clip leaves whole, nearly every line of a frame, has its
// four edges worked out side by side in the lanes of one register.
#include "platform/gfx/internal/line_coverage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

namespace kv::platform::internal {
namespace {

// A rectangle cut by four half-planes has at most eight corners.
constexpr int kMaxPolygonCorners = 12;
// Shorter lines have no direction; a butt-capped stroke of them covers nothing.
constexpr float kMinLineLength = 1e-6f;
// Rows whose pieces span at most this many pixels are worked out four columns at a time.
constexpr int kNarrowColumns = 4;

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

#if defined(__SSE2__)
// blendOpaque of four neighbouring pixels at once, each under its own mask (the integer part of
// its scaled coverage), in 16-bit lanes: the same arithmetic, so the same pixels.
void blendFourOpaque(std::uint32_t source, std::uint32_t* pixels, const float* scaled) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i masks = _mm_cvttps_epi32(_mm_loadu_ps(scaled));
  // Each mask over the four channels of its pixel: pixels 0 and 1 low, 2 and 3 high.
  const __m128i packed = _mm_packs_epi32(masks, masks);
  const __m128i pairs = _mm_unpacklo_epi16(packed, packed);
  const __m128i maskLow = _mm_unpacklo_epi32(pairs, pairs);
  const __m128i maskHigh = _mm_unpackhi_epi32(pairs, pairs);
  const __m128i full = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(128);
  const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(source)), zero);
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const auto blend = [&](__m128i destination, __m128i mask) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(colour, mask),
                              _mm_mullo_epi16(destination, _mm_sub_epi16(full, mask)));
    t = _mm_add_epi16(t, half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  const __m128i low = blend(_mm_unpacklo_epi8(before, zero), maskLow);
  const __m128i high = blend(_mm_unpackhi_epi8(before, zero), maskHigh);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_packus_epi16(low, high));
}
#endif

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
#if defined(__SSE2__)
  // _mm_max_ps(a, b) is a > b ? a : b, so these pick as the selections below do, NaN included,
  // in one instruction each.
  const ColumnLanes within = _mm_min_ps(one, _mm_max_ps(zero, u));
  const ColumnLanes beyond = _mm_max_ps(zero, u - one);
#else
  ColumnLanes within = u < zero ? zero : u;
  within = within > one ? one : within;
  ColumnLanes beyond = u - one;
  beyond = beyond < zero ? zero : beyond;
#endif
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

// A polygon edge that is not horizontal, from its top end down, with the sign of its direction.
struct RowEdge {
  float top, bottom;
  float x;  // at the top
  float slope;
  float direction;
};

// The part of an edge within one pixel row: its x at the top and bottom of the part and its
// signed height.
struct RowPiece {
  float xa, xb, d;
};

// The coverage of four pixels from column left on, blended over those of them inside the window.
[[gnu::always_inline]] inline void blendNarrowCoverage(ColumnLanes coverage, int left,
                                                       std::uint32_t argb, std::uint32_t* pixels,
                                                       const PixelWindow& window) {
  const ColumnLanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const ColumnLanes one = {1.0f, 1.0f, 1.0f, 1.0f};
  coverage = coverage < zero ? -coverage : coverage;
  coverage = coverage > one ? one : coverage;
  const ColumnLanes scaled = coverage * 255.0f + 0.5f;
  const int from = std::max(left, window.left);
  const int to = std::min(left + kNarrowColumns, window.right);
#if defined(__SSE2__)
  if (from == left && to == left + kNarrowColumns) {
    blendFourOpaque(argb, pixels + left, reinterpret_cast<const float*>(&scaled));
    return;
  }
#endif
  // The blend leaves a pixel as it was under mask 0 and gives the colour under 255, so it runs
  // without a test that random coverage would keep mispredicting.
  for (int x = from; x < to; ++x)
    pixels[x] = blendOpaque(argb, pixels[x], static_cast<std::uint32_t>(scaled[x - left]));
}

// The coverage of the four pixels from column left on, summed over the row's pieces, blended
// over those of them inside the window. Left of the pieces coverage is zero, and right of them
// too, since the heights of a closed outline's pieces in a row add up to nothing.
void blendNarrowRow(const RowPiece* pieces, int count, int left, std::uint32_t argb,
                    std::uint32_t* pixels, const PixelWindow& window) {
  const auto origin = static_cast<float>(left);
  const ColumnLanes rights = {origin + 1.0f, origin + 2.0f, origin + 3.0f, origin + 4.0f};
  ColumnLanes coverage = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int p = 0; p < count; ++p)
    coverage += pieceCoverage(rights, pieces[p].xa, pieces[p].xb, pieces[p].d);
  blendNarrowCoverage(coverage, left, argb, pixels, window);
}

#if defined(__SSE2__)
// The edges of a whole rectangle, edge e (from corner e to corner e + 1, as fillPolygon numbers
// them) in lane e. A horizontal edge, which fillPolygon leaves out, lies far above and below
// every row, and stays finite so that all it adds is 0.
struct QuadEdges {
  __m128 top, bottom, x, slope, direction;
};

inline __m128 selectLanes(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The smallest and largest lane of four.
inline float lowestLane(__m128 v) {
  v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtss_f32(_mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2))));
}
inline float highestLane(__m128 v) {
  v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtss_f32(_mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2))));
}

QuadEdges quadEdges(__m128 xs, __m128 ys) {
  const __m128 nextXs = _mm_shuffle_ps(xs, xs, _MM_SHUFFLE(0, 3, 2, 1));
  const __m128 nextYs = _mm_shuffle_ps(ys, ys, _MM_SHUFFLE(0, 3, 2, 1));
  const __m128 down = _mm_cmplt_ps(ys, nextYs);
  const __m128 flat = _mm_cmpeq_ps(ys, nextYs);
  const __m128 topY = selectLanes(down, ys, nextYs);
  const __m128 bottomY = selectLanes(down, nextYs, ys);
  const __m128 topX = selectLanes(down, xs, nextXs);
  const __m128 bottomX = selectLanes(down, nextXs, xs);
  const __m128 slope = _mm_div_ps(_mm_sub_ps(bottomX, topX), _mm_sub_ps(bottomY, topY));
  const __m128 direction = selectLanes(down, _mm_set1_ps(1.0f), _mm_set1_ps(-1.0f));
  return {selectLanes(flat, _mm_set1_ps(1e30f), topY),
          selectLanes(flat, _mm_set1_ps(-1e30f), bottomY), _mm_andnot_ps(flat, topX),
          _mm_andnot_ps(flat, slope), _mm_andnot_ps(flat, direction)};
}

// The pieces of the four edges in one row, lane by lane, and what pieceCoverage needs of each.
struct QuadRowPieces {
  __m128 x0, x1, d, scale, middle;
  int upright;  // a bit per lane
};

// pieceCoverage of lane e, with the scalar's operations in its order.
template <int Lane>
[[gnu::always_inline]] inline ColumnLanes laneCoverage(const QuadRowPieces& p, __m128 rights) {
  const auto lane = [](__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
  };
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  if ((p.upright >> Lane & 1) != 0) {
    const __m128 part = _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(rights, lane(p.middle))));
    return _mm_mul_ps(lane(p.d), part);
  }
  return _mm_mul_ps(lane(p.scale), rampIntegral(_mm_sub_ps(rights, lane(p.x0))) -
                                       rampIntegral(_mm_sub_ps(rights, lane(p.x1))));
}

// The sum of the lanes of the mask in lane order, as blendNarrowRow sums the row's pieces.
template <int Mask>
[[gnu::always_inline]] inline ColumnLanes meetingCoverage(const QuadRowPieces& p, __m128 rights) {
  ColumnLanes coverage = {0.0f, 0.0f, 0.0f, 0.0f};
  if constexpr ((Mask & 1) != 0) coverage += laneCoverage<0>(p, rights);
  if constexpr ((Mask & 2) != 0) coverage += laneCoverage<1>(p, rights);
  if constexpr ((Mask & 4) != 0) coverage += laneCoverage<2>(p, rights);
  if constexpr ((Mask & 8) != 0) coverage += laneCoverage<3>(p, rights);
  return coverage;
}

// The lanes of the mask that meet a row: the rows of a long line meet the same two edges one
// after another, so the branch is mostly foreseen.
ColumnLanes meetingLanesCoverage(int mask, const QuadRowPieces& p, __m128 rights) {
  switch (mask) {
    case 1:
      return meetingCoverage<1>(p, rights);
    case 2:
      return meetingCoverage<2>(p, rights);
    case 3:
      return meetingCoverage<3>(p, rights);
    case 4:
      return meetingCoverage<4>(p, rights);
    case 5:
      return meetingCoverage<5>(p, rights);
    case 6:
      return meetingCoverage<6>(p, rights);
    case 7:
      return meetingCoverage<7>(p, rights);
    case 8:
      return meetingCoverage<8>(p, rights);
    case 9:
      return meetingCoverage<9>(p, rights);
    case 10:
      return meetingCoverage<10>(p, rights);
    case 11:
      return meetingCoverage<11>(p, rights);
    case 12:
      return meetingCoverage<12>(p, rights);
    case 13:
      return meetingCoverage<13>(p, rights);
    case 14:
      return meetingCoverage<14>(p, rights);
    default:
      return meetingCoverage<15>(p, rights);
  }
}

// One row of a whole rectangle, each lane worked out with the operations fillPolygon's row loop
// applies to its edge, so the row's pieces, its left column and its pixels are the same.
// Inlined into the row loop: a call per row costs as much as a tenth of the row.
[[gnu::always_inline]] inline void fillQuadRow(const QuadEdges& edges, int row, std::uint32_t argb,
                                               std::uint32_t* pixels, const PixelWindow& window,
                                               std::vector<float>& cells) {
  const auto rowTop = static_cast<float>(row);
  const __m128 top = _mm_set1_ps(rowTop);
  const __m128 bottom = _mm_set1_ps(rowTop + 1.0f);
  const __m128 meets = _mm_and_ps(_mm_cmpgt_ps(edges.bottom, top), _mm_cmplt_ps(edges.top, bottom));
  const int meetMask = _mm_movemask_ps(meets);
  if (meetMask == 0) return;
  // std::max(a, b) is b when a < b, that is _mm_max_ps(b, a); std::min(a, b) is _mm_min_ps(b, a).
  const __m128 y0 = _mm_max_ps(top, edges.top);
  const __m128 y1 = _mm_min_ps(bottom, edges.bottom);
  const __m128 xa = _mm_add_ps(edges.x, _mm_mul_ps(_mm_sub_ps(y0, edges.top), edges.slope));
  const __m128 xb = _mm_add_ps(edges.x, _mm_mul_ps(_mm_sub_ps(y1, edges.top), edges.slope));
  const __m128 d = _mm_mul_ps(_mm_sub_ps(y1, y0), edges.direction);
  const __m128 x0 = _mm_min_ps(xb, xa);
  const __m128 x1 = _mm_max_ps(xb, xa);
  const float low = lowestLane(selectLanes(meets, x0, _mm_set1_ps(INFINITY)));
  const float high = highestLane(selectLanes(meets, x1, _mm_set1_ps(-INFINITY)));
  const int left = floorOf(low);
  if (ceilingOf(high) - left > kNarrowColumns) {
    alignas(16) float laneXa[4], laneXb[4], laneD[4];
    _mm_store_ps(laneXa, xa);
    _mm_store_ps(laneXb, xb);
    _mm_store_ps(laneD, d);
    const auto cellCount = static_cast<std::size_t>(ceilingOf(high) - left) + 2;
    if (cells.size() < cellCount) cells.resize(cellCount);
    std::fill_n(cells.begin(), cellCount, 0.0f);
    const auto origin = static_cast<float>(left);
    for (int e = 0; e < 4; ++e) {
      if ((meetMask >> e & 1) != 0)
        accumulateEdge(cells.data(), laneXa[e] - origin, laneXb[e] - origin, laneD[e]);
    }
    blendRow(cells.data(), cellCount, left, argb, pixels, window.left, window.right);
    return;
  }
  const __m128 width = _mm_sub_ps(x1, x0);
  const QuadRowPieces pieces{x0,
                             x1,
                             d,
                             _mm_div_ps(d, width),
                             _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(x0, x1)),
                             _mm_movemask_ps(_mm_cmplt_ps(width, _mm_set1_ps(kUprightPieceWidth)))};
  const auto origin = static_cast<float>(left);
  const __m128 rights = _mm_set_ps(origin + 4.0f, origin + 3.0f, origin + 2.0f, origin + 1.0f);
  blendNarrowCoverage(meetingLanesCoverage(meetMask, pieces, rights), left, argb, pixels, window);
}
#endif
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
  const auto left = static_cast<float>(clip.left);
  const auto top = static_cast<float>(clip.top);
  const auto right = static_cast<float>(clip.right);
  const auto bottom = static_cast<float>(clip.bottom);
#if defined(__SSE2__)
  // The corners x0 + nx, x1 + nx, x1 - nx, x0 - nx (and the same in y) side by side; adding -nx
  // is subtracting nx.
  const __m128 normal = _mm_mul_ps(_mm_div_ps(_mm_set_ps(0.0f, 0.0f, dx, -dy), _mm_set1_ps(length)),
                                   _mm_set1_ps(line.halfWidth));
  const __m128 sides = _mm_set_ps(-1.0f, -1.0f, 1.0f, 1.0f);
  alignas(16) float xs[kMaxPolygonCorners];
  alignas(16) float ys[kMaxPolygonCorners];
  const __m128 cornersX =
      _mm_add_ps(_mm_set_ps(line.x0, line.x1, line.x1, line.x0),
                 _mm_mul_ps(sides, _mm_shuffle_ps(normal, normal, _MM_SHUFFLE(0, 0, 0, 0))));
  const __m128 cornersY =
      _mm_add_ps(_mm_set_ps(line.y0, line.y1, line.y1, line.y0),
                 _mm_mul_ps(sides, _mm_shuffle_ps(normal, normal, _MM_SHUFFLE(1, 1, 1, 1))));
  _mm_store_ps(xs, cornersX);
  _mm_store_ps(ys, cornersY);
  const float minX = lowestLane(cornersX);
  const float maxX = highestLane(cornersX);
  const float minY = lowestLane(cornersY);
  const float maxY = highestLane(cornersY);
  if (maxX <= left || minX >= right || maxY <= top || minY >= bottom) return;
  if (minX >= left && maxX <= right && minY >= top && maxY <= bottom) {
    fillQuad(xs, ys, minY, maxY, line.argb, target, window);
    return;
  }
#else
  const float nx = -dy / length * line.halfWidth;
  const float ny = dx / length * line.halfWidth;
  float xs[kMaxPolygonCorners] = {line.x0 + nx, line.x1 + nx, line.x1 - nx, line.x0 - nx};
  float ys[kMaxPolygonCorners] = {line.y0 + ny, line.y1 + ny, line.y1 - ny, line.y0 - ny};
  const auto [minX, maxX] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
  const auto [minY, maxY] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
  if (maxX <= left || minX >= right || maxY <= top || minY >= bottom) return;
  if (minX >= left && maxX <= right && minY >= top && maxY <= bottom) {
    fillPolygon(xs, ys, 4, line.argb, target, window);
    return;
  }
#endif
  float cutX[kMaxPolygonCorners];
  float cutY[kMaxPolygonCorners];
  int count = clipAgainst(xs, ys, 4, cutX, cutY, true, left, true);
  count = clipAgainst(cutX, cutY, count, xs, ys, true, right, false);
  count = clipAgainst(xs, ys, count, cutX, cutY, false, top, true);
  count = clipAgainst(cutX, cutY, count, xs, ys, false, bottom, false);
  if (count >= 3) fillPolygon(xs, ys, count, line.argb, target, window);
}

#if defined(__SSE2__)
void LineCoverage::fillQuad(const float* xs, const float* ys, float minY, float maxY,
                            std::uint32_t argb, const PixelRows& target,
                            const PixelWindow& window) {
  const QuadEdges edges = quadEdges(_mm_load_ps(xs), _mm_load_ps(ys));
  const int firstRow = std::max(floorOf(minY), window.top);
  const int endRow = std::min({ceilingOf(maxY), target.height, window.bottom});
  for (int row = firstRow; row < endRow; ++row)
    fillQuadRow(edges, row, argb, rowPixels(target, row), window, row_);
}
#endif

void LineCoverage::fillPolygon(const float* xs, const float* ys, int count, std::uint32_t argb,
                               const PixelRows& target, const PixelWindow& window) {
  // The polygon lies within the clip, which lies within the pixels: no coordinate is negative.
  float minY = ys[0];
  float maxY = ys[0];
  RowEdge edges[kMaxPolygonCorners];
  int edgeCount = 0;
  for (int i = 0; i < count; ++i) {
    minY = std::min(minY, ys[i]);
    maxY = std::max(maxY, ys[i]);
    const int j = i + 1 == count ? 0 : i + 1;
    if (ys[i] == ys[j]) continue;
    const bool down = ys[i] < ys[j];
    const int top = down ? i : j;
    const int bottom = down ? j : i;
    edges[edgeCount++] = {ys[top], ys[bottom], xs[top],
                          (xs[bottom] - xs[top]) / (ys[bottom] - ys[top]), down ? 1.0f : -1.0f};
  }
  const int firstRow = std::max(floorOf(minY), window.top);
  const int endRow = std::min({ceilingOf(maxY), target.height, window.bottom});
  for (int row = firstRow; row < endRow; ++row) {
    const auto top = static_cast<float>(row);
    const float bottom = top + 1.0f;
    RowPiece pieces[kMaxPolygonCorners];
    int pieceCount = 0;
    float low = INFINITY;
    float high = -INFINITY;
    for (int e = 0; e < edgeCount; ++e) {
      const RowEdge& edge = edges[e];
      if (!(edge.bottom > top) || !(edge.top < bottom)) continue;
      const float y0 = std::max(edge.top, top);
      const float y1 = std::min(edge.bottom, bottom);
      const float xa = edge.x + (y0 - edge.top) * edge.slope;
      const float xb = edge.x + (y1 - edge.top) * edge.slope;
      pieces[pieceCount++] = {xa, xb, (y1 - y0) * edge.direction};
      low = std::min({low, xa, xb});
      high = std::max({high, xa, xb});
    }
    if (pieceCount == 0) continue;
    const int left = floorOf(low);
    std::uint32_t* pixels = rowPixels(target, row);
    if (ceilingOf(high) - left <= kNarrowColumns) {
      blendNarrowRow(pieces, pieceCount, left, argb, pixels, window);
      continue;
    }
    const auto cellCount = static_cast<std::size_t>(ceilingOf(high) - left) + 2;
    if (row_.size() < cellCount) row_.resize(cellCount);
    std::fill_n(row_.begin(), cellCount, 0.0f);
    const auto origin = static_cast<float>(left);
    for (int p = 0; p < pieceCount; ++p)
      accumulateEdge(row_.data(), pieces[p].xa - origin, pieces[p].xb - origin, pieces[p].d);
    blendRow(row_.data(), cellCount, left, argb, pixels, window.left, window.right);
  }
}

}  // namespace kv::platform::internal
