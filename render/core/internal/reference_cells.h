// One reference or legacy-link placement as the cell expansion sees it, and the range of cells
// along one step that can meet the view.
#pragma once

#include <cstdint>
#include <functional>

#include "core/clip/xclip_boundary.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {
struct LegacyLinkedProjection;
struct XrefPlacement;
}  // namespace kv

namespace kv::render {

struct ReferenceCells {
  // Maps the source into the owner; cells add column and row steps to its translation.
  AffineFunction2D transform;
  Vec2 columnStep;
  Vec2 rowStep;
  // At least 1.
  std::uint64_t columns = 1;
  std::uint64_t rows = 1;
  const XclipBoundary* clip = nullptr;
  std::uint64_t clipKey = 0;
  // Pushed on the nesting path while the source is drawn.
  std::uint64_t pathKey = 0;
  // The source's own placements are looked up under this owner.
  std::uint64_t sourceOwnerId = 0;
  bool overlay = false;
  // A legacy link rather than an external reference: counted apart.
  bool legacy = false;
};

// The cells of a reference placement: its clip, keyed by its id, and its source's own placements
// under the source id.
ReferenceCells xrefPlacementCells(const XrefPlacement& placement);

// The cells of a linked projection; clip is its polygon as a boundary, which must outlive the
// walk of the cells.
ReferenceCells linkedProjectionCells(const LegacyLinkedProjection& link, const XclipBoundary& clip);

// Cells first .. end - 1.
struct CellRange {
  std::uint64_t first = 0;
  std::uint64_t end = 0;

  std::uint64_t size() const { return end > first ? end - first : 0; }
};

// The cells k in [0, count) for which firstCell moved by k * step can meet the view; all of
// them when the boxes are not finite. Rounded outwards, so a cell touching the view is kept.
CellRange cellsMeetingView(const Aabb2& firstCell, Vec2 step, const Aabb2& view,
                           std::uint64_t count);

// How many cells one walk may still draw, and how many it had to leave out.
struct CellBudget {
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  std::uint64_t leftOut = 0;
};

// Visits, row by row, the cells of the placement whose copy of content (the source's box) can
// meet the view (the parent's coordinates), while the budget lasts; the cells that could meet it
// beyond the budget are counted as left out. False when the budget ran out.
bool forEachCellMeetingView(
    const ReferenceCells& cells, const Aabb2& content, const Aabb2& view, CellBudget& budget,
    const std::function<void(std::uint64_t row, std::uint64_t column)>& visit);

// The placement of cell (row, column): the transform's translation moved by the steps.
AffineFunction2D cellPlacement(const ReferenceCells& cells, std::uint64_t row,
                               std::uint64_t column);

// Both bounds finite: culling by it is meaningful.
bool isBoundedBox(const Aabb2& box);

// The box every bounded content box lies in, for content that cannot be measured.
Aabb2 unboundedBox();

}  // namespace kv::render
