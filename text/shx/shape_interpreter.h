// The shape-byte interpreter behind Font::glyph: pen moves, arcs, scale, the position stack and
// nested subshapes, each bounded so a damaged or hostile font cannot run long or grow large.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/shx/shx_font.h"

namespace kv::shx::vector_text {

inline constexpr int kMaxShapeDepth = 16;
inline constexpr std::uint32_t kMaxShapeSteps = 200000;
inline constexpr std::size_t kMaxGlyphSegments = 16384;
inline constexpr std::size_t kMaxShapeStack = 16;
inline constexpr double kMaxPenCoordinate = 1000000.0;
inline constexpr int kMaxArcSteps = 720;

// The state of one glyph, shared by all nested subshape calls.
class ShapeInterpreter {
 public:
  ShapeInterpreter(const Font& font, Glyph& out) : font_(font), out_(out) {}

  bool run(std::uint32_t code, int depth);
  bool penMove(double dx, double dy);
  bool penArc(double radius, double startAngle, double sweep);
  bool penBulgeArc(double dx, double dy, double bulge);

  double x() const { return x_; }
  bool stackEmpty() const { return stackSize_ == 0; }

 private:
  bool octantArc(std::uint8_t radius, std::int8_t octant);
  bool fractionalArc(const std::uint8_t* args);
  bool rescale(double factor);
  // Checks of a pen move past finiteness: coordinate bounds and the segment cap.
  bool step(double dx, double dy);

  const Font& font_;
  Glyph& out_;
  double x_ = 0.0;
  double y_ = 0.0;
  double scale_ = 1.0;
  bool penDown_ = true;
  std::array<double, 2 * kMaxShapeStack> stack_{};
  std::size_t stackSize_ = 0;
  std::uint32_t steps_ = 0;
};

}  // namespace kv::shx::vector_text
