// Nearest and box-selected reference placement copies, and the host instances that stand for
// them in the drawing.
#include "commands/selection/reference_selection.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "commands/selection/hit_testing.h"
#include "commands/selection/internal/reference_copies.h"
#include "commands/selection/reference_walks.h"
#include "document/document.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

using selection_internal::forEachPlacementCopyMeeting;
using selection_internal::placementCopyBox;
using selection_internal::ReferenceBoxMemo;

// Keeps the world transform beside the id, so that many copies can be matched without computing it
// again.
struct HostCandidate {
  std::uint64_t instanceId = 0;
  AffineFunction2D world;
};

// Shared by HostIndex and Document::xrefHostInstance, so both choose among the same instances.
bool isHostCandidate(const Document& document, const BlockInstance& instance) {
  return document.isXrefInstance(instance.instanceId) &&
         document.isInstanceSelectable(instance.instanceId);
}

// Sums the squares of the six coefficient differences; no root is taken, as the value serves only
// for ranking. Two transforms that differ by a shift of (3,4) score 25, and equal ones score 0.
double transformDistance(const AffineFunction2D& a, const AffineFunction2D& b) {
  const double d[6] = {a.tx - b.tx,   a.ty - b.ty,   a.m00 - b.m00,
                       a.m10 - b.m10, a.m01 - b.m01, a.m11 - b.m11};
  double sum = 0.0;
  for (const double v : d)
    sum += v * v;
  return sum;
}

// The closest candidate to the copy, the first on a tie; 0 for none.
std::uint64_t closestHost(std::span<const HostCandidate> candidates,
                          const AffineFunction2D& copyTransform) {
  std::uint64_t best = 0;
  double bestScore = std::numeric_limits<double>::infinity();
  for (const HostCandidate& candidate : candidates) {
    const double score = transformDistance(candidate.world, copyTransform);
    // An id of 0 means that nothing is chosen yet, so the first candidate is taken whatever its
    // score. After that the score must be strictly lower.
    if (best == 0 || score < bestScore) {
      best = candidate.instanceId;
      bestScore = score;
    }
  }
  return best;
}

// The host candidates by handle, made once per call, each list in instance order.
class HostIndex {
 public:
  explicit HostIndex(const Document& document) {
    for (const BlockInstance& instance : document.blocks.instances()) {
      // Instances without a handle are left out, in line with candidates(), which answers an empty
      // key with an empty list.
      if (instance.handle.empty() || !isHostCandidate(document, instance)) continue;
      byHandle_[instance.handle].push_back(
          {instance.instanceId, document.blocks.instanceWorldTransform(instance.instanceId)});
    }
  }

  // The span points into the index, so it must not outlive it. The lists are filled in the
  // constructor and do not change afterwards.
  std::span<const HostCandidate> candidates(const std::string& key) const {
    const auto found = byHandle_.find(key);
    if (key.empty() || found == byHandle_.end()) return {};
    return found->second;
  }

 private:
  std::unordered_map<std::string, std::vector<HostCandidate>> byHandle_;
};

// What every entry point holds for the length of one call.
struct PlacementPass {
  Document& document;
  // The document holds the registry weakly; this shared pointer keeps it alive until the pass
  // ends.
  std::shared_ptr<XrefRegistry> registry;
  HostIndex hosts;
  // One memo for the whole pass, shared with the content frames by contentFrame.
  ReferenceBoxMemo boxes;
  // The sources on the path now being walked. Whoever enters a source pushes it and pops it
  // afterwards, so pushes and pops must stay paired.
  std::vector<std::uint64_t> ancestry;

  explicit PlacementPass(Document& host, std::shared_ptr<XrefRegistry> held)
      : document(host), registry(std::move(held)), hosts(host) {
    // The drawing itself starts the path, so a nested placement that refers back to it is not
    // entered.
    if (host.xrefOwnerKey != 0) ancestry.push_back(host.xrefOwnerKey);
  }
};

// A placement the entry points visit: shown and naming a source that is loaded, or clipped.
struct VisitedPlacement {
  const XrefPlacement& placement;
  // Shared ownership keeps the source loaded while frames refer to it. Null is possible just for a
  // clipped placement.
  std::shared_ptr<Document> source;
  // All a copy can be hit by, in source coordinates.
  Aabb2 copyBox;
};

std::optional<VisitedPlacement> visitable(PlacementPass& pass, const XrefPlacement& placement) {
  if (placement.enabled == 0 || placement.source == 0) return std::nullopt;
  std::shared_ptr<Document> source = pass.registry->sourceDocument(placement.source);
  // Without its source a clipped placement can still be hit by its outline, while an unclipped one
  // has nothing to hit.
  if (!source && !placement.clip.isActive()) return std::nullopt;
  // The box has to be computed before the next line moves the source pointer away.
  const Aabb2 box = placementCopyBox(*pass.registry, placement, source.get(), pass.boxes);
  return VisitedPlacement{placement, std::move(source), box};
}

// Needs a loaded source, since the pointer is dereferenced. The frame refers to the pass's
// registry, path and memo, so it must not outlive the pass. An overlay placement yields a frame
// whose nested placements are not entered.
XrefContentFrame contentFrame(PlacementPass& pass, const VisitedPlacement& visited,
                              const AffineFunction2D& copy, std::vector<ClipStackEntry> entries) {
  return {*pass.registry,
          *visited.source,
          visited.placement.source,
          copy,
          std::move(entries),
          visited.placement.overlay == 0,
          pass.ancestry,
          0,
          pass.boxes};
}

