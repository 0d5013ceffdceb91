// The array cells of a placement that can meet the view, found along each step instead of
// testing each of up to 65,535 by 65,535 cells, and visited within a per-walk budget.
#include "render/core/internal/reference_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/document_settings.h"
#include "render/core/scene_boxes.h"
#include "xref/xref_registry.h"

namespace kv::render {
namespace {

// Cells within this relative distance of the view's edge are kept.
constexpr double kRangeSlack = 1e-9;

// Relative for values above 1 in size and absolute below, so a bound of 1000 is widened by 1e-6
// and a bound near 0 by 1e-9.
double slack(double value) {
  return kRangeSlack * std::max(1.0, std::fabs(value));
}

Aabb2 movedBox(const Aabb2& box, Vec2 by) {
  return {box.minX + by.x, box.minY + by.y, box.maxX + by.x, box.maxY + by.y};
}

}  // namespace

bool isBoundedBox(const Aabb2& box) {
  return box.isValid() && std::isfinite(box.minX) && std::isfinite(box.minY) &&
         std::isfinite(box.maxX) && std::isfinite(box.maxY);
}

// Fails isBoundedBox because of its infinite sides, which makes cellsMeetingView keep every cell
// instead of culling.
Aabb2 unboundedBox() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return {-inf, -inf, inf, inf};
}

// Each axis narrows the real interval [low, high] of cell indices, and the whole numbers left in
// it are the answer. On an axis with the cell at 0..10, step 20, view 45..95 and 10 cells, the
// bounds are 35 / 20 = 1.75 and 95 / 20 = 4.75, which gives cells 2 to 4, returned as {2, 5}.
CellRange cellsMeetingView(const Aabb2& firstCell, Vec2 step, const Aabb2& view,
                           std::uint64_t count) {
  if (count == 0) return {};
  if (!firstCell.isValid() || !view.isValid()) return {};
  const CellRange all{0, count};
  if (!isBoundedBox(firstCell) || !isBoundedBox(view)) return all;
  double low = 0.0;
  double high = static_cast<double>(count - 1);
  // Cell k meets the view on one axis when view.min - cell.max <= k * s <= view.max - cell.min.
  const auto constrain = [&](double s, double cellMin, double cellMax, double viewMin,
                             double viewMax) {
    const double below = viewMin - cellMax;
    const double above = viewMax - cellMin;
    if (s == 0.0) {
      // Without a step on this axis all cells share one position: either the axis sets no limit,
      // or no cell can meet the view and high = -1 empties the range.
      if (below > 0.0 || above < 0.0) high = -1.0;
      return;
    }
    double a = below / s;
    double b = above / s;
    // Dividing by a negative step turns the inequalities round, so the lower and upper bounds
    // change places.
    if (s < 0.0) std::swap(a, b);
    low = std::max(low, a - slack(a));
    high = std::min(high, b + slack(b));
  };
  constrain(step.x, firstCell.minX, firstCell.maxX, view.minX, view.maxX);
  constrain(step.y, firstCell.minY, firstCell.maxY, view.minY, view.maxY);
  if (std::isnan(low) || std::isnan(high)) return all;
  if (high < low || high < 0.0 || low > static_cast<double>(count - 1)) return {};
  // Clamped before the conversion below, because casting a negative double to an unsigned integer
  // is undefined.
  const double first = std::ceil(std::max(low, 0.0));
  const double last = std::floor(std::min(high, static_cast<double>(count - 1)));
  // No whole index may lie between the bounds: 1.2 to 1.8 rounds to first 2 and last 1.
  if (last < first) return {};
  return {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last) + 1};
}

// The clip is held by pointer into the placement, so the placement must outlive the returned
// cells. Counts of 0 become 1, which also keeps columns - 1 from wrapping in
// forEachCellMeetingView.
ReferenceCells xrefPlacementCells(const XrefPlacement& placement) {
  ReferenceCells cells;
  cells.transform = placement.transform;
  cells.columnStep = placement.columnSpacing;
  cells.rowStep = placement.rowSpacing;
  cells.columns = std::max<std::uint64_t>(1, placement.columnCount);
  cells.rows = std::max<std::uint64_t>(1, placement.rowCount);
  cells.clip = &placement.clip;
  cells.clipKey = placement.id;
  cells.pathKey = placement.source;
  cells.sourceOwnerId = placement.source;
  cells.overlay = placement.overlay != 0;
  return cells;
}

