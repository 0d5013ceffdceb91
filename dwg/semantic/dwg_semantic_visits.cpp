// Visits of the visible leaves of a DWG semantic store: candidate roots by box, INSERTs
// expanded through nested, arrayed and clipped definitions with attribute values, lanes, the
// WIPEOUT-only mode and sub-pixel culling.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/semantic/dwg_box_functions.h"
#include "dwg/staging_reader/dwg_attribute_transform.h"

namespace kv {
namespace {

// The mode is a set of bits, except that kModeWipeoutsOnly stands alone and is compared as a whole
// value; joined with another bit it would no longer be recognised.
constexpr std::uint8_t kModeGeneral = 1;
constexpr std::uint8_t kModeLinework = 2;
constexpr std::uint8_t kModeWipeoutsOnly = 4;
constexpr std::uint8_t kModeDrawOrder = 8;
constexpr std::uint8_t kModeKeepSubPixelInstances = 16;
// Levels of INSERT expanded below model space: depths 0 to 63.
constexpr std::uint32_t kMaxInsertDepth = 64;
// Arrays up to this many cells test every cell; larger ones only the cells near the box.
constexpr std::uint64_t kFullArrayWalkCells = 4096;

// Tests the lane of the entity's type against the mode: with general and draw order (1 + 8 = 9) a
// linework type gives 9 & 2 = 0 and is refused.
bool laneAdmitted(std::uint8_t mode, const DwgStagedEntity& entity) {
  if (mode == kModeWipeoutsOnly) return isDwgWipeoutEntity(entity);
  return (mode & (isDwgLineworkType(entity.type) ? kModeLinework : kModeGeneral)) != 0;
}

double largerSide(const Aabb2& box) {
  return std::max(box.maxX - box.minX, box.maxY - box.minY);
}

// A pixel size of zero turns the test off. Points are exempt because they have no extent and would
// always be dropped. A side equal to the pixel size counts as too small: at 0.5 a box of 0.5 by
// 0.2 goes.
bool tooSmall(double pixelSize, const DwgStagedEntity& entity, const Aabb2& bounds) {
  return pixelSize > 0.0 && !isType(entity, DwgStagedType::Point) && bounds.isValid() &&
         pixelSize >= largerSide(bounds);
}

Vec2 centre(const Aabb2& box) {
  return {(box.minX + box.maxX) * 0.5, (box.minY + box.maxY) * 0.5};
}

// Both ends are included, and the default of 0 to -1 is empty, so a loop from first to last runs
// no times.
struct IndexRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
};

// Turns fractional cell positions into whole indices with one spare cell at each end against
// rounding, then clamps them to the array. For 2.3 to 4.6 of 10 cells it gives 1 to 6. Limits that
// are not finite give the whole array, so no cell is lost.
IndexRange rangeOf(double lowest, double highest, std::int64_t count) {
  if (!std::isfinite(lowest) || !std::isfinite(highest)) return {0, count - 1};
  const double first = std::max(std::floor(lowest) - 1.0, 0.0);
  const double last = std::min(std::ceil(highest) + 1.0, static_cast<double>(count - 1));
  // Reached when the box lies beyond the array: 20 to 22 of 10 cells gives first 19 and last 9,
  // which is empty.
  if (last < first) return {0, -1};
  return {static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

}  // namespace

// Mixes the INSERT, column and row one after another into the parent's key, so the same nested
// INSERT gets another key under each placed parent cell. The result depends on these inputs alone
// and is thus the same on every visit.
std::uint64_t dwgInstanceKey(std::uint64_t parentKey, std::uint64_t insertIndex,
                             std::uint64_t column, std::uint64_t row) {
  const std::uint64_t a =
      parentKey ^ (insertIndex + 0x9E3779B97F4A7C15ull + (parentKey << 6) + (parentKey >> 2));
  const std::uint64_t b = a ^ (column + 0xBF58476D1CE4E5B9ull + (a << 7) + (a >> 3));
  const std::uint64_t k = b ^ (row + 0x94D049BB133111EBull + (b << 5) + (b >> 2));
  // Zero is kept free because visitInsert reads a root key of 0 as no root yet.
  return k == 0 ? 1 : k;
}

// What stays the same through one visit. The pointers are borrowed from the frame of
// visitVisiblePartitionedImpl, and clips is one stack that the whole recursion pushes to and pops
// from.
struct DwgSemanticStore::VisitContext {
  Aabb2 box;
  const DwgVisibleLaneVisitors* lanes = nullptr;
  std::uint8_t mode = 0;
  double pixelSize = 0.0;
  std::vector<ClipStackEntry>* clips = nullptr;

  // Lane 0 goes to the general visitor and any other lane to linework. An empty visitor drops the
  // leaf.
  void dispatch(const DwgSemanticLeafView& view) const {
    const DwgLeafVisitor& visitor = view.lane == 0 ? lanes->general : lanes->linework;
    if (visitor) visitor(view);
  }
};

// Returns positions in roots_ that may touch the box. The list can hold roots outside it, because
// the cached query uses a larger box, so the caller must test each root again.
std::vector<std::uint32_t> DwgSemanticStore::queryCandidates(const Aabb2& box,
                                                             const DwgSpatialQueryHint* hint,
                                                             bool linearScan) const {
  std::vector<std::uint32_t> candidates;
  if (linearScan) {
    for (std::size_t i = 0; i < roots_.size(); ++i) {
      if (roots_[i].unbounded || roots_[i].bounds.intersects(box))
        candidates.push_back(static_cast<std::uint32_t>(i));
    }
  } else {
    // Guards the cached box, its roots and the counters, which change even though the method is
    // const. The lock is held through the index query, so concurrent visits take turns here.
    std::lock_guard lock(queryBoxMutex_);
    // A hinted query goes to the index with the exact box and neither reads nor replaces the
    // cached result.
    if (hint) {
      DwgSpatialIndex::query(spatialIndex_, box, candidates, *hint);
      ++spatialQueryCount_;
    } else if (box.liesWithin(lastQueryBox_)) {
      ++queryBoxHits_;
      candidates = lastQueryRoots_;
    } else {
      // The box grows by a fifth of its size on each side, so small pans are answered from the
      // cache: a box from 0 to 100 is queried as -20 to 120. The minimum of 1e-9 gives a box
      // without width or height some margin too.
      const double growX = std::max(0.2 * (box.maxX - box.minX), 1e-9);
      const double growY = std::max(0.2 * (box.maxY - box.minY), 1e-9);
      lastQueryBox_ = {box.minX - growX, box.minY - growY, box.maxX + growX, box.maxY + growY};
      lastQueryRoots_.clear();
      DwgSpatialIndex::query(spatialIndex_, lastQueryBox_, lastQueryRoots_, DwgSpatialQueryHint{});
      ++spatialQueryCount_;
      candidates = lastQueryRoots_;
    }
  }
  // Unbounded roots belong to every view, whatever the index returned. The linear scan has already
  // added them, hence the append that skips ids present.
  std::vector<std::uint32_t> unbounded(unboundedRoots_.begin(), unboundedRoots_.end());
  appendUniqueIds(candidates, unbounded);
  return candidates;
}

// The common path of all public visits: collect candidate roots, order them if asked, set the mode
// bits, then send INSERTs to visitInsert and other roots to emitLeaf.
void DwgSemanticStore::visitVisiblePartitionedImpl(const Aabb2& box,
                                                   const DwgVisibleLaneVisitors& lanes,
                                                   const DwgSpatialQueryHint* hint,
                                                   double pixelSize, bool drawOrder,
                                                   bool wipeoutsOnly, bool keepSubPixelInstances,
                                                   bool linearScan) const {
  // Written as a negation so that NaN, like a negative size, also becomes 0, which means no
  // culling.
  if (!(pixelSize > 0.0)) pixelSize = 0.0;
  if (!box.isValid() || (!lanes.general && !lanes.linework)) return;
  std::vector<std::uint32_t> candidates = queryCandidates(box, hint, linearScan);
  const auto handleOf = [this](std::uint32_t root) {
    return staging_.entities[roots_[root].entityIndex].numericHandle;
  };
  // The sort is skipped when the handles already ascend. It is stable, so roots with equal handles
  // keep their candidate order.
  if (drawOrder &&
      !std::is_sorted(candidates.begin(), candidates.end(), [&](std::uint32_t a, std::uint32_t b) {
        return handleOf(a) < handleOf(b);
      })) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return handleOf(a) < handleOf(b); });
  }
  // In the WIPEOUT-only mode the other bits are left out, so draw order still sorts the roots but
  // not the members inside definitions.
  std::uint8_t mode = kModeWipeoutsOnly;
  if (!wipeoutsOnly) {
    mode = static_cast<std::uint8_t>((lanes.general ? kModeGeneral : 0) |
                                     (lanes.linework ? kModeLinework : 0) |
                                     (drawOrder ? kModeDrawOrder : 0) |
                                     (keepSubPixelInstances ? kModeKeepSubPixelInstances : 0));
  }
  std::vector<ClipStackEntry> clips;
  clips.reserve(8);
  const VisitContext context{box, &lanes, mode, pixelSize, &clips};
  for (const std::uint32_t position : candidates) {
    if (position >= roots_.size()) continue;
    const DwgSemanticRoot& root = roots_[position];
    // Drops the roots that only the grown query box brought in.
    if (!root.unbounded && !root.bounds.intersects(box)) continue;
    const DwgStagedEntity& entity = staging_.entities[root.entityIndex];
    if (isType(entity, DwgStagedType::Insert)) {
      // A root INSERT starts with the identity placement, depth 0 and both keys 0; the first cell
      // below it then supplies the root key.
      visitInsert(entity, root.entityIndex, AffineFunction2D{}, 0, 0, 0, context);
    } else {
      emitLeaf(root, context);
    }
  }
}

