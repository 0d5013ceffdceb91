// The path model, the item placements and the copies of ARRAYPATH.
#include "commands/editing/path_array.h"

#include <algorithm>
#include <cmath>

#include "commands/editing/internal/plane_geometry.h"
#include "commands/editing/line_and_arc_operands.h"
#include "commands/editing/new_records.h"
#include "commands/editing/rectangular_array.h"
#include "document/document.h"

namespace kv {

namespace {

// Kinds not listed, including values outside the enumeration, are refused, and one such source
// makes arrayAlongPath refuse the whole call.
bool isCopyableKind(std::uint8_t kind) {
  switch (static_cast<EntityKind>(kind)) {
    case EntityKind::kLine:
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
    case EntityKind::kSurface:
    case EntityKind::kPoint:
    case EntityKind::kDimension:
    case EntityKind::kText:
      return true;
    default:
      return false;
  }
}

// How many items the options place on the path; empty for a bad spacing or count.
std::optional<int> itemCount(const ArrayPathCurve& curve, const ArrayPathOptions& options) {
  int count = options.itemCount;
  if (options.useSpacing) {
    if (!std::isfinite(options.spacing) || !(options.spacing > 1e-12)) return std::nullopt;
    // The extra item is the one at the start of the path: length 10 with spacing 3 gives q = 3 and
    // four items at 0, 3, 6 and 9.
    const double q = std::floor(curve.totalLength / options.spacing);
    // Tested before the cast, because converting a double that does not fit an int is undefined. A
    // q equal to the maximum still passes, since a closed path may drop the extra item; otherwise
    // the range test at the end refuses it.
    if (!std::isfinite(q) || q > kMaxPathArrayItems) return std::nullopt;
    count = static_cast<int>(q) + 1;
    // On a closed path the last item would fall on the first.
    if (curve.closed && q >= 1.0 &&
        std::fabs(q * options.spacing - curve.totalLength) <=
            std::fmax(curve.totalLength, 1.0) * 1e-9) {
      // A closed path of length 12 with spacing 3 has q = 4; a fifth item at 12 would sit on the
      // one at 0, so four are kept.
      count = static_cast<int>(q);
    }
  }
  if (count < 1 || count > kMaxPathArrayItems) return std::nullopt;
  return count;
}

std::optional<std::vector<Matrix3>> placements(const ArrayPathCurve& curve,
                                               const ArrayPathOptions& options, Vec2 base) {
  if (!isFinite(base)) return std::nullopt;
  const std::optional<int> count = itemCount(curve, options);
  if (!count) return std::nullopt;
  const double total = curve.totalLength;
  std::vector<Matrix3> result;
  result.reserve(static_cast<std::size_t>(*count));
  for (int i = 0; i < *count; ++i) {
    double along = 0.0;
    if (options.useSpacing) {
      along = i * options.spacing;
    } else if (curve.closed) {
      // A closed path divides by the count so that start and end are not both filled: length 12
      // and 4 items give 0, 3, 6 and 9.
      along = i * total / *count;
    } else if (*count > 1) {
      // An open path divides by the gaps so that the last item reaches the end: length 12 and 4
      // items give 0, 4, 8 and 12. A single item stays at 0, which also avoids dividing by zero.
      along = i * total / (*count - 1);
    }
    // A distance past the end by more than rounding stops the list, so the result may hold fewer
    // items than the count. Smaller overshoots are pulled back to the end on the next line.
    if (along > total + std::fmax(total, 1.0) * 1e-9) break;
    const ArrayPathSample sample = curve.evaluate(std::fmin(along, total));
    const double angle =
        options.alignToTangent ? std::atan2(sample.tangent.y, sample.tangent.x) : 0.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    Matrix3 m;
    m.m[0][0] = c;
    m.m[0][1] = -s;
    // The translation is what remains after turning the base point, so the base lands exactly on
    // the sample. With base (2, 0), a quarter turn and sample (5, 5), the translation is (5, 3)
    // and the base maps to (0 + 5, 2 + 3).
    m.m[0][2] = sample.point.x - base.x * c + base.y * s;
    m.m[1][0] = s;
    m.m[1][1] = c;
    m.m[1][2] = sample.point.y - base.x * s - base.y * c;
    // A NaN angle would spread through c and s into the translation, so testing these two entries
    // covers the rotation as well.
    if (!std::isfinite(m.m[0][2]) || !std::isfinite(m.m[1][2])) return std::nullopt;
    result.push_back(m);
  }
  return result;
}

// The centre of the union of the sources' boxes; empty when one has no valid box.
std::optional<Vec2> boundsCentre(GeometryStore& store, std::span<const std::uint64_t> ids) {
  Aabb2 box;
  for (const std::uint64_t id : ids) {
    const Aabb2 bounds = store.entityBounds(id);
    // One source without a valid box refuses the whole set rather than shifting the centre by
    // leaving it out.
    if (!bounds.isValid()) return std::nullopt;
    box.expand({bounds.minX, bounds.minY});
    box.expand({bounds.maxX, bounds.maxY});
  }
  const Vec2 centre{(box.minX + box.maxX) / 2.0, (box.minY + box.maxY) / 2.0};
  if (!isFinite(centre)) return std::nullopt;
  return centre;
}

}  // namespace

// The defaults place two items by count, unturned, with the base taken from the sources' bounds.
ArrayPathOptions::ArrayPathOptions()
    : itemCount(2),
      spacing(0.0),
      useSpacing(false),
      alignToTangent(false),
      basePoint(),
      hasBasePoint(false) {}

bool ArrayPathCurve::appendSegment(Vec2 start, Vec2 end, double bulge) {
  const double chord = distance(start, end);
  // A skipped segment counts as success so that the caller goes on with the next one. A chord that
  // is not finite is skipped in the same way.
  if (!std::isfinite(chord) || chord <= 1e-12) return true;
  ArrayPathSegment segment;
  segment.start = start;
  segment.end = end;
  // Nearly flat bulges are treated as straight, because the radius formula divides by the bulge.
  if (std::fabs(bulge) > 1e-12) {
    if (!(std::fabs(bulge) <= 1000000.0)) return false;
    const BulgeCircle circle = bulgeCircle(start, end, bulge);
    segment.isArc = true;
    segment.centre = circle.centre;
    segment.startAngle = circle.startAngle;
    segment.sweep = circle.sweep;
    // The radius follows from chord and bulge alone: a half circle with bulge 1 over a chord of 10
    // gives 2 * 10 / 4 = 5, and its length is pi * 5.
    segment.radius = (bulge * bulge + 1.0) * chord / (4.0 * std::fabs(bulge));
    segment.length = std::fabs(segment.sweep) * segment.radius;
  } else {
    segment.length = chord;
  }
  // Every stored segment has a positive, finite length, which evaluate relies on when it divides
  // by it.
  if (!std::isfinite(segment.length) || !(segment.length > 0.0)) return false;
  if (!std::isfinite(totalLength + segment.length)) return false;
  // All checks are done by now, so a refused segment leaves the curve as it was. The two lists
  // must grow together: evaluate uses an index found in cumulativeLengths to look up segments.
  totalLength += segment.length;
  segments.push_back(segment);
  cumulativeLengths.push_back(totalLength);
  return true;
}

ArrayPathSample ArrayPathCurve::evaluate(double along) const {
  if (segments.empty()) return {};
  const double s = std::clamp(along, 0.0, totalLength);
  // Finds the first segment that ends beyond s. With cumulative lengths 10 and 15, s = 10 picks
  // the second segment at t = 0, so an item on a corner takes the outgoing tangent. At s = 15
  // nothing is found and the last segment is used at t = 1.
  const auto found = std::upper_bound(cumulativeLengths.begin(), cumulativeLengths.end(), s);
  const std::size_t index = found == cumulativeLengths.end()
                                ? segments.size() - 1
                                : static_cast<std::size_t>(found - cumulativeLengths.begin());
  const ArrayPathSegment& segment = segments[index];
  const double startLength = index == 0 ? 0.0 : cumulativeLengths[index - 1];
  const double t = std::clamp((s - startLength) / segment.length, 0.0, 1.0);
  if (segment.isArc) {
    const double angle = segment.startAngle + segment.sweep * t;
    const double c = std::cos(angle);
    const double sn = std::sin(angle);
    const Vec2 point{segment.centre.x + segment.radius * c, segment.centre.y + segment.radius * sn};
    // The tangent is perpendicular to the radius and flips with the sign of the sweep, so it
    // points along the direction of travel on clockwise arcs too.
    return {point, segment.sweep >= 0.0 ? Vec2{-sn, c} : Vec2{sn, -c}};
  }
  const Vec2 d = segment.end - segment.start;
  return {segment.start + d * t, normalized(d)};
}

std::optional<ArrayPathCurve> buildArrayPathCurve(const Document& document, std::uint64_t id) {
  const GeometryStore& store = document.store;
  const std::uint8_t kind = store.entityKind(id);
  ArrayPathCurve curve;
  bool appended = true;
  if (kind == static_cast<std::uint8_t>(EntityKind::kLine)) {
    const std::optional<LineRecord> line = findSegmentLine(store, id);
    if (!line) return std::nullopt;
    appended = curve.appendSegment(line->a, line->b, 0.0);
  } else if (kind == static_cast<std::uint8_t>(EntityKind::kPolyline) ||
             kind == static_cast<std::uint8_t>(EntityKind::kCurve)) {
    const PathRecord* path = store.pathRecord(id);
    if (!path) return std::nullopt;
    curve.closed = path->closed != 0;
    const std::vector<PolylineVertex>& v = path->vertices;
    // Vertices are preferred because they carry bulges; stored points can only give straight
    // pieces.
    if (v.size() >= 2) {
      const std::size_t n = v.size();
      const std::size_t count = curve.closed ? n : n - 1;
      // Each bulge belongs to the segment that starts at its vertex, so an open path never uses
      // the last one. The loop stops at the first refused segment and the whole path is then
      // rejected.
      for (std::size_t i = 0; i < count && appended; ++i)
        appended = curve.appendSegment(v[i].point, v[(i + 1) % n].point, v[i].bulge);
    } else {
      const std::span<const Vec2> p = store.pathPoints(id);
      if (p.size() < 2) return std::nullopt;
      for (std::size_t i = 1; i < p.size() && appended; ++i)
        appended = curve.appendSegment(p[i - 1], p[i], 0.0);
      if (curve.closed && appended) appended = curve.appendSegment(p.back(), p.front(), 0.0);
    }
  } else {
    return std::nullopt;
  }
  if (!appended || curve.segments.empty() || !(curve.totalLength > 1e-12)) return std::nullopt;
  return curve;
}

std::optional<double> arrayPathFromEntity(const Document& document, std::uint64_t id) {
  const std::optional<ArrayPathCurve> curve = buildArrayPathCurve(document, id);
  if (!curve) return std::nullopt;
  return curve->totalLength;
}

std::optional<std::vector<Matrix3>> arrayPathBlockPlacements(const Document& document,
                                                             std::uint64_t pathId,
                                                             const ArrayPathOptions& options,
                                                             Vec2 basePoint) {
  const std::optional<ArrayPathCurve> curve = buildArrayPathCurve(document, pathId);
  if (!curve) return std::nullopt;
  // The base comes from the argument; the base point and its flag inside the options are not read
  // on this route.
  return placements(*curve, options, basePoint);
}

std::vector<std::uint64_t> arrayAlongPath(Document& document,
                                          std::span<const std::uint64_t> sourceIds,
                                          std::uint64_t pathId, const ArrayPathOptions& options) {
  GeometryStore& store = document.store;
  const std::optional<ArrayPathCurve> curve = buildArrayPathCurve(document, pathId);
  if (!curve || sourceIds.empty() || !store.containsEntity(pathId)) return {};
  const std::optional<int> count = itemCount(*curve, options);
  // Dividing the limit avoids a product that could overflow, and refuses before any placement is
  // built. With a limit of 50,000 and 7 items, up to 7,142 sources pass.
  if (!count || sourceIds.size() > kMaxArrayCopies / static_cast<std::uint64_t>(*count)) return {};
  for (const std::uint64_t id : sourceIds) {
    if (id == pathId || !isCopyableKind(store.entityKind(id))) return {};
  }
  const std::optional<Vec2> base = options.hasBasePoint ? std::optional<Vec2>(options.basePoint)
                                                        : boundsCentre(store, sourceIds);
  if (!base || !isFinite(*base)) return {};
  const std::optional<std::vector<Matrix3>> items = placements(*curve, options, *base);
  // Checked again with the real number of placements, which can be lower than the count. All
  // refusals up to here happen before a record is added.
  if (!items || items->empty() || sourceIds.size() > kMaxArrayCopies / items->size()) return {};
  NewRecords added(store);
  // Reserving for every copy first means that remembering an id cannot fail once its record is in
  // the store.
  added.reserve(items->size() * sourceIds.size());
  bool complete = true;
  added.addAll([&](NewRecords& records) {
    for (const Matrix3& item : *items) {
      for (const std::uint64_t id : sourceIds) {
        if (records.duplicate(id, item) == 0) {
          // A failed copy returns 0 without throwing, so addAll sees a normal return and erases
          // nothing; the flag carries the failure out to the cleanup below.
          complete = false;
          return;
        }
      }
    }
  });
  if (!complete) {
    added.eraseAdded();
    return {};
  }
  return added.ids();
}

}  // namespace kv
