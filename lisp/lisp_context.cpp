// The coordinate context the desktop program registers with the LISP worker, and the
// conversions between its frames and the world.
#include "lisp/lisp_context.h"

#include <cmath>
#include <cstring>

#include "core/codec/little_endian.h"

namespace kv {

namespace {

// Below this a scale or determinant is treated as zero: its inverse is not trustworthy.
constexpr double kLispSingularLimit = 1e-18;

bool finite3(double x, double y, double z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

}  // namespace

void initLispFrames(LispWorkerContext& context) {
  context = LispWorkerContext();
}

void encodeLispWorkerContext(const LispWorkerContext& context, std::byte* out) {
  std::memset(out, 0, kLispWorkerContextSize);
  storeU64Le(out, context.contextId);
  storeU64Le(out + 8, context.cellSeed);
  storeU32Le(out + 16, context.cellTag);
  storeF64Le(out + 24, context.cellSize);
  for (std::size_t i = 0; i < kLispFrameCount; ++i) {
    const LispFrame& f = context.frames[i];
    std::byte* at = out + 32 + i * 64;
    const double fields[8] = {f.tx, f.ty, f.a, f.b, f.c, f.d, f.zScale, f.zOffset};
    for (std::size_t k = 0; k < 8; ++k)
      storeF64Le(at + k * 8, fields[k]);
  }
}

LispWorkerContext decodeLispWorkerContext(const std::byte* in) {
  LispWorkerContext context;
  context.contextId = loadU64Le(in);
  context.cellSeed = loadU64Le(in + 8);
  context.cellTag = loadU32Le(in + 16);
  context.cellSize = loadF64Le(in + 24);
  for (std::size_t i = 0; i < kLispFrameCount; ++i) {
    const std::byte* at = in + 32 + i * 64;
    LispFrame& f = context.frames[i];
    f.tx = loadF64Le(at);
    f.ty = loadF64Le(at + 8);
    f.a = loadF64Le(at + 16);
    f.b = loadF64Le(at + 24);
    f.c = loadF64Le(at + 32);
    f.d = loadF64Le(at + 40);
    f.zScale = loadF64Le(at + 48);
    f.zOffset = loadF64Le(at + 56);
  }
  return context;
}

std::optional<LispPoint> lispFrameToWorld(const LispPoint& point, std::uint8_t frameCode,
                                          const LispWorkerContext& context) {
  if (frameCode >= kLispFrameCodeCount) return std::nullopt;
  if (!finite3(point.x, point.y, point.z)) return std::nullopt;
  const LispFrame& frame = context.frames[frameCode];
  if (!std::isfinite(frame.zScale) || !std::isfinite(frame.zOffset) ||
      !(std::fabs(frame.zScale) > kLispSingularLimit))
    return std::nullopt;
  const Vec2 planar = frame.affine().apply({point.x, point.y});
  const LispPoint world{planar.x, planar.y, frame.zScale * point.z + frame.zOffset};
  if (!finite3(world.x, world.y, world.z)) return std::nullopt;
  return world;
}

std::optional<LispPoint> lispWorldToFrame(const LispPoint& world, std::uint8_t frameCode,
                                          const LispWorkerContext& context) {
  if (frameCode >= kLispFrameCodeCount) return std::nullopt;
  if (!finite3(world.x, world.y, world.z)) return std::nullopt;
  const LispFrame& frame = context.frames[frameCode];
  const std::optional<AffineFunction2D> inverse = frame.affine().inverse();
  if (!inverse) return std::nullopt;
  if (!std::isfinite(frame.zScale) || !(std::fabs(frame.zScale) > kLispSingularLimit))
    return std::nullopt;
  const Vec2 planar = inverse->apply({world.x, world.y});
  const LispPoint point{planar.x, planar.y, (world.z - frame.zOffset) / frame.zScale};
  if (!finite3(point.x, point.y, point.z)) return std::nullopt;
  return point;
}

std::optional<LispFramedPoint> lispTransformPoint(const LispFramedPoint& point,
                                                  std::uint8_t targetCode,
                                                  const LispWorkerContext& context) {
  const std::optional<LispPoint> world =
      lispFrameToWorld({point.x, point.y, point.z}, point.frameCode, context);
  if (!world) return std::nullopt;
  const std::optional<LispPoint> target = lispWorldToFrame(*world, targetCode, context);
  if (!target) return std::nullopt;
  return LispFramedPoint{target->x, target->y, target->z, targetCode};
}

}  // namespace kv