// The cheap tests come first, so cachedEntity is asked only for leaves that will be shown.
void DwgSemanticStore::emitLeaf(const DwgSemanticRoot& root, const VisitContext& context) const {
  const DwgStagedEntity& entity = staging_.entities[root.entityIndex];
  if (context.mode == kModeWipeoutsOnly && !isDwgWipeoutEntity(entity)) return;
  if (!root.unbounded && tooSmall(context.pixelSize, entity, root.bounds)) return;
  if (!laneAdmitted(context.mode, entity)) return;
  const std::shared_ptr<const CachedEntity> decoded = cachedEntity(root.entityIndex);
  if (!decoded) return;
  DwgSemanticLeafView view;
  // An unbounded root has no useful box of its own, so the view reports the query box.
  view.bounds = root.unbounded ? context.box : root.bounds;
  view.reference = dwgSourceId(root.entityIndex);
  view.entityIndex = root.entityIndex;
  // The same view is refilled for each primitive and points into the decoded entity, which decoded
  // keeps alive for this loop. A visitor must copy what it wants to keep.
  for (std::size_t i = 0; i < decoded->primitives.size(); ++i) {
    view.primitive = &decoded->primitives[i];
    view.lane = view.primitive->lane;
    view.primitiveIndex = i;
    context.dispatch(view);
  }
}

