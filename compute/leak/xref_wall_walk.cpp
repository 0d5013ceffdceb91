// Walls inside external references: every array cell of every placement, recursively through
// the references of the referenced drawings, with the sources on the current path as a guard.
#include <algorithm>
#include <memory>
#include <vector>

#include "compute/leak/internal/wall_walk.h"
#include "core/clip/xclip_boundary.h"
#include "document/document.h"
#include "xref/xref_registry.h"

namespace kv::vqm_leak {
namespace {

// Recursion runs from visitXref through visitPlacement and visitCells back to visitXref one level
// deeper, with transforms composed on the way down. The first failure returns false through every
// level and ends the walk.
class XrefWallWalker {
 public:
  XrefWallWalker(WallWalk& walk, const XrefRegistry& registry) : walk_(walk), registry_(registry) {}

  // The walk from owner's placements; a drawing that is itself a source is on its own path.
  bool visitFrom(std::uint64_t owner, const AffineFunction2D& placement, std::uint32_t depth) {
    // Owner 0 is not treated as a source and stays off the path. The entry is not popped, since
    // walkXrefWalls makes a new walker for each walk.
    if (owner != 0) sourcePath_.push_back(owner);
    return visitXref(owner, placement, depth);
  }

  bool visitXref(std::uint64_t owner, const AffineFunction2D& placement, std::uint32_t depth) {
    // Depths 0 to 64 pass; 65 fails even if that owner has no placements, because the test comes
    // before the lookup.
    if (depth > kMaxXrefWallDepth) {
      return walk_.collection.fail("LEAKSIM: XREF nesting limit exceeded");
    }
    for (const XrefPlacement* reference : registry_.placementsOf(owner)) {
      if (!visitPlacement(*reference, placement, depth)) return false;
    }
    return true;
  }

 private:
  bool visitPlacement(const XrefPlacement& reference, const AffineFunction2D& placement,
                      std::uint32_t depth) {
    if (reference.clip.isActive() || reference.clip.state == kXclipUnresolved) {
      return walk_.collection.fail(
          "LEAKSIM: clipped/unresolved XREF requires exact clip interpretation");
    }
    // Only the current path is searched, so one source may be placed twice side by side or reached
    // through two branches, while A inside B inside A fails.
    if (std::find(sourcePath_.begin(), sourcePath_.end(), reference.source) != sourcePath_.end()) {
      return walk_.collection.fail("LEAKSIM: circular XREF dependency");
    }
    const std::shared_ptr<Document> source = registry_.sourceDocument(reference.source);
    if (source == nullptr) return walk_.collection.fail("LEAKSIM: an XREF is not loaded");
    const std::uint64_t columns = reference.columnCount;
    const std::uint64_t rows = reference.rowCount;
    // An empty array is refused along with an oversized one: 100 by 100 cells pass, 101 by 100 do
    // not.
    if (columns == 0 || rows == 0 || columns * rows > kMaxXrefArrayCells) {
      return walk_.collection.fail("LEAKSIM: XREF array too large");
    }

    sourcePath_.push_back(reference.source);
    const bool walked = visitCells(reference, *source, placement, columns, rows, depth);
    // Popped on failure too, so the path matches the recursion when control returns.
    sourcePath_.pop_back();
    return walked;
  }

  bool visitCells(const XrefPlacement& reference, const Document& source,
                  const AffineFunction2D& placement, std::uint64_t columns, std::uint64_t rows,
                  std::uint32_t depth) {
    for (std::uint64_t row = 0; row < rows; ++row) {
      for (std::uint64_t column = 0; column < columns; ++column) {
        AffineFunction2D cell = reference.transform;
        const double j = static_cast<double>(column);
        const double i = static_cast<double>(row);
        // Spacing is added to the translation as it stands, not turned or scaled by the
        // reference's own transform: with column spacing (10, 0) and row spacing (0, 5), column 2
        // of row 3 shifts by (20, 15).
        cell.tx += j * reference.columnSpacing.x + i * reference.rowSpacing.x;
        cell.ty += j * reference.columnSpacing.y + i * reference.rowSpacing.y;
        const AffineFunction2D world = AffineFunction2D::compose(placement, cell);
        // Counted before any walls are sought, so cells that hold none still use up the bound.
        if (!walk_.enterPlacement()) return false;
        ++walk_.collection.xrefPlacements;
        if (!materializeDwgWalls(walk_, source, world, false)) return false;
        if (!visitXref(reference.source, world, depth + 1)) return false;
      }
    }
    return true;
  }

  WallWalk& walk_;
  const XrefRegistry& registry_;
  // The sources on the path from the host to the cell being walked.
  std::vector<std::uint64_t> sourcePath_;
};

}  // namespace

bool walkXrefWalls(WallWalk& walk, const Document& host, std::uint64_t owner,
                   const AffineFunction2D& placement, std::uint32_t depth) {
  // This shared pointer must outlive the walker, which keeps only a reference to the registry.
  const std::shared_ptr<XrefRegistry> registry = host.activeXrefRegistry();
  if (registry == nullptr) return true;
  XrefWallWalker walker(walk, *registry);
  return walker.visitFrom(owner, placement, depth);
}

}  // namespace kv::vqm_leak
