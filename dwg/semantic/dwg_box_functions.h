// Boxes and point lists of staged DWG entities shared by the semantic store and its visits:
// lanes, saturating leaf counts, arc and text boxes, INSERT cell boxes and array ranges.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

struct DwgStagedAttribute;
struct DwgStagedEntity;

// Leaf counts and estimates never exceed this.
inline constexpr std::uint64_t kDwgLeafCountLimit = (1ull << 62) - 1;

// True for the linework lane: LINE, POINT, CIRCLE, ARC, polyline, INSERT, multi-path and
// DIMENSION.
bool isDwgLineworkType(std::uint8_t type);

// The leaves of one non-INSERT entity: a multi-path of two or more paths counts each path.
std::uint64_t dwgLeafWeight(const DwgStagedEntity& entity);

// A WIPEOUT whose frame is shown; no other entity counts as a wipeout.
bool isDwgWipeoutEntity(const DwgStagedEntity& entity);

// A non-INSERT entity whose CAD source is a ray.
bool isDwgUnboundedEntity(const DwgStagedEntity& entity);

std::uint64_t saturatingLeafSum(std::uint64_t a, std::uint64_t b);
// The count of `count` leaves repeated over an array factor.
std::uint64_t saturatingLeafProduct(std::uint64_t factor, std::uint64_t count);

// max(columns, 1) * max(rows, 1) of an INSERT.
std::uint64_t insertArrayFactor(const DwgStagedEntity& insert);

// The end angle raised by whole turns until it lies above the start, in bounded time even for
// angles 1e15 apart; for angles a few turns apart the same as adding 2 pi step by step.
double raiseAngleAbove(double start, double end);

// The box of the four transformed corners; the empty box stays empty.
Aabb2 transformBounds(const Aabb2& box, const AffineFunction2D& map);

// Grows box by the circular arc from start over the signed sweep: its end points and every
// axis extreme it passes. Nothing happens for a radius that is not positive or any
// non-finite value.
void includeArcBounds(Aabb2& box, Vec2 centre, double radius, double start, double sweep);

// The text rectangle of an ATTRIB with its own placement and a positive height, else empty.
Aabb2 attributeTextBounds(const DwgStagedAttribute& attribute);

// The rectangle of a text of the given byte length at p: a width of 0 or less is estimated
// from the length and the height.
Aabb2 textRectangleBounds(Vec2 position, double height, double width, double rotation,
                          std::uint64_t byteLength);

// The world box of one array cell of an INSERT whose definition has the given box and base
// point, the INSERT's ATTRIBs included, placed by parent.
Aabb2 placedInsertCellBounds(const DwgStagedEntity& insert, const Aabb2& definitionBox,
                             Vec2 definitionBase, const AffineFunction2D& parent,
                             std::int32_t column, std::int32_t row);

// Union of the four corner cells of an INSERT's array.
Aabb2 placedInsertCornerBounds(const DwgStagedEntity& insert, const Aabb2& definitionBox,
                               Vec2 definitionBase, const AffineFunction2D& parent);

// The box grown on each side by factor times its extent (at least 1e-9) per axis.
Aabb2 inflateBounds(const Aabb2& box, double factor);

// The points of a staged polyline with its bulge arcs flattened.
void flattenBulgePolyline(const DwgStagedEntity& polyline, std::vector<Vec2>& out);

// Grows box by a polyline's spline control points, vertices and bulge arcs.
void includeBulgePolylineBounds(Aabb2& box, const DwgStagedEntity& polyline);

// First and last index along one array axis whose cell copies can touch the query box;
// (0, -1) when none can.
std::pair<std::int32_t, std::int32_t> arrayCellRange(const Aabb2& query, const Aabb2& firstCell,
                                                     Vec2 firstCellCentre, Vec2 step,
                                                     std::int64_t count);

// Appends the ids of added not yet in ids, in the order of added.
void appendUniqueIds(std::vector<std::uint32_t>& ids, std::span<const std::uint32_t> added);

}  // namespace kv
