// The coordinate context the desktop program registers with the LISP worker: six frames in a
// fixed 416-byte record, and the conversions between frames and the world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/geometry/affine_function.h"
#include "lisp/lisp_value.h"

namespace kv {

inline constexpr std::size_t kLispWorkerContextSize = 416;
inline constexpr std::size_t kLispFrameCount = 6;
// Codes 0 to 4 address frames; frame 5 is the cell frame and has no code.
inline constexpr std::uint8_t kLispFrameCodeCount = 5;
inline constexpr std::size_t kLispCellFrame = 5;

// World = (tx + a·x + c·y, ty + b·x + d·y, zScale·z + zOffset).
struct LispFrame {
  double tx = 0.0;
  double ty = 0.0;
  double a = 1.0;
  double b = 0.0;
  double c = 0.0;
  double d = 1.0;
  double zScale = 1.0;
  double zOffset = 0.0;

  AffineFunction2D affine() const { return {tx, ty, a, b, c, d}; }
};

struct LispWorkerContext {
  std::uint64_t contextId = 1;
  std::uint64_t cellSeed = 1;
  std::uint32_t cellTag = 0;
  double cellSize = 1.0;
  LispFrame frames[kLispFrameCount];
};

struct LispFramedPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  std::uint8_t frameCode = 0;
};

void initLispFrames(LispWorkerContext& context);

void encodeLispWorkerContext(const LispWorkerContext& context, std::byte* out);
LispWorkerContext decodeLispWorkerContext(const std::byte* in);

std::optional<LispPoint> lispFrameToWorld(const LispPoint& point, std::uint8_t frameCode,
                                          const LispWorkerContext& context);
std::optional<LispPoint> lispWorldToFrame(const LispPoint& world, std::uint8_t frameCode,
                                          const LispWorkerContext& context);
std::optional<LispFramedPoint> lispTransformPoint(const LispFramedPoint& point,
                                                  std::uint8_t targetCode,
                                                  const LispWorkerContext& context);

}  // namespace kv
