// The worker's coordinate services: point to cell, cell to frame, frame to frame, and the
// small arithmetic operations on lists of values.
#include "lisp/worker/coordinate_services.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "core/codec/little_endian.h"
#include "lisp/lisp_context.h"
#include "lisp/worker/lisp_context_table.h"

namespace kv {

namespace {

// Below this a scale or divisor is treated as zero.
constexpr double kSingularScaleLimit = 1e-18;
// Limit for operation 4 of coordinateListOp: a divisor whose magnitude is at or below it ends the
// operation with NotFinite.
constexpr double kLispDivisorLimit = 1e-300;
// Slots of an operation record after the code and count bytes.
constexpr std::uint8_t kLispMaxOperands = 7;
// 2^63 is exact as a double, while the largest int64, 2^63 - 1, is not; the cell range tests
// therefore use it as an exclusive upper bound.
constexpr double kTwoPow63 = 9223372036854775808.0;

struct CellRecord {
  double u, v, w;
  std::int64_t column, row;
  std::uint64_t key;
  std::uint32_t tag;
};

// Goes from the point's own frame to world, then through the inverse of the cell frame to u, v, w,
// and floors u and v by the cell size. With size 10, u = -3 and v = 25 give column -1 and row 2.
std::optional<CellRecord> pointToCell(const LispFramedPoint& point,
                                      const LispWorkerContext& context) {
  const double s = context.cellSize;
  // An infinite size would put all points into the cells around the origin; the negated test also
  // refuses zero and negative sizes.
  if (!std::isfinite(s) || !(s > 0.0)) return std::nullopt;
  const LispFrame& cell = context.frames[kLispCellFrame];
  if (!std::isfinite(cell.zScale) || !(std::fabs(cell.zScale) > kSingularScaleLimit))
    return std::nullopt;
  const std::optional<LispPoint> world =
      lispFrameToWorld({point.x, point.y, point.z}, point.frameCode, context);
  const std::optional<AffineFunction2D> inverse = cell.affine().inverse();
  if (!world || !inverse) return std::nullopt;
  const Vec2 planar = inverse->apply({world->x, world->y});
  const double w = (world->z - cell.zOffset) / cell.zScale;
  if (!std::isfinite(planar.x) || !std::isfinite(planar.y) || !std::isfinite(w))
    return std::nullopt;
  // Floor rather than truncation, so that cells on both sides of zero have the same width: -0.3
  // belongs to cell -1, not 0.
  const double column = std::floor(planar.x / s);
  const double row = std::floor(planar.y / s);
  // Range tests written so that NaN (from an infinite quotient) falls through too.
  if (!(column >= -kTwoPow63 && column < kTwoPow63)) return std::nullopt;
  // Converting a double outside the int64 range is undefined behaviour, so both tests must come
  // before the casts below.
  if (!(row >= -kTwoPow63 && row < kTwoPow63)) return std::nullopt;
  CellRecord record{planar.x,
                    planar.y,
                    w,
                    static_cast<std::int64_t>(column),
                    static_cast<std::int64_t>(row),
                    0,
                    context.cellTag};
  // The key is filled in last because it is computed from the integer column and row, not from u
  // and v.
  record.key = lispCellKey(record.column, record.row, context.cellSeed);
  return record;
}

// The reverse of pointToCell's planar and z steps; the point's coordinates are taken as u, v, w
// and its frame code is not read. With z scale 2 and offset 5, w = 3 gives world z 11, and
// pointToCell gets (11 - 5) / 2 = 3 back.
std::optional<LispPoint> cellToFrame(const LispFramedPoint& point, std::uint8_t targetCode,
                                     const LispWorkerContext& context) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
    return std::nullopt;
  const LispFrame& cell = context.frames[kLispCellFrame];
  if (!std::isfinite(cell.zScale) || !(std::fabs(cell.zScale) > kSingularScaleLimit))
    return std::nullopt;
  const Vec2 planar = cell.affine().apply({point.x, point.y});
  const LispPoint world{planar.x, planar.y, cell.zScale * point.z + cell.zOffset};
  return lispWorldToFrame(world, targetCode, context);
}

// The whole record is zeroed first, so the bytes after the three coordinates go out as zeros.
void storePointRecord(const LispPoint& point, std::vector<std::byte>& reply) {
  reply.assign(kLispServiceRecordSize, std::byte{0});
  storeF64Le(reply.data(), point.x);
  storeF64Le(reply.data() + 8, point.y);
  storeF64Le(reply.data() + 16, point.z);
}

// Multiplication wraps modulo 2^64, which is defined for unsigned values. Zero maps to zero, one
// reason the caller adds a constant before mixing.
std::uint64_t mix(std::uint64_t m) {
  m = (m ^ (m >> 30)) * 0xBF58476D1CE4E5B9ull;
  m = (m ^ (m >> 27)) * 0x94D049BB133111EBull;
  return m;
}

}  // namespace

// Column and row get different constants. With equal ones, p and q would cancel for a cell such as
// (3, 3), and (1, 2) would share its key with (2, 1).
std::uint64_t lispCellKey(std::int64_t column, std::int64_t row, std::uint64_t seed) {
  const std::uint64_t p = mix(static_cast<std::uint64_t>(column) + 0x9E3779B97F4A7C15ull);
  const std::uint64_t q = mix(static_cast<std::uint64_t>(row) + 0x243F6A8885A308D3ull);
  // The seed goes in before the last mix, so a change in it spreads over the key instead of
  // flipping the same bits.
  std::uint64_t m = p ^ q ^ ((p ^ q) >> 31) ^ seed;
  m = mix(m);
  return m ^ (m >> 31);
}

