// Array copies of reference placements and the conservative boxes that cull them.
#include "commands/selection/internal/reference_copies.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "commands/selection/drawing_content_box.h"
#include "commands/selection/hit_testing.h"
#include "document/document.h"
#include "xref/xref_registry.h"

namespace kv::selection_internal {
namespace {

// Relative room for rounding between a shifted copy box and the box under the copy transform.
constexpr double kCopySlack = 1e-9;

// An inclusive range of column numbers. They stay doubles until both ends are clamped, because an
// unclamped quotient may not fit an integer.
struct ColumnRange {
  double first = 0.0;
  double last = 0.0;

  // The negated comparison also treats NaN as empty. Setting last to -1 is enough to empty a
  // range, since first starts at 0 and is only ever raised.
  bool isEmpty() const { return !(first <= last); }
};

// Keeps the columns c for which c * step can lie in [low, high], one column wider on each side
// so that rounding never drops a copy.
void narrowColumns(ColumnRange& range, double step, double low, double high) {
  if (!(low <= high)) {
    range.last = -1.0;
    return;
  }
  // With no step along this axis every column sits at the same place, so either all remain or none
  // do, and the division below is avoided.
  if (step == 0.0) {
    if (!(low <= 0.0 && 0.0 <= high)) range.last = -1.0;
    return;
  }
  // With step 10, low 25 and high 47 the quotients 2.5 and 4.7 keep columns 1 to 6. A negative
  // step reverses their order, hence the swap.
  double from = low / step;
  double to = high / step;
  if (step < 0.0) std::swap(from, to);
  // Clamped while still doubles: spacings far below the query scale give huge quotients.
  range.first = std::max(range.first, std::floor(from) - 1.0);
  range.last = std::min(range.last, std::ceil(to) + 1.0);
}

// Sets the scale of the rounding slack, since rounding errors grow with the size of the
// coordinates.
double largestMagnitude(const Aabb2& box) {
  return std::max(
      {std::fabs(box.minX), std::fabs(box.minY), std::fabs(box.maxX), std::fabs(box.maxY)});
}

}  // namespace

AffineFunction2D placementCopyTransform(const XrefPlacement& placement, std::uint32_t row,
                                        std::uint32_t column) {
  AffineFunction2D copy = placement.transform;
  // The spacings are added to the finished translation, so the placement's own rotation and scale
  // do not affect them. A translation of 5 with a column spacing of 10 puts column 2 at 25.
  copy.tx += column * placement.columnSpacing.x + row * placement.rowSpacing.x;
  copy.ty += column * placement.columnSpacing.y + row * placement.rowSpacing.y;
  return copy;
}

void forEachPlacementCopy(const XrefPlacement& placement, const AffineFunction2D& outer,
                          const PlacementCopyVisitor& visit) {
  // A stored count of 0 still means one copy.
  const std::uint32_t rows = std::max<std::uint16_t>(placement.rowCount, 1);
  const std::uint32_t columns = std::max<std::uint16_t>(placement.columnCount, 1);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      // The copy's transform is applied first and outer second. A false from the visitor ends the
      // whole visit, not just the row.
      if (!visit(AffineFunction2D::compose(outer, placementCopyTransform(placement, r, c)))) return;
    }
  }
}

