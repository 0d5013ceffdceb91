// The raster path of back ends that cannot draw bitmaps: one clipped, filled polygon per run of
// pixels of one colour.
#include <cstddef>
#include <utility>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "render/core/render_backend.h"

namespace kv::render {
namespace {

// Points this close outside a clip edge still count as inside.
constexpr double kClipInsideTolerance = -1e-10;

// Adds up the cross products of neighbouring corners, which gives twice the signed area, and
// returns just its sign. The triangle (0,0), (1,0), (1,1) sums to 1 and gives 1.0; the same
// corners in reverse order sum to -1 and give -1.0. A zero area counts as positive.
double orientationSign(std::span<const Vec2> polygon) {
  double sum = 0.0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2 p = polygon[i];
    const Vec2 q = polygon[(i + 1) % polygon.size()];
    sum += p.x * q.y - q.x * p.y;
  }
  return sum >= 0.0 ? 1.0 : -1.0;
}

// Sutherland-Hodgman against every edge of the clip polygon; out ends up empty or clipped.
void clipToPolygon(std::vector<Vec2>& polygon, std::span<const Vec2> clip, double sign,
                   std::vector<Vec2>& scratch) {
  // Each pass cuts the polygon by the line through one clip edge, so what is left lies inside all
  // of those lines at once; for a convex clip that is the clip polygon itself.
  for (std::size_t e = 0; e < clip.size() && !polygon.empty(); ++e) {
    const Vec2 a = clip[e];
    const Vec2 b = clip[(e + 1) % clip.size()];
    const auto side = [&](Vec2 p) {
      // Positive to the left of the edge from a to b. The sign turns this round for a clockwise
      // clip, so inside is positive for either winding.
      return ((p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y)) * sign;
    };
    scratch.clear();
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Vec2 p = polygon[i];
      const Vec2 q = polygon[(i + 1) % polygon.size()];
      const double sp = side(p);
      const double sq = side(q);
      const bool pInside = sp >= kClipInsideTolerance;
      const bool qInside = sq >= kClipInsideTolerance;
      if (pInside) scratch.push_back(p);
      if (pInside != qInside) {
        // The two ends lie on different sides of the tolerance, so sp and sq differ and the
        // divisor is not zero.
        const double t = sp / (sp - sq);
        scratch.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
      }
    }
    // The result becomes the input of the next edge, and the old input's storage is reused.
    std::swap(polygon, scratch);
  }
}

}  // namespace

void IRenderBackend::drawRasterImage(std::shared_ptr<const CadRasterPreview> preview,
                                     const RasterCorners& corners, std::span<const Vec2> clip,
                                     const PrimitiveStyle& style) {
  // A clip of fewer than three points encloses nothing, so an empty clip draws nothing rather than
  // the whole image.
  if (!preview || preview->width == 0 || preview->height == 0 || clip.size() < 3) return;
  const std::size_t width = preview->width;
  const std::size_t height = preview->height;
  // Compared by division: width * height * 4 may not fit 64 bits.
  const std::size_t bytes = preview->pixels.size();
  // A 3 by 2 image needs 24 bytes: 6 pixels, no remainder by 3, 2 rows. Once this holds, each
  // index byteAt forms below lies inside the pixels.
  if (bytes % 4 != 0 || (bytes / 4) % width != 0 || bytes / 4 / width != height) return;

  const double sign = orientationSign(clip);
  // Corners 0, 1 and 3 span the image as a parallelogram; corner 2 is not read.
  const Vec2 origin = corners[0];
  const Vec2 along{corners[1].x - origin.x, corners[1].y - origin.y};
  const Vec2 across{corners[3].x - origin.x, corners[3].y - origin.y};
  const auto at = [&](double u, double v) {
    return Vec2{origin.x + u * along.x + v * across.x, origin.y + u * along.y + v * across.y};
  };
  const auto byteAt = [&](std::size_t pixel, std::size_t channel) {
    return static_cast<std::uint32_t>(preview->pixels[pixel * 4 + channel]);
  };
  // Alpha is left out, so neighbours that differ just in a non-zero alpha join one run. Bytes 255,
  // 128, 0 give 0x0080FF.
  const auto colourAt = [&](std::size_t pixel) {
    return byteAt(pixel, 0) | byteAt(pixel, 1) << 8 | byteAt(pixel, 2) << 16;
  };

  std::vector<Vec2> polygon;
  std::vector<Vec2> scratch;
  PrimitiveStyle runStyle = style;
  for (std::size_t row = 0; row < height; ++row) {
    const std::size_t rowStart = row * width;
    std::size_t j = 0;
    while (j < width) {
      // A fully transparent pixel is a hole, not black: it ends the run and is not drawn.
      if (byteAt(rowStart + j, 3) == 0) {
        ++j;
        continue;
      }
      const std::uint32_t colour = colourAt(rowStart + j);
      std::size_t k = j + 1;
      while (k < width && byteAt(rowStart + k, 3) != 0 && colourAt(rowStart + k) == colour)
        ++k;
      // In a row of 4 pixels, a run with j = 1 and k = 3 covers 0.25 to 0.75. Adjoining runs
      // compute their common edge from the same integers, so no gap opens between them.
      const double u0 = static_cast<double>(j) / static_cast<double>(width);
      const double u1 = static_cast<double>(k) / static_cast<double>(width);
      const double v0 = static_cast<double>(row) / static_cast<double>(height);
      const double v1 = static_cast<double>(row + 1) / static_cast<double>(height);
      polygon.assign({at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)});
      clipToPolygon(polygon, clip, sign, scratch);
      if (polygon.size() >= 3) {
        runStyle.colour = colour;
        fillPolygon(polygon, runStyle);
      }
      j = k;
    }
  }
}

}  // namespace kv::render