LispWorkerStatus servePointService(LispWorkerKind kind, const LispContextTable& table,
                                   std::uint64_t contextId, std::span<const std::byte> payload,
                                   std::vector<std::byte>& reply) {
  reply.clear();
  const LispWorkerContext* context = table.find(contextId);
  // The size must be settled before bytes 24 and 25 are read. It is also reported ahead of an
  // unknown context.
  if (payload.size() != kLispFramedPointSize) return LispWorkerStatus::BadPayload;
  if (!context) return LispWorkerStatus::UnknownContext;
  const std::byte* at = payload.data();
  const std::uint8_t source = std::to_integer<std::uint8_t>(at[24]);
  const std::uint8_t target = std::to_integer<std::uint8_t>(at[25]);
  // Both codes must be in range, even the one a kind does not use: cellToFrame ignores the source
  // and pointToCell is not given the target.
  if (source >= kLispFrameCodeCount || target >= kLispFrameCodeCount)
    return LispWorkerStatus::BadPayload;
  const LispFramedPoint point{loadF64Le(at), loadF64Le(at + 8), loadF64Le(at + 16), source};

  if (kind == LispWorkerKind::TransformPoint) {
    const std::optional<LispFramedPoint> moved = lispTransformPoint(point, target, *context);
    if (!moved) return LispWorkerStatus::ConversionFailed;
    storePointRecord({moved->x, moved->y, moved->z}, reply);
    return LispWorkerStatus::Ok;
  }
  if (kind == LispWorkerKind::CellToFrame) {
    const std::optional<LispPoint> moved = cellToFrame(point, target, *context);
    if (!moved) return LispWorkerStatus::ConversionFailed;
    storePointRecord(*moved, reply);
    return LispWorkerStatus::Ok;
  }
  const std::optional<CellRecord> cell = pointToCell(point, *context);
  if (!cell) return LispWorkerStatus::ConversionFailed;
  reply.assign(kLispServiceRecordSize, std::byte{0});
  std::byte* out = reply.data();
  storeF64Le(out, cell->u);
  storeF64Le(out + 8, cell->v);
  storeF64Le(out + 16, cell->w);
  // Signed indices travel as their two's complement bits, so -1 is stored as eight 0xFF bytes.
  storeU64Le(out + 24, static_cast<std::uint64_t>(cell->column));
  storeU64Le(out + 32, static_cast<std::uint64_t>(cell->row));
  storeU64Le(out + 40, cell->key);
  storeU32Le(out + 48, cell->tag);
  return LispWorkerStatus::Ok;
}

LispWorkerStatus coordinateListOp(const std::byte* record, std::byte* result) {
  // Clearing the result first gives the early error returns a defined record. The operands are
  // read afterwards, so result must not overlap record.
  std::memset(result, 0, kLispServiceRecordSize);
  const std::uint8_t code = std::to_integer<std::uint8_t>(record[0]);
  const std::uint8_t count = std::to_integer<std::uint8_t>(record[1]);
  // Seven operands starting at byte 8 end exactly at byte 64; a larger count would read past the
  // record.
  if (count > kLispMaxOperands) return LispWorkerStatus::BadPayload;
  double v[kLispMaxOperands] = {};
  for (std::uint8_t i = 0; i < count; ++i) {
    v[i] = loadF64Le(record + 8 + 8 * i);
    if (!std::isfinite(v[i])) return LispWorkerStatus::BadPayload;
  }
  double first = 0.0;
  double second = 0.0;
  switch (code) {
    case 1:
    case 2:
    case 3:
      // Folds from the left: 10, 3, 2 under code 2 gives 5. A single operand comes back unchanged,
      // so code 2 does not negate it as the evaluator's "-" does.
      if (count < 1) return LispWorkerStatus::BadPayload;
      first = v[0];
      for (std::uint8_t i = 1; i < count; ++i) {
        if (code == 1) first += v[i];
        if (code == 2) first -= v[i];
        if (code == 3) first *= v[i];
      }
      break;
    case 4:
      if (count < 2) return LispWorkerStatus::BadPayload;
      first = v[0];
      for (std::uint8_t i = 1; i < count; ++i) {
        if (std::fabs(v[i]) <= kLispDivisorLimit) return LispWorkerStatus::NotFinite;
        first /= v[i];
      }
      break;
    case 5:
    case 6:
    case 7:
      // Codes 5 and 6 take two planar points, so 1, 2, 4, 6 has distance 5. Code 7 takes a base
      // point, an angle in radians and a distance, and is the one that fills second.
      if (count != 4) return LispWorkerStatus::BadPayload;
      if (code == 5) first = std::hypot(v[2] - v[0], v[3] - v[1]);
      if (code == 6) first = std::atan2(v[3] - v[1], v[2] - v[0]);
      if (code == 7) {
        first = v[0] + v[3] * std::cos(v[2]);
        second = v[1] + v[3] * std::sin(v[2]);
      }
      break;
    default:
      return LispWorkerStatus::UnknownKind;
  }
  // Stored before the finite test, so an overflowing operation still hands back its infinity along
  // with NotFinite.
  storeF64Le(result, first);
  storeF64Le(result + 8, second);
  if (!std::isfinite(first) || !std::isfinite(second)) return LispWorkerStatus::NotFinite;
  return LispWorkerStatus::Ok;
}

}  // namespace kv