// The path key is the source's id and the clip key the link's own, so two links to one source
// share the former but not the latter.
ReferenceCells linkedProjectionCells(const LegacyLinkedProjection& link,
                                     const XclipBoundary& clip) {
  ReferenceCells cells;
  cells.transform = link.placement;
  cells.columnStep = link.columnStep;
  cells.rowStep = link.rowStep;
  cells.columns = std::max<std::uint64_t>(1, link.columnCount);
  cells.rows = std::max<std::uint64_t>(1, link.rowCount);
  cells.clip = &clip;
  cells.clipKey = link.id;
  cells.pathKey = link.sourceId;
  cells.sourceOwnerId = 0;
  cells.overlay = link.overlay;
  cells.legacy = true;
  return cells;
}

// Computed from the indices rather than by adding steps up, so rounding does not build up along a
// long array.
AffineFunction2D cellPlacement(const ReferenceCells& cells, std::uint64_t row,
                               std::uint64_t column) {
  AffineFunction2D cell = cells.transform;
  const double c = static_cast<double>(column);
  const double r = static_cast<double>(row);
  cell.tx = cells.transform.tx + c * cells.columnStep.x + r * cells.rowStep.x;
  cell.ty = cells.transform.ty + c * cells.columnStep.y + r * cells.rowStep.y;
  return cell;
}

// Narrows the rows first, then the columns of each remaining row, so the work follows the cells
// near the view and not the size of the array. Invalid content visits nothing and leaves the
// budget untouched.
bool forEachCellMeetingView(
    const ReferenceCells& cells, const Aabb2& content, const Aabb2& view, CellBudget& budget,
    const std::function<void(std::uint64_t row, std::uint64_t column)>& visit) {
  if (!content.isValid()) return true;
  const Aabb2 firstCell =
      isBoundedBox(content) ? forwardBox(content, cells.transform) : unboundedBox();
  // The rows are found from the box that sweeps the first cell along a whole row.
  Aabb2 rowSweep = firstCell;
  if (isBoundedBox(firstCell)) {
    const double last = static_cast<double>(cells.columns - 1);
    // Both ends of the row are enough, since the cells between them lie inside the joint box: with
    // 5 columns, step 20 and a first cell at 0..10, the sweep is 0..90. With slanted steps it also
    // covers empty space, so a row kept here can still have no column in view.
    rowSweep.include(movedBox(firstCell, {cells.columnStep.x * last, cells.columnStep.y * last}));
  }
  const CellRange rows = cellsMeetingView(rowSweep, cells.rowStep, view, cells.rows);
  const auto rowCell = [&](std::uint64_t row) {
    const double r = static_cast<double>(row);
    return isBoundedBox(firstCell) ? movedBox(firstCell, {cells.rowStep.x * r, cells.rowStep.y * r})
                                   : firstCell;
  };
  for (std::uint64_t row = rows.first; row < rows.end; ++row) {
    const CellRange columns = cellsMeetingView(rowCell(row), cells.columnStep, view, cells.columns);
    for (std::uint64_t column = columns.first; column < columns.end; ++column) {
      // Tested only when another cell is due, so a walk that uses up the limit exactly still
      // returns true. The count carries over to later calls with the same budget.
      if (budget.used >= budget.limit) {
        // Counts this cell and the rest of its row, then the later rows by range size alone:
        // stopping at column 4 of a range ending at 7 leaves out 3.
        budget.leftOut += columns.end - column;
        for (std::uint64_t rest = row + 1; rest < rows.end; ++rest)
          budget.leftOut +=
              cellsMeetingView(rowCell(rest), cells.columnStep, view, cells.columns).size();
        return false;
      }
      ++budget.used;
      visit(row, column);
    }
  }
  return true;
}

}  // namespace kv::render
