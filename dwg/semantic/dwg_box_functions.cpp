// Boxes and point lists of staged DWG entities shared by the semantic store and its visits.
#include "dwg/semantic/dwg_box_functions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_set>

#include "core/cad_source/cad_entity_source.h"
#include "dwg/staging/dwg_staged_entity.h"
#include "dwg/staging/dwg_staged_records.h"
#include "dwg/staging_reader/dwg_attribute_transform.h"

namespace kv {
namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
// Up to this many turns apart the end angle is raised one turn at a time.
constexpr int kStepwiseTurns = 64;
// Tolerance of the arc sweep tests.
constexpr double kSweepEpsilon = 1e-12;
// Text widths are estimated at this fraction of the height per byte.
constexpr double kTextWidthPerByte = 0.72;
// Arcs of bulge polylines are flattened at this step, within a point count of 2 to 512.
constexpr double kFlattenStep = std::numbers::pi / 32.0;
constexpr double kMinFlattenPoints = 2.0;
constexpr double kMaxFlattenPoints = 512.0;

// The angle brought into [0, 2 pi).
double positiveTurnRemainder(double angle) {
  // std::fmod keeps the sign of its input, so negatives are lifted by a turn. A tiny negative such
  // as -1e-20 then rounds to exactly one turn, which the last line folds back to 0.
  double r = std::fmod(angle, kTurn);
  if (r < 0.0) r += kTurn;
  return r >= kTurn ? 0.0 : r;
}

// start is the angle of the segment's first point seen from the centre; a positive sweep runs
// counter-clockwise, a negative one clockwise.
struct BulgeArc {
  Vec2 centre;
  double radius = 0.0;
  double start = 0.0;
  double sweep = 0.0;
};

// The arc of the segment from a to b with the given bulge, or nothing for a straight segment.
std::optional<BulgeArc> bulgeArc(Vec2 a, Vec2 b, double bulge) {
  // The negated comparison makes a NaN bulge count as straight too; the chord and tangent tests
  // below work the same way.
  if (!(std::fabs(bulge) > 1e-12)) return std::nullopt;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double chord = std::sqrt(dx * dx + dy * dy);
  if (!(chord > 1e-12)) return std::nullopt;
  // A bulge is the tangent of a quarter of the sweep, so this is the tangent of half of it. From
  // (0,0) to (2,0) with bulge 0.4142 the sweep is a quarter turn, the tangent 1, the apothem 1,
  // the centre (1,1) and the radius 1.414.
  const double halfAngleTan = std::tan(2.0 * std::atan(bulge));
  if (!(std::fabs(halfAngleTan) > 1e-15)) return std::nullopt;
  const double apothem = chord / (2.0 * halfAngleTan);
  const Vec2 middle{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
  BulgeArc arc;
  // The apothem is signed: positive puts the centre left of the direction from a to b, negative
  // right of it. That covers clockwise arcs and those longer than half a turn without separate
  // cases.
  arc.centre = {middle.x + apothem * (-dy / chord), middle.y + apothem * (dx / chord)};
  arc.radius = length(a - arc.centre);
  arc.start = std::atan2(a.y - arc.centre.y, a.x - arc.centre.x);
  arc.sweep = 4.0 * std::atan(bulge);
  return arc;
}

double bulgeAt(const DwgStagedEntity& polyline, std::size_t i) {
  return i < polyline.bulges.size() ? polyline.bulges[i] : 0.0;
}

std::size_t segmentCount(const DwgStagedEntity& polyline) {
  const std::size_t n = polyline.vertices.size();
  // Keeps n - 1 from wrapping on an empty list. A closed polyline of one vertex reports one
  // segment, from the vertex to itself, which bulgeArc rejects for its zero chord.
  if (n < 2) return polyline.closed ? n : 0;
  return polyline.closed ? n : n - 1;
}

}  // namespace

bool isDwgLineworkType(std::uint8_t type) {
  return (type >= 1 && type <= 5) || type == 8 || type == 9 || type == 12;
}

// A multiline with two or more paths weighs as many leaves as it has paths; one with fewer still
// weighs 1, so the result is never 0.
std::uint64_t dwgLeafWeight(const DwgStagedEntity& entity) {
  if (entity.type == static_cast<std::uint8_t>(DwgStagedType::MLine) && entity.paths.size() >= 2)
    return entity.paths.size();
  return 1;
}

bool isDwgWipeoutEntity(const DwgStagedEntity& entity) {
  return entity.type == static_cast<std::uint8_t>(DwgStagedType::Wipeout) && entity.frameShown;
}

bool isDwgUnboundedEntity(const DwgStagedEntity& entity) {
  return entity.type != static_cast<std::uint8_t>(DwgStagedType::Insert) && entity.source &&
         entity.source->kind == CadSourceKind::kRay;
}

std::uint64_t saturatingLeafSum(std::uint64_t a, std::uint64_t b) {
  // Subtracting from the limit instead of adding first avoids overflow, and the two tests before
  // it keep the subtraction from wrapping.
  if (a < kDwgLeafCountLimit && b < kDwgLeafCountLimit && a <= kDwgLeafCountLimit - b) return a + b;
  return kDwgLeafCountLimit;
}

std::uint64_t saturatingLeafProduct(std::uint64_t factor, std::uint64_t count) {
  if (count == 0) return 0;
  if (factor == 0) return 0;
  // The division proves that the product fits before it is formed. Were the limit 100, a factor of
  // 7 and a count of 15 would fail it, as 100 / 7 is 14, and the limit would be returned.
  if (count <= kDwgLeafCountLimit / factor && factor * count <= kDwgLeafCountLimit - 1)
    return factor * count;
  return kDwgLeafCountLimit;
}

std::uint64_t insertArrayFactor(const DwgStagedEntity& insert) {
  const auto columns = static_cast<std::uint64_t>(std::max(insert.columns, 1));
  const auto rows = static_cast<std::uint64_t>(std::max(insert.rows, 1));
  return columns * rows;
}

double raiseAngleAbove(double start, double end) {
  if (!std::isfinite(start) || !std::isfinite(end) || end > start) return end;
  // Jumps over whole turns when the gap is large. For start 1000 and end 0, 159 turns give about
  // 999.03 and one loop step about 1005.31. The loop is bounded because at huge magnitudes adding
  // a turn may change nothing.
  if (start - end > kStepwiseTurns * kTurn) end += std::floor((start - end) / kTurn) * kTurn;
  for (int step = 0; end <= start && step <= kStepwiseTurns + 2; ++step)
    end += kTurn;
  // Far from zero a turn can be below the spacing of doubles; the next double above the start
  // is then the nearest end that lies above it.
  if (end <= start) end = std::nextafter(start, std::numeric_limits<double>::infinity());
  return end;
}

Aabb2 transformBounds(const Aabb2& box, const AffineFunction2D& map) {
  if (!box.isValid()) return Aabb2::empty();
  Aabb2 out;
  // All four corners are mapped, since under rotation or shear any of them can become an extreme.
  out.expand(map.apply({box.minX, box.minY}));
  out.expand(map.apply({box.maxX, box.minY}));
  out.expand(map.apply({box.minX, box.maxY}));
  out.expand(map.apply({box.maxX, box.maxY}));
  return out;
}

void includeArcBounds(Aabb2& box, Vec2 centre, double radius, double start, double sweep) {
  if (!(radius > 0.0) || !std::isfinite(radius) || !std::isfinite(start) || !std::isfinite(sweep))
    return;
  const double end = start + sweep;
  box.expand({centre.x + radius * std::cos(start), centre.y + radius * std::sin(start)});
  box.expand({centre.x + radius * std::cos(end), centre.y + radius * std::sin(end)});
  const bool full = std::fabs(sweep) >= kTurn - kSweepEpsilon;
  const std::array<std::pair<double, Vec2>, 4> extremes = {{
      {0.0, {centre.x + radius, centre.y}},
      {std::numbers::pi / 2.0, {centre.x, centre.y + radius}},
      {std::numbers::pi, {centre.x - radius, centre.y}},
      {3.0 * std::numbers::pi / 2.0, {centre.x, centre.y - radius}},
  }};
  for (const auto& [angle, point] : extremes) {
    // Compares the sweep with the angle travelled from the start to the extreme, measured in the
    // direction of the sweep. With start pi/4 and sweep pi/2, the top lies pi/4 away and is
    // included, while the right lies 7pi/4 away and is not.
    const bool passed = sweep >= 0.0
                            ? sweep + kSweepEpsilon >= positiveTurnRemainder(angle - start)
                            : kSweepEpsilon - sweep >= positiveTurnRemainder(start - angle);
    if (full || passed) box.expand(point);
  }
}

Aabb2 textRectangleBounds(Vec2 position, double height, double width, double rotation,
                          std::uint64_t byteLength) {
  const double h = height <= 1e-6 ? 1e-6 : height;
  double w = width;
  if (!(width > 1e-9)) {
    // Five bytes at height 2 give 7.2. One byte would give 1.44 and is raised to the height, 2.
    w = static_cast<double>(std::max<std::uint64_t>(byteLength, 1)) * h * kTextWidthPerByte;
    w = std::max(w, h);
  }
  const Vec2 along{w * std::cos(rotation), w * std::sin(rotation)};
  const Vec2 up{-h * std::sin(rotation), h * std::cos(rotation)};
  Aabb2 box;
  box.expand(position);
  box.expand(position + along);
  box.expand(position + up);
  box.expand(position + along + up);
  return box;
}

Aabb2 attributeTextBounds(const DwgStagedAttribute& attribute) {
  if (!attribute.hasPlacement || attribute.invisible || !(attribute.height > 0.0))
    return Aabb2::empty();
  // An ATTRIB carries no width of its own: it is always estimated.
  return textRectangleBounds(attribute.position, std::max(attribute.height, 1e-6), 0.0,
                             attribute.rotation, attribute.value.size());
}

Aabb2 placedInsertCellBounds(const DwgStagedEntity& insert, const Aabb2& definitionBox,
                             Vec2 definitionBase, const AffineFunction2D& parent,
                             std::int32_t column, std::int32_t row) {
  const AffineFunction2D first = insertPlacementTransform(insert, definitionBase, {0.0, 0.0});
  const AffineFunction2D cell =
      insertPlacementTransform(insert, definitionBase,
                               {static_cast<double>(column) * insert.columnSpacing,
                                static_cast<double>(row) * insert.rowSpacing});
  Aabb2 box = transformBounds(definitionBox, AffineFunction2D::compose(parent, cell));
  // Attribute text is placed by its own position, not by the definition's transform, so it is
  // moved only by the difference between this cell and the first one before the parent applies.
  const AffineFunction2D shift = AffineFunction2D::compose(
      parent, AffineFunction2D::translation({cell.tx - first.tx, cell.ty - first.ty}));
  for (const DwgStagedAttribute& attribute : insert.attributes) {
    const Aabb2 text = attributeTextBounds(attribute);
    if (text.isValid()) box.include(transformBounds(text, shift));
  }
  return box;
}

Aabb2 placedInsertCornerBounds(const DwgStagedEntity& insert, const Aabb2& definitionBox,
                               Vec2 definitionBase, const AffineFunction2D& parent) {
  const std::int32_t lastColumn = insert.columns >= 2 ? insert.columns - 1 : 0;
  const std::int32_t lastRow = insert.rows >= 2 ? insert.rows - 1 : 0;
  Aabb2 box;
  // With cells stepping evenly along columns and rows, the outermost four bound the rest; a 5 by 3
  // array needs columns 0 and 4 with rows 0 and 2.
  for (const std::int32_t column : {0, lastColumn}) {
    for (const std::int32_t row : {0, lastRow}) {
      box.include(
          placedInsertCellBounds(insert, definitionBox, definitionBase, parent, column, row));
    }
  }
  return box;
}

Aabb2 inflateBounds(const Aabb2& box, double factor) {
  if (!box.isValid()) return Aabb2::empty();
  // The margin is added on both sides, so factor 0.1 widens 10 to 12. The floor gives a flat box,
  // such as that of a horizontal line, some thickness.
  const double ex = std::max(box.maxX - box.minX, 1e-9) * factor;
  const double ey = std::max(box.maxY - box.minY, 1e-9) * factor;
  return {box.minX - ex, box.minY - ey, box.maxX + ex, box.maxY + ey};
}

void flattenBulgePolyline(const DwgStagedEntity& polyline, std::vector<Vec2>& out) {
  out.clear();
  const std::vector<Vec2>& vertices = polyline.vertices;
  if (vertices.size() < 2) return;
  out.push_back(vertices[0]);
  const std::size_t segments = segmentCount(polyline);
  for (std::size_t i = 0; i < segments; ++i) {
    const Vec2 a = vertices[i];
    const Vec2 b = vertices[(i + 1) % vertices.size()];
    const std::optional<BulgeArc> arc = bulgeArc(a, b, bulgeAt(polyline, i));
    if (!arc) {
      out.push_back(b);
      continue;
    }
    const double n = std::clamp(std::ceil(std::fabs(arc->sweep) / kFlattenStep), kMinFlattenPoints,
                                kMaxFlattenPoints);
    const auto count = static_cast<int>(n);
    // Starts at 1 because the point a is already in the list. Bulge 1 sweeps half a turn and gets
    // 32 points, the last one landing on b up to rounding.
    for (int k = 1; k <= count; ++k) {
      const double angle = arc->start + (static_cast<double>(k) / n) * arc->sweep;
      out.push_back({arc->centre.x + arc->radius * std::cos(angle),
                     arc->centre.y + arc->radius * std::sin(angle)});
    }
  }
  // The closing segment ends on the first point; dropping that repeat leaves a closed square with
  // 4 points, not 5.
  if (polyline.closed && out.size() >= 2 && lengthSquared(out.back() - out.front()) <= 1e-20)
    out.pop_back();
}

void includeBulgePolylineBounds(Aabb2& box, const DwgStagedEntity& polyline) {
  if (polyline.spline) {
    for (const Vec2& point : polyline.spline->controlPoints)
      box.expand(point);
  }
  for (const Vec2& vertex : polyline.vertices)
    box.expand(vertex);
  // Vertices alone miss the bow of an arc: bulge 1 from (0,0) to (2,0) reaches down to (1,-1).
  const std::size_t segments = segmentCount(polyline);
  for (std::size_t i = 0; i < segments; ++i) {
    const Vec2 a = polyline.vertices[i];
    const Vec2 b = polyline.vertices[(i + 1) % polyline.vertices.size()];
    if (const std::optional<BulgeArc> arc = bulgeArc(a, b, bulgeAt(polyline, i)))
      includeArcBounds(box, arc->centre, arc->radius, arc->start, arc->sweep);
  }
}

// Returns an inclusive index range that may hold cells missing the query, because only positions
// along the step are considered. An empty range is {0, -1}. With step (10,0), ten cells, the first
// spanning 0..4 on both axes, and a query of x 31..33, y 0..4, the result is {1, 5} around the hit
// at 3.
std::pair<std::int32_t, std::int32_t> arrayCellRange(const Aabb2& query, const Aabb2& firstCell,
                                                     Vec2 firstCellCentre, Vec2 step,
                                                     std::int64_t count) {
  constexpr std::pair<std::int32_t, std::int32_t> kNone{0, -1};
  if (count < 1) return kNone;
  const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(count - 1, INT32_MAX));
  if (count == 1) return {0, 0};
  const double stepSquared = lengthSquared(step);
  if (stepSquared <= 1e-18) return {0, last};
  // Growing the query by half a cell lets each cell be tested by its centre alone; the example's x
  // range becomes 29..35, or 2.7 to 3.3 steps.
  const double growX = std::max((firstCell.maxX - firstCell.minX) * 0.5, 0.0);
  const double growY = std::max((firstCell.maxY - firstCell.minY) * 0.5, 0.0);
  const Aabb2 grown{query.minX - growX, query.minY - growY, query.maxX + growX, query.maxY + growY};
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  for (const Vec2 corner : {Vec2{grown.minX, grown.minY}, Vec2{grown.maxX, grown.minY},
                            Vec2{grown.minX, grown.maxY}, Vec2{grown.maxX, grown.maxY}}) {
    const double u = dot(corner - firstCellCentre, step) / stepSquared;
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
  }
  // Covers the whole array instead of casting infinity or NaN to an integer, which is undefined.
  if (!std::isfinite(lowest) || !std::isfinite(highest)) return {0, last};
  const double first = std::max(std::floor(lowest) - 1.0, 0.0);
  const double end = std::min(std::ceil(highest) + 1.0, static_cast<double>(last));
  if (end < first) return kNone;
  return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(end)};
}

// Keeps the order of ids and appends new ones in the order they first appear: {4, 7} with {7, 9,
// 9} becomes {4, 7, 9}. added must not view ids itself, since push_back may move its storage.
void appendUniqueIds(std::vector<std::uint32_t>& ids, std::span<const std::uint32_t> added) {
  // Few new ids are cheaper to find by a scan than by building a set.
  constexpr std::size_t kSetThreshold = 32;
  if (added.size() < kSetThreshold) {
    for (const std::uint32_t id : added) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return;
  }
  std::unordered_set<std::uint32_t> seen(ids.begin(), ids.end());
  for (const std::uint32_t id : added) {
    if (seen.insert(id).second) ids.push_back(id);
  }
}

}  // namespace kv