// Works in turn with visitDefinition: this method places each array cell and tests it, and
// visitDefinition walks the members and comes back here for nested INSERTs one level deeper.
void DwgSemanticStore::visitInsert(const DwgStagedEntity& insert, std::uint64_t insertIndex,
                                   const AffineFunction2D& parent, std::uint32_t depth,
                                   std::uint64_t parentKey, std::uint64_t rootKey,
                                   const VisitContext& context) const {
  if (insert.definitionIndex < 0 ||
      static_cast<std::size_t>(insert.definitionIndex) >= staging_.blocks.size() ||
      depth >= kMaxInsertDepth)
    return;
  const auto d = static_cast<std::size_t>(insert.definitionIndex);
  // Skips the whole subtree when the definition's sums show nothing for the wanted lanes. The sums
  // include nested definitions, so no deeper leaf is missed.
  if (context.mode == kModeWipeoutsOnly) {
    if (definitionWipeouts_[d] == 0) return;
  } else if (!((context.mode & kModeGeneral) && definitionGeneralLeaves_[d] != 0) &&
             !((context.mode & kModeLinework) && definitionLineworkLeaves_[d] != 0)) {
    return;
  }
  const Aabb2& definitionBox = definitionBounds_[d];
  if (!definitionBox.isValid()) return;
  const Vec2 base = staging_.blocks[d].basePoint;
  const bool unbounded = definitionUnbounded_[d] != 0;
  // A count of zero or less is taken as 1, so 0 columns and 5 rows still give 5 cells.
  const std::int64_t columns = std::max(insert.columns, 1);
  const std::int64_t rows = std::max(insert.rows, 1);

  // The cell offset goes into the INSERT's own placement and the parent is composed outside it, so
  // the spacing follows the rotation and scale of the parents.
  const auto cellPlacement = [&](std::int64_t c, std::int64_t r) {
    return AffineFunction2D::compose(
        parent, insertPlacementTransform(insert, base,
                                         {static_cast<double>(c) * insert.columnSpacing,
                                          static_cast<double>(r) * insert.rowSpacing}));
  };
  const auto visitCell = [&](std::int64_t c, std::int64_t r) {
    const AffineFunction2D placement = cellPlacement(c, r);
    const Aabb2 cellBox =
        placedInsertCellBounds(insert, definitionBox, base, parent, static_cast<std::int32_t>(c),
                               static_cast<std::int32_t>(r));
    const double extent = cellBox.isValid() ? largerSide(cellBox) : 0.0;
    const std::uint64_t key = dwgInstanceKey(parentKey, insertIndex, static_cast<std::uint64_t>(c),
                                             static_cast<std::uint64_t>(r));
    // The depth is remembered so that the resize at the end removes this cell's clip; otherwise
    // the next cell or a sibling INSERT would be clipped by it too.
    const std::size_t clipDepth = context.clips->size();
    // Pushed before the visibility test, so that the INSERT's own clip can already rule the cell
    // out, along with those of its parents.
    if (insert.clip.isActive()) context.clips->push_back({&insert.clip, placement, key});
    const ClipStack prepared = buildClipStack(*context.clips);
    Aabb2 testBox = context.box;
    bool visible = true;
    // The box of an unbounded definition doesn't cover all it draws, so the cell is not tested
    // against the view, and the clips are asked about the query box instead.
    if (!unbounded) {
      visible = cellBox.intersects(context.box);
      testBox = cellBox;
    }
    visible = visible && prepared.boxMayBeVisible(testBox);
    // Drops a whole cell no larger than a pixel before its members are walked. The keep bit turns
    // off this test only; the leaves are still measured one by one.
    if (visible && context.pixelSize > 0.0 && !(context.mode & kModeKeepSubPixelInstances) &&
        !unbounded && context.pixelSize >= extent)
      visible = false;
    // The first cell below model space passes its own key on as the root key, and all deeper
    // levels hand it down unchanged.
    if (visible)
      visitDefinition(d, insert, placement, depth, key, rootKey == 0 ? key : rootKey, context);
    context.clips->resize(clipDepth);
  };

  IndexRange columnRange{0, columns - 1};
  IndexRange rowRange{0, rows - 1};
  // An array of 64 by 64 is 4096 cells and is still walked in full; 65 by 64 takes the shorter
  // way, which works out the ranges near the box.
  if (static_cast<std::uint64_t>(columns * rows) > kFullArrayWalkCells && !unbounded) {
    const Aabb2 firstCell = placedInsertCellBounds(insert, definitionBox, base, parent, 0, 0);
    const Vec2 origin = centre(firstCell);
    // The query box is widened by half a cell box on each side, so that a cell touches the view
    // when its centre lies in the widened box. Cells can then be handled as points on a grid.
    const double hx = std::max((firstCell.maxX - firstCell.minX) * 0.5, 0.0);
    const double hy = std::max((firstCell.maxY - firstCell.minY) * 0.5, 0.0);
    const Aabb2& q = context.box;
    const Vec2 corners[4] = {{q.minX - hx, q.minY - hy},
                             {q.maxX + hx, q.minY - hy},
                             {q.minX - hx, q.maxY + hy},
                             {q.maxX + hx, q.maxY + hy}};
    // The steps are measured as differences between placed cells, so they already include the
    // rotation and scale of the INSERT and its parents.
    const Vec2 zero = cellPlacement(0, 0).apply({0.0, 0.0});
    const Vec2 columnStep = cellPlacement(1, 0).apply({0.0, 0.0}) - zero;
    const Vec2 rowStep = cellPlacement(0, 1).apply({0.0, 0.0}) - zero;
    // Projects the corners on the step and divides by its squared length, which gives positions in
    // cells. With a step of (10, 0) a corner 30 to the right of the origin gives 300 / 100 = 3. A
    // step near zero puts all cells in one place, so the full range is kept.
    const auto project = [&](Vec2 step, std::int64_t count) {
      const double squared = dot(step, step);
      if (squared <= 1e-18) return IndexRange{0, count - 1};
      double lowest = INFINITY;
      double highest = -INFINITY;
      for (const Vec2 corner : corners) {
        const double u = dot(corner - origin, step) / squared;
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
      }
      return rangeOf(lowest, highest, count);
    };
    if (rows == 1) {
      columnRange = project(columnStep, columns);
    } else if (columns == 1) {
      rowRange = project(rowStep, rows);
    } else {
      // Solves corner - origin = u * columnStep + w * rowStep by Cramer's rule. With steps (10, 0)
      // and (0, 5) and an offset of (30, 20), det is 50, u is 150 / 50 = 3 and w is 200 / 50 = 4.
      // Steps that are nearly parallel have no such solution, and the full ranges stay.
      const double det = columnStep.x * rowStep.y - columnStep.y * rowStep.x;
      if (std::abs(det) > 1e-18) {
        double cLow = INFINITY, cHigh = -INFINITY, rLow = INFINITY, rHigh = -INFINITY;
        for (const Vec2 corner : corners) {
          const Vec2 v = corner - origin;
          const double u = (v.x * rowStep.y - v.y * rowStep.x) / det;
          const double w = (columnStep.x * v.y - columnStep.y * v.x) / det;
          cLow = std::min(cLow, u);
          cHigh = std::max(cHigh, u);
          rLow = std::min(rLow, w);
          rHigh = std::max(rHigh, w);
        }
        columnRange = rangeOf(cLow, cHigh, columns);
        rowRange = rangeOf(rLow, rHigh, rows);
      }
    }
  }
  // The ranges may hold cells outside the view, for instance with a skewed grid, so visitCell
  // still tests each one.
  for (std::int64_t r = rowRange.first; r <= rowRange.last; ++r) {
    for (std::int64_t c = columnRange.first; c <= columnRange.last; ++c)
      visitCell(c, r);
  }
}

