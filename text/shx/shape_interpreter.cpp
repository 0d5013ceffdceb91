/*
 * Runs a shape's command bytes and appends the lines they draw to a glyph. run reads one command
 * at a time; straight moves and arcs alike end in step, the one place that adds segments and
 * enforces the coordinate and segment limits. Pen, scale, position stack and step count belong to
 * the object, so a nested subshape carries on from its caller's state and leaves its changes
 * behind. A false from any method abandons the glyph, with the segments drawn so far still in it.
 */
#include "text/shx/shape_interpreter.h"

#include <cmath>
#include <numbers>

namespace kv::shx::vector_text {
namespace {

constexpr double kOctant = std::numbers::pi / 4.0;
constexpr double kArcStep = 0.08726646259971647;  // 5 degrees
constexpr double kMinScale = 0.000001;
constexpr double kMaxScale = 1000000.0;

// Unit steps of the sixteen vector directions (low nibble of a vector byte).
constexpr double kDirX[16] = {1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1, -1, -0.5, 0, 0.5, 1, 1};
// The larger part of each step is 1, so slanted vectors are longer than straight ones. Byte 0x21
// has length 2 and direction 1 and moves the pen by (2, 1).
constexpr double kDirY[16] = {0, 0.5, 1, 1, 1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1, -1, -0.5};

double signedByte(std::uint8_t b) {
  return static_cast<double>(static_cast<std::int8_t>(b));
}

struct Octants {
  double start = 0.0;  // radians
  double count = 0.0;  // 1..8
  double direction = 1.0;
};

// Bits 4 to 6 give the start octant, the low three bits the count with 0 read as 8, and a negative
// byte runs clockwise. So -18 starts at 45 degrees and sweeps 90 degrees clockwise. Widening to
// int first lets -128 be negated.
Octants decodeOctants(std::int8_t c) {
  const int a = c < 0 ? -static_cast<int>(c) : c;
  const int count = a & 7;
  return Octants{((a >> 4) & 7) * kOctant, count == 0 ? 8.0 : count, c < 0 ? -1.0 : 1.0};
}

}  // namespace

// Factors multiply, so a division by 2 is undone by a later multiplication by 2. A refused factor
// leaves the scale as it was.
bool ShapeInterpreter::rescale(double factor) {
  const double next = scale_ * factor;
  if (!std::isfinite(next) || next < kMinScale || next > kMaxScale) return false;
  scale_ = next;
  return true;
}

// With the pen up the position moves but no segment is added. NaN would pass the comparisons
// below, so callers check for finite values first.
bool ShapeInterpreter::step(double dx, double dy) {
  const double nx = x_ + dx;
  const double ny = y_ + dy;
  if (std::abs(nx) > kMaxPenCoordinate || std::abs(ny) > kMaxPenCoordinate) return false;
  if (out_.segments.size() >= kMaxGlyphSegments) return false;
  if (penDown_ && (dx != 0.0 || dy != 0.0)) out_.segments.push_back({x_, y_, nx, ny});
  x_ = nx;
  y_ = ny;
  return true;
}

bool ShapeInterpreter::penMove(double dx, double dy) {
  return std::isfinite(dx) && std::isfinite(dy) && step(dx, dy);
}

bool ShapeInterpreter::penArc(double radius, double startAngle, double sweep) {
  if (!(radius > 0.0) || !std::isfinite(radius)) return false;
  // The pen already stands on the circle at startAngle, so the centre is found by going back one
  // radius.
  const double cx = x_ - radius * std::cos(startAngle);
  const double cy = y_ - radius * std::sin(startAngle);
  const double wanted = std::ceil(std::abs(sweep) / kArcStep);
  // A sweep of 12 degrees is cut into 3 steps of 4 degrees. The negated comparison also sends NaN
  // to a single step.
  const int n = !(wanted >= 1.0)        ? 1
                : wanted > kMaxArcSteps ? kMaxArcSteps
                                        : static_cast<int>(wanted);
  for (int k = 1; k <= n; ++k) {
    const double angle = startAngle + k * sweep / n;
    // Each point is worked out from the centre, not from the point before, so rounding errors do
    // not add up along the arc.
    const double dx = cx + radius * std::cos(angle) - x_;
    const double dy = cy + radius * std::sin(angle) - y_;
    if (!std::isfinite(dx) || !std::isfinite(dy) || !step(dx, dy)) return false;
  }
  return true;
}

bool ShapeInterpreter::penBulgeArc(double dx, double dy, double bulge) {
  dx *= scale_;
  dy *= scale_;
  const double f = bulge / 127.0;
  if (f == 0.0) return penMove(dx, dy);
  const double x0 = x_;
  const double y0 = y_;
  // f is the tangent of a quarter of the arc's angle. For bulge 127, f is 1 and k is 0: the centre
  // lies midway between the ends and the sweep is 180 degrees, counterclockwise when positive. A
  // move of length zero with a bulge gives radius 0, which penArc refuses.
  const double k = (1.0 - f * f) / (4.0 * f);
  const double cx = x0 + dx / 2.0 - k * dy;
  const double cy = y0 + dy / 2.0 + k * dx;
  const double radius = std::hypot(x0 - cx, y0 - cy);
  if (!penArc(radius, std::atan2(y0 - cy, x0 - cx), 4.0 * std::atan(f))) return false;
  // The pen is put on the exact end point so that the arc's rounding does not shift what follows.
  x_ = x0 + dx;
  y_ = y0 + dy;
  return true;
}

bool ShapeInterpreter::octantArc(std::uint8_t radius, std::int8_t octant) {
  const Octants o = decodeOctants(octant);
  return penArc(radius * scale_, o.start, o.direction * o.count * kOctant);
}

bool ShapeInterpreter::fractionalArc(const std::uint8_t* args) {
  const double s = args[0];
  const double e = args[1];
  const double radius = (args[2] * 256.0 + args[3]) * scale_;
  const Octants o = decodeOctants(static_cast<std::int8_t>(args[4]));
  const double start = o.start + o.direction * s * kOctant / 256.0;
  // When e is not 0 the last octant is only partly covered and must not count as whole. With s =
  // 64, e = 128 and a count of 2, the arc starts 11.25 degrees into its octant and sweeps 45 +
  // 11.25 = 56.25 degrees.
  const double whole = o.count - (e != 0.0 ? 1.0 : 0.0);
  const double sweep = o.direction * (whole * kOctant + (e - s) * kOctant / 256.0);
  return penArc(radius, start, sweep);
}

bool ShapeInterpreter::run(std::uint32_t code, int depth) {
  // Stops a shape that calls itself, directly or through others.
  if (depth >= kMaxShapeDepth) return false;
  const Shape* shape = font_.findShape(code);
  if (shape == nullptr || shape->bytes.empty()) return false;
  const std::vector<std::uint8_t>& b = shape->bytes;
  const std::size_t size = b.size();
  const std::size_t subshapeArgs = font_.isShapeFile ? 1 : 2;
  std::size_t i = 0;
  bool skipFlag = false;
  while (i < size) {
    // Counted across all nested calls, since shapes that call each other several times could
    // multiply the work within the depth limit.
    if (++steps_ > kMaxShapeSteps) return false;
    const std::uint8_t command = b[i++];
    // A skip covers just the next command. Its operands are still read and checked, or their bytes
    // would be taken for commands.
    const bool skip = skipFlag;
    skipFlag = false;
    const std::size_t left = size - i;
    switch (command) {
      case 0:
        return true;
      case 1:
        if (!skip) penDown_ = true;
        break;
      case 2:
        if (!skip) penDown_ = false;
        break;
      case 3:
      case 4: {
        // A factor of 0 would divide by zero in command 3 and wipe out the scale in command 4.
        if (left < 1 || b[i] == 0) return false;
        const double n = b[i++];
        if (!skip && !rescale(command == 3 ? 1.0 / n : n)) return false;
        break;
      }
      case 5:
        if (skip) break;
        // Only the position is saved, as an x, y pair; scale and pen state are not restored by
        // command 6.
        if (stackSize_ >= kMaxShapeStack) return false;
        stack_[2 * stackSize_] = x_;
        stack_[2 * stackSize_ + 1] = y_;
        ++stackSize_;
        break;
      case 6:
        if (skip) break;
        if (stackSize_ == 0) return false;
        --stackSize_;
        x_ = stack_[2 * stackSize_];
        y_ = stack_[2 * stackSize_ + 1];
        break;
      case 7: {
        if (left < subshapeArgs) return false;
        std::uint32_t sub = b[i];
        // The low byte comes first: 0x34 0x12 calls shape 0x1234. A shape file has one-byte
        // numbers.
        if (subshapeArgs == 2) sub |= static_cast<std::uint32_t>(b[i + 1]) << 8;
        i += subshapeArgs;
        if (!skip && (sub == 0 || !run(sub, depth + 1))) return false;
        break;
      }
      case 8:
        if (left < 2) return false;
        if (!skip && !penMove(signedByte(b[i]) * scale_, signedByte(b[i + 1]) * scale_)) {
          return false;
        }
        i += 2;
        break;
      case 9:
        for (;;) {
          if (size - i < 2) return false;
          const std::uint8_t dx = b[i];
          const std::uint8_t dy = b[i + 1];
          i += 2;
          if (dx == 0 && dy == 0) break;
          if (!skip && !penMove(signedByte(dx) * scale_, signedByte(dy) * scale_)) return false;
        }
        break;
      case 10:
        if (left < 2) return false;
        if (!skip && !octantArc(b[i], static_cast<std::int8_t>(b[i + 1]))) return false;
        i += 2;
        break;
      case 11:
        if (left < 5) return false;
        if (!skip && !fractionalArc(&b[i])) return false;
        i += 5;
        break;
      case 12:
        if (left < 3 || b[i + 2] == 0x80) return false;
        if (!skip && !penBulgeArc(signedByte(b[i]), signedByte(b[i + 1]), signedByte(b[i + 2]))) {
          return false;
        }
        i += 3;
        break;
      case 13:
        for (;;) {
          if (size - i < 2) return false;
          const std::uint8_t dx = b[i];
          const std::uint8_t dy = b[i + 1];
          i += 2;
          // The closing 0, 0 pair has no bulge byte, so it must be recognised before one is read.
          if (dx == 0 && dy == 0) break;
          // 0x80 is -128 as a signed byte and would push the bulge past a half circle.
          if (size - i < 1 || b[i] == 0x80) return false;
          const std::uint8_t bulge = b[i++];
          if (!skip && !penBulgeArc(signedByte(dx), signedByte(dy), signedByte(bulge))) {
            return false;
          }
        }
        break;
      case 14:
        skipFlag = true;
        break;
      case 15:
        if (!skip) return false;
        break;
      default:
        if (!skip && !penMove(kDirX[command & 15] * (command >> 4) * scale_,
                              kDirY[command & 15] * (command >> 4) * scale_)) {
          return false;
        }
        break;
    }
  }
  return false;  // every shape must end with an explicit code 0
}

}  // namespace kv::shx::vector_text