bool copyIsSelected(PlacementPass& pass, const VisitedPlacement& visited,
                    const AffineFunction2D& copy, const Aabb2& box, bool crossing) {
  const XrefPlacement& placement = visited.placement;
  if (placement.clip.isActive()) {
    if (!crossing) return placement.clip.liesWithinBox(copy, box);
    // The outline test comes first because it is cheap and works without a source. Failing that,
    // the content is tested under the copy's own clip.
    if (placement.clip.outlineTouchesBox(copy, box)) return true;
    if (!visited.source) return false;
    XrefContentFrame frame =
        contentFrame(pass, visited, copy, {ClipStackEntry{&placement.clip, copy, placement.id}});
    return xrefContentTouchesBox(frame, box);
  }
  XrefContentFrame frame = contentFrame(pass, visited, copy, {});
  // The bounds settle a window by themselves and spare a crossing box the content walk when the
  // two lie apart. With content from 0 to 10 and a box from 2 to 12 on both axes, the window fails
  // while crossing goes on to test the content.
  const Aabb2 content = xrefContentBounds(frame);
  if (!content.isValid()) return false;
  if (!crossing) return content.liesWithin(box);
  return content.intersects(box) && xrefContentTouchesBox(frame, box);
}

}  // namespace

std::uint64_t Document::xrefHostInstance(const XrefPlacement& placement,
                                         const AffineFunction2D& copyTransform) const {
  // An empty key must stop here, or it would match the instances that have an empty handle.
  if (placement.key.empty()) return 0;
  std::vector<HostCandidate> candidates;
  // A single lookup scans the instances directly, where the passes below build a HostIndex to
  // reuse for many placements.
  for (const BlockInstance& instance : blocks.instances()) {
    if (instance.handle != placement.key || !isHostCandidate(*this, instance)) continue;
    candidates.push_back({instance.instanceId, blocks.instanceWorldTransform(instance.instanceId)});
  }
  return closestHost(candidates, copyTransform);
}

std::optional<XrefPlacementHit> nearestXrefPlacement(Document& document, Vec2 point,
                                                     double tolerance) {
  std::shared_ptr<XrefRegistry> registry = document.xrefRegistryWeak.lock();
  if (!registry) return std::nullopt;
  PlacementPass pass(document, std::move(registry));
  const Aabb2 pickBox = pickBoxAround(point, tolerance);
  std::optional<XrefPlacementHit> best;
  for (const XrefPlacement* placement : pass.registry->placementsOf(document.xrefOwnerKey)) {
    const std::optional<VisitedPlacement> visited = visitable(pass, *placement);
    if (!visited) continue;
    const std::span<const HostCandidate> hosts = pass.hosts.candidates(placement->key);
    // A hit is reported through its host, so a placement without one is passed over before any
    // copy is measured.
    if (hosts.empty()) continue;
    // Stays on the path for all copies of the placement, so that content nested in the source
    // cannot enter it again.
    pass.ancestry.push_back(placement->source);
    forEachPlacementCopyMeeting(*placement, AffineFunction2D{}, visited->copyBox, pickBox,
                                [&](const AffineFunction2D& copy) {
                                  double d = 0.0;
                                  if (placement->clip.isActive()) {
                                    d = placement->clip.outlineDistance(copy, point);
                                  } else {
                                    // The source is present here, because visitable turns away an
                                    // unclipped placement without one.
                                    XrefContentFrame frame = contentFrame(pass, *visited, copy, {});
                                    d = xrefContentPickDistance(frame, point, tolerance);
                                  }
                                  // The host is looked up only for a hit that becomes the new
                                  // best. A copy at the same distance as the best leaves it in
                                  // place.
                                  if (d <= tolerance && (!best || d < best->distance))
                                    best = XrefPlacementHit{closestHost(hosts, copy), d};
                                  // Asks for the next copy, since a later one may be nearer.
                                  return true;
                                });
    pass.ancestry.pop_back();
  }
  return best;
}

std::vector<std::uint64_t> selectXrefPlacements(Document& document, const Aabb2& box,
                                                bool crossing) {
  std::vector<std::uint64_t> selected;
  std::shared_ptr<XrefRegistry> registry = document.xrefRegistryWeak.lock();
  if (!registry || !box.isValid()) return selected;
  PlacementPass pass(document, std::move(registry));
  for (const XrefPlacement* placement : pass.registry->placementsOf(document.xrefOwnerKey)) {
    const std::optional<VisitedPlacement> visited = visitable(pass, *placement);
    if (!visited) continue;
    const std::span<const HostCandidate> hosts = pass.hosts.candidates(placement->key);
    if (hosts.empty()) continue;
    // Once every host of the key is listed, further copies change nothing.
    const auto allListed = [&] {
      return std::all_of(hosts.begin(), hosts.end(), [&](const HostCandidate& host) {
        return std::find(selected.begin(), selected.end(), host.instanceId) != selected.end();
      });
    };
    pass.ancestry.push_back(placement->source);
    forEachPlacementCopyMeeting(
        *placement, AffineFunction2D{}, visited->copyBox, box, [&](const AffineFunction2D& copy) {
          if (!copyIsSelected(pass, *visited, copy, box, crossing)) return true;
          const std::uint64_t host = closestHost(hosts, copy);
          // Several copies can stand closest to the same host, which must be listed once.
          if (std::find(selected.begin(), selected.end(), host) != selected.end()) return true;
          selected.push_back(host);
          // Returning false ends the visit of copies. A placement with one host and an array of 20
          // copies stops at the first copy selected.
          return !allListed();
        });
    pass.ancestry.pop_back();
  }
  return selected;
}

}  // namespace kv