void DwgSemanticStore::visitDefinition(std::size_t definition, const DwgStagedEntity& insert,
                                       const AffineFunction2D& cell, std::uint32_t depth,
                                       std::uint64_t cellKey, std::uint64_t rootKey,
                                       const VisitContext& context) const {
  // Both lists belong to the same definition; the draw-order list is taken only when that bit is
  // set.
  const std::vector<std::uint64_t>& members = (context.mode & kModeDrawOrder)
                                                  ? definitionMembersDrawOrder_[definition]
                                                  : definitionMembers_[definition];
  for (const std::uint64_t member : members) {
    const DwgStagedEntity& entity = staging_.entities[member];
    // Marked invisible: not shown, and an INSERT shows nothing it places.
    if (entity.invisible) continue;
    if (isType(entity, DwgStagedType::Insert)) {
      // The current cell becomes the parent placement and its key the parent key, which makes the
      // keys of nested instances depend on the whole path down.
      visitInsert(entity, member, cell, depth + 1, cellKey, rootKey, context);
    } else {
      emitNestedLeaf(member, insert, cell, cellKey, rootKey, context);
    }
  }
}

// Shows one member of a definition in one placed cell. It settles the attribute value first, since
// that can change both the transform and the box, then culls, and decodes last.
void DwgSemanticStore::emitNestedLeaf(std::uint64_t member, const DwgStagedEntity& insert,
                                      const AffineFunction2D& cell, std::uint64_t cellKey,
                                      std::uint64_t rootKey, const VisitContext& context) const {
  const DwgStagedEntity& entity = staging_.entities[member];
  if (!laneAdmitted(context.mode, entity)) return;
  const DwgStagedAttribute* attribute = nullptr;
  if (entity.attributeDefinition && !entity.attributeTag.empty()) {
    // Only the INSERT that directly places this definition is searched, and the first attribute
    // with the tag wins if the tag occurs twice.
    for (const DwgStagedAttribute& candidate : insert.attributes) {
      if (candidate.tag == entity.attributeTag) {
        attribute = &candidate;
        break;
      }
    }
    // An attribute definition shows only as the value the INSERT gives it, and not at all when
    // that value is marked invisible.
    if (attribute == nullptr || attribute->invisible) return;
  }
  AffineFunction2D transform = cell;
  // The attribute's own transform is composed inside the cell's, in the same order as in
  // cellPlacement.
  if (attribute && attribute->hasTransform)
    transform = AffineFunction2D::compose(cell, attribute->transform);
  Aabb2 bounds;
  // A ray has no end, so it takes the query box as its bounds and passes the box test below.
  if (isType(entity, DwgStagedType::Image) && entity.source &&
      entity.source->kind == CadSourceKind::kRay) {
    bounds = context.box;
  } else if (attribute &&
             (isType(entity, DwgStagedType::Text) || isType(entity, DwgStagedType::MText))) {
    // The stored box belongs to the definition's own text, so the box is worked out again from the
    // length of the value that will be shown.
    bounds = transformBounds(textRectangleBounds(entity.firstPoint, entity.height, entity.width,
                                                 entity.rotation, attribute->value.size()),
                             transform);
  } else {
    bounds = transformBounds(entityBounds_[member], transform);
  }
  // Only a valid box can rule a leaf out; a leaf without one goes on to the visitor.
  if (bounds.isValid() && !bounds.intersects(context.box)) return;
  if (tooSmall(context.pixelSize, entity, bounds)) return;
  const std::shared_ptr<const CachedEntity> decoded = cachedEntity(member);
  if (!decoded) return;
  DwgSemanticLeafView view;
  view.transform = transform;
  view.bounds = bounds;
  view.reference = dwgSourceId(member);
  view.entityIndex = member;
  view.instanceKey = cellKey;
  view.attributeText = attribute ? &attribute->value : nullptr;
  // Points into the stack shared by the whole visit, which changes with the next cell, so the
  // entries hold only during the visitor call.
  view.clipEntries = context.clips->empty() ? nullptr : context.clips->data();
  view.clipEntryCount = context.clips->size();
  view.rootKey = rootKey;
  for (std::size_t i = 0; i < decoded->primitives.size(); ++i) {
    view.primitive = &decoded->primitives[i];
    view.lane = view.primitive->lane;
    view.primitiveIndex = i;
    context.dispatch(view);
  }
}

