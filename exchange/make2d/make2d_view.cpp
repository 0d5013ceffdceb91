/*
 * Maps a view code to a world-to-screen transform and to the direction of the viewer, and a typed
 * word to such a code. The two switches must agree: the depth a transform returns is the point's
 * component along that view's direction, for instance -y in the front view, whose direction is
 * (0,-1,0). Unlisted codes leave both switches for the isometric result.
 */
#include "exchange/make2d/make2d_view.h"

#include <array>
#include <string>

#include "core/text/ascii_upper.h"

namespace kv {
namespace {

// These are 1/√2, 1/√6 and 1/√3, which scale the isometric rows (1,1,0), (-1,1,2) and (1,-1,1) to
// unit length, so lengths are kept.
constexpr double kIsoScreenX = 0.7071067811865476;
constexpr double kIsoScreenY = 0.408248290463863;
constexpr double kIsoDepth = 0.5773502691896257;
constexpr double kIsoDirection = 0.5773502691896258;

struct Make2DViewWord {
  std::string_view word;
  std::uint32_t view;
};

constexpr std::array<Make2DViewWord, 8> kMake2DViewWords = {{
    {"ISO", 0},
    {"ISOMETRIC", 0},
    {"TOP", 1},
    {"FRONT", 2},
    {"RIGHT", 3},
    {"LEFT", 4},
    {"BACK", 5},
    {"BOTTOM", 6},
}};

}  // namespace

Vec3 make2dViewTransform(Vec3 p, std::uint32_t view) {
  switch (static_cast<Make2DView>(view)) {
    case Make2DView::Top:
      return {p.x, p.y, p.z};
    case Make2DView::Front:
      return {p.x, p.z, -p.y};
    case Make2DView::Right:
      return {p.y, p.z, p.x};
    case Make2DView::Left:
      return {-p.y, p.z, -p.x};
    case Make2DView::Back:
      return {-p.x, p.z, p.y};
    case Make2DView::Bottom:
      return {p.x, -p.y, -p.z};
    case Make2DView::Iso:
      break;
  }
  // The world point (1,0,0) lands at about (0.707, -0.408) with depth 0.577.
  return {(p.x + p.y) * kIsoScreenX, (2.0 * p.z + p.y - p.x) * kIsoScreenY,
          (p.x - p.y + p.z) * kIsoDepth};
}

Vec3 make2dViewDirection(std::uint32_t view) {
  switch (static_cast<Make2DView>(view)) {
    case Make2DView::Top:
      return {0.0, 0.0, 1.0};
    case Make2DView::Front:
      return {0.0, -1.0, 0.0};
    case Make2DView::Right:
      return {1.0, 0.0, 0.0};
    case Make2DView::Left:
      return {-1.0, 0.0, 0.0};
    case Make2DView::Back:
      return {0.0, 1.0, 0.0};
    case Make2DView::Bottom:
      return {0.0, 0.0, -1.0};
    case Make2DView::Iso:
      break;
  }
  return {kIsoDirection, -kIsoDirection, kIsoDirection};
}

std::optional<std::uint32_t> make2dViewFromWord(std::string_view word) {
  const std::string upper = asciiUpperCopy(word);
  for (const Make2DViewWord& entry : kMake2DViewWords) {
    // The whole word must match: "iso" gives 0, while "isom" gives none.
    if (entry.word == upper) return entry.view;
  }
  return std::nullopt;
}

}  // namespace kv