void forEachPlacementCopyMeeting(const XrefPlacement& placement, const AffineFunction2D& outer,
                                 const Aabb2& sourceBox, const Aabb2& query,
                                 const PlacementCopyVisitor& visit) {
  if (!sourceBox.isValid() || !query.isValid()) return;
  // This is the world box of copy (0, 0). Copies share one linear part, so every other copy's box
  // is this one shifted by whole steps.
  const Aabb2 base = transformBox(sourceBox, AffineFunction2D::compose(outer, placement.transform));
  if (!base.isValid()) return;
  const std::uint32_t rows = std::max<std::uint16_t>(placement.rowCount, 1);
  const std::uint32_t columns = std::max<std::uint16_t>(placement.columnCount, 1);
  // Only the linear part of outer applies, because a spacing is a difference between positions and
  // must not pick up the translation.
  const Vec2 columnStep = outer.applyLinear(placement.columnSpacing);
  const Vec2 rowStep = outer.applyLinear(placement.rowSpacing);
  // Bounds every coordinate the culling can meet, including the shift of the furthest copy, so the
  // slack covers rounding at the far end of a large array too.
  const double reach = std::max(largestMagnitude(base), largestMagnitude(query)) +
                       (std::fabs(columnStep.x) + std::fabs(columnStep.y)) * columns +
                       (std::fabs(rowStep.x) + std::fabs(rowStep.y)) * rows;
  const double slack = kCopySlack * (1.0 + reach);
  const Aabb2 grown{query.minX - slack, query.minY - slack, query.maxX + slack, query.maxY + slack};
  for (std::uint32_t r = 0; r < rows; ++r) {
    const double shiftX = r * rowStep.x;
    const double shiftY = r * rowStep.y;
    ColumnRange range{0.0, static_cast<double>(columns - 1)};
    // A copy meets the query when its shifted box overlaps it, which solved for the shift gives
    // this interval. A base from 0 to 4 and a query from 25 to 32 at step 10 give 21 to 32, hence
    // columns 1 to 5 after widening. Only column 3 really overlaps, so the visitor must still test
    // each copy.
    narrowColumns(range, columnStep.x, grown.minX - base.maxX - shiftX,
                  grown.maxX - base.minX - shiftX);
    // Narrows the same range again, leaving only columns that can overlap on both axes.
    narrowColumns(range, columnStep.y, grown.minY - base.maxY - shiftY,
                  grown.maxY - base.minY - shiftY);
    if (range.isEmpty()) continue;
    // A range that is not empty lies within 0 and columns - 1 and has whole ends, so the casts
    // neither overflow nor cut off a fraction.
    const auto first = static_cast<std::uint32_t>(range.first);
    const auto last = static_cast<std::uint32_t>(range.last);
    for (std::uint32_t c = first; c <= last; ++c) {
      if (!visit(AffineFunction2D::compose(outer, placementCopyTransform(placement, r, c)))) return;
    }
  }
}

// Recurses through placementCopyBox, which calls back here for each nested source. The shared memo
// ends cycles and spares a source placed several times from being measured again.
Aabb2 referenceSourceBox(const XrefRegistry& registry, Document& source, std::uint64_t sourceId,
                         ReferenceBoxMemo& memo) {
  if (const auto found = memo.find(sourceId); found != memo.end()) return found->second;
  // Held empty while its own placements are measured, so a cycle adds nothing.
  memo[sourceId] = Aabb2::empty();
  Aabb2 box = drawingContentBox(source);
  for (const XrefPlacement* placement : registry.placementsOf(sourceId)) {
    if (placement->enabled == 0 || placement->source == 0) continue;
    // Holding the pointer keeps the nested document alive while it is measured. It may be null,
    // and then only the placement's clip contributes.
    const std::shared_ptr<Document> nested = registry.sourceDocument(placement->source);
    box.include(placement->worldBounds(placementCopyBox(registry, *placement, nested.get(), memo)));
  }
  memo[sourceId] = box;
  return box;
}

Aabb2 placementCopyBox(const XrefRegistry& registry, const XrefPlacement& placement,
                       Document* source, ReferenceBoxMemo& memo) {
  Aabb2 box;
  // The clip vertices are added even when the source is loaded, because the outline may reach
  // beyond the content and can be hit itself.
  if (placement.clip.isActive()) {
    for (const Vec2& vertex : placement.clip.polygon)
      box.expand(vertex);
  }
  if (source) box.include(referenceSourceBox(registry, *source, placement.source, memo));
  return box;
}

}  // namespace kv::selection_internal