// Gives the same visitor to both lanes, in candidate order, with cells and leaves up to a pixel in
// size culled.
void DwgSemanticStore::visitVisible(const Aabb2& box, const DwgLeafVisitor& visitor,
                                    double pixelSize) const {
  if (!visitor) return;
  visitVisiblePartitionedImpl(box, {visitor, visitor}, nullptr, pixelSize, false, false, false,
                              false);
}

void DwgSemanticStore::visitVisibleInDrawOrder(const Aabb2& box, const DwgLeafVisitor& visitor,
                                               double pixelSize) const {
  // An empty visitor needs no test here, because both lanes are then empty and the common path
  // returns at once.
  visitVisiblePartitionedImpl(box, {visitor, visitor}, nullptr, pixelSize, true, false, false,
                              false);
}

void DwgSemanticStore::visitVisiblePartitioned(const Aabb2& box, const DwgLeafVisitor& visitor,
                                               double pixelSize, bool drawOrder,
                                               bool generalLaneOnly) const {
  if (!visitor) return;
  // An empty linework visitor also clears the linework mode bit, so definitions holding only
  // linework are skipped early. Sub-pixel cells are kept here, while single leaves are still
  // culled by size.
  visitVisiblePartitionedImpl(box, {visitor, generalLaneOnly ? DwgLeafVisitor{} : visitor}, nullptr,
                              pixelSize, drawOrder, false, true, false);
}

void DwgSemanticStore::visitVisibleWithHint(const Aabb2& box, Vec2 origin, Vec2 direction,
                                            bool directional, const DwgLeafVisitor& visitor) const {
  if (!visitor) return;
  DwgSpatialQueryHint hint;
  hint.directionRequested = directional;
  // A direction shorter than about 1e-9 gives no usable heading, so directional is cleared while
  // directionRequested still records that one was asked for.
  hint.directional = directional && dot(direction, direction) > 1e-18;
  hint.origin = origin;
  hint.direction = direction;
  // The pixel size of 0 turns culling off, so even the smallest leaves reach the visitor.
  visitVisiblePartitionedImpl(box, {visitor, visitor}, &hint, 0.0, false, false, false, false);
}

// Runs the normal visit but finds its roots by testing every one, without the spatial index or the
// cached query, so its leaves can be compared with those of an indexed visit.
void DwgSemanticLinearScan::visit(const DwgSemanticStore& store, const Aabb2& box,
                                  const DwgVisibleLaneVisitors& lanes, double pixelSize) {
  store.visitVisiblePartitionedImpl(box, lanes, nullptr, pixelSize, false, false, false, true);
}

}  // namespace kv
