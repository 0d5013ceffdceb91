// Sources and placements of the reference registry, with the cycle test on placements.
#include "xref/xref_registry.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "xref/reference_paths.h"

namespace kv {

std::uint64_t XrefRegistry::findSource(const std::filesystem::path& path) const {
  // Paths are compared by identity key, not by their text. The 0 returned for a missing source
  // cannot be mistaken for a real one, because ids are handed out from 1.
  const std::string key = fileIdentityKey(path).key();
  if (key.empty()) return 0;
  for (const XrefSource& source : sources_) {
    if (source.identityKey == key) return source.id;
  }
  return 0;
}

XrefSource* XrefRegistry::findSourceByKey(const std::string& identityKey) {
  for (XrefSource& source : sources_) {
    if (source.identityKey == identityKey) return &source;
  }
  return nullptr;
}

const XrefSource* XrefRegistry::findSourceById(std::uint64_t sourceId) const {
  for (const XrefSource& source : sources_) {
    if (source.id == sourceId) return &source;
  }
  return nullptr;
}

std::uint64_t XrefRegistry::registerSourceState(const std::filesystem::path& path,
                                                std::uint8_t state) {
  // A loaded state needs a document, and this method has none to give, so that state is refused
  // before anything changes.
  if (state == kXrefSourceLoaded) return 0;
  const FileIdentityKey identity = fileIdentityKey(path);
  const std::string& key = identity.key();
  if (key.empty()) return 0;
  // An existing source is updated in place and keeps its id, so placements that refer to it by
  // number stay valid. The document is dropped along with the state change, because a document may
  // be set only on a loaded source.
  if (XrefSource* existing = findSourceByKey(key)) {
    existing->path = path;
    existing->pathKey = identity.pathKey;
    existing->identityKey = key;
    existing->document.reset();
    existing->state = state;
    return existing->id;
  }
  XrefSource source;
  source.id = nextSourceId_++;
  source.path = path;
  source.pathKey = identity.pathKey;
  source.identityKey = key;
  source.loadCount = 1;
  source.state = state;
  sources_.push_back(std::move(source));
  return sources_.back().id;
}

std::shared_ptr<Document> XrefRegistry::sourceDocument(std::uint64_t sourceId) const {
  const XrefSource* source = findSourceById(sourceId);
  if (source == nullptr || source->state != kXrefSourceLoaded) return nullptr;
  return source->document;
}

std::uint64_t XrefRegistry::registerPlacement(XrefPlacement placement) {
  const XrefSource* source = findSourceById(placement.source);
  if (source == nullptr) return 0;
  // Parent 0 is the host drawing, which has no entry in sources_, so only a non-zero parent is
  // looked up.
  if (placement.parentSource != 0 && findSourceById(placement.parentSource) == nullptr) return 0;
  if (placement.path.empty()) placement.path = source->path;
  return insertPlacementRecord(std::move(placement));
}

std::vector<const XrefPlacement*> XrefRegistry::placementsOf(std::uint64_t parentSource) const {
  std::vector<const XrefPlacement*> result;
  for (const XrefPlacement& placement : placements_) {
    if (placement.parentSource == parentSource) result.push_back(&placement);
  }
  return result;
}

Aabb2 XrefPlacement::worldBounds(const Aabb2& sourceBounds) const {
  if (!sourceBounds.isValid()) return Aabb2::empty();
  Aabb2 box;
  // All four corners are mapped because a rotation can make any of them the extreme one; mapping
  // just the minimum and maximum corners would give too small a box.
  for (const Vec2 corner :
       {Vec2{sourceBounds.minX, sourceBounds.minY}, Vec2{sourceBounds.maxX, sourceBounds.minY},
        Vec2{sourceBounds.maxX, sourceBounds.maxY}, Vec2{sourceBounds.minX, sourceBounds.maxY}}) {
    box.expand({transform.tx + transform.m00 * corner.x + transform.m01 * corner.y,
                transform.ty + transform.m10 * corner.x + transform.m11 * corner.y});
  }
  if (!box.isValid()) return box;
  // The offset to the last column is one spacing less than the count: 3 columns spaced (10, 0) put
  // the last copy at (20, 0). A count of 0 is read as 1, as otherwise the offset would run one
  // step backwards.
  const double columns = static_cast<double>(std::max<std::uint16_t>(columnCount, 1) - 1);
  const double rows = static_cast<double>(std::max<std::uint16_t>(rowCount, 1) - 1);
  const Vec2 columnOffset{columns * columnSpacing.x, columns * columnSpacing.y};
  const Vec2 rowOffset{rows * rowSpacing.x, rows * rowSpacing.y};
  Aabb2 result;
  // The copies at the four ends of the array are enough, since every other copy lies between them.
  // Spacings are added after the transform, so they are in the parent's coordinates and are not
  // rotated or scaled with the source.
  for (const Vec2 offset : {Vec2{0.0, 0.0}, columnOffset, rowOffset,
                            Vec2{columnOffset.x + rowOffset.x, columnOffset.y + rowOffset.y}}) {
    result.include(
        {box.minX + offset.x, box.minY + offset.y, box.maxX + offset.x, box.maxY + offset.y});
  }
  return result;
}

const XrefPlacement* XrefRegistry::findPlacement(std::uint64_t parentSource,
                                                 const std::string& key) const {
  if (key.empty()) return nullptr;
  const XrefPlacement* found = nullptr;
  // The search goes on after the first match, because a second one under the same parent makes the
  // answer null instead of an arbitrary pick.
  for (const XrefPlacement& placement : placements_) {
    if (placement.parentSource != parentSource || placement.key != key) continue;
    if (found != nullptr) return nullptr;  // ambiguous
    found = &placement;
  }
  return found;
}

// Walks the existing placements downwards from source, depth first, and reports whether
// parentSource can be reached. With A holding B and B holding C, placing A in C starts at A, goes
// through B to C and finds the parent. The host, 0, is never a placed source, so nothing can lead
// back to it.
bool XrefRegistry::wouldCloseCycle(std::uint64_t parentSource, std::uint64_t source) const {
  if (parentSource == 0) return false;
  if (parentSource == source) return true;
  std::unordered_set<std::uint64_t> visited;
  std::vector<std::uint64_t> stack{source};
  while (!stack.empty()) {
    const std::uint64_t current = stack.back();
    stack.pop_back();
    // A source reached along several branches is expanded once, which keeps shared references from
    // multiplying the work.
    if (!visited.insert(current).second) continue;
    if (current == parentSource) return true;
    for (const XrefPlacement& placement : placements_) {
      if (placement.parentSource == current) stack.push_back(placement.source);
    }
  }
  return false;
}

std::uint64_t XrefRegistry::insertPlacementRecord(XrefPlacement placement) {
  if (placement.source == 0 || wouldCloseCycle(placement.parentSource, placement.source)) return 0;
  placement.columnCount = std::max<std::uint16_t>(placement.columnCount, 1);
  placement.rowCount = std::max<std::uint16_t>(placement.rowCount, 1);
  // The key test runs before an id is taken and before the revision moves, so repeating an insert
  // for the same source changes nothing. The existing placement is returned as it is; the other
  // fields of the new one are discarded.
  if (!placement.key.empty()) {
    for (const XrefPlacement& existing : placements_) {
      if (existing.parentSource == placement.parentSource && existing.key == placement.key) {
        return existing.source == placement.source ? existing.id : 0;
      }
    }
  }
  if (placement.id != 0) {
    // A caller's own id pushes the counter past it: id 7 makes the next automatic id at least 8.
    // The largest value is left out because adding 1 would wrap to 0, which means no id.
    if (placement.id != UINT64_MAX) nextPlacementId_ = std::max(nextPlacementId_, placement.id + 1);
  } else {
    placement.id = nextPlacementId_++;
  }
  const std::uint64_t id = placement.id;
  placements_.push_back(std::move(placement));
  // The revision skips 0 when it wraps, so 0 never appears as a revision.
  if (++placementRevision_ == 0) placementRevision_ = 1;
  return id;
}

bool XrefRegistry::setPlacementClip(std::uint64_t placementId, const XclipBoundary& clip) {
  for (XrefPlacement& placement : placements_) {
    if (placement.id != placementId) continue;
    placement.clip = clip;
    if (++placementRevision_ == 0) placementRevision_ = 1;
    return true;
  }
  return false;
}

}  // namespace kv
