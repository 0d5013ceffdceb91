// The reference walk's budgets, cycle and expand-once tests, and its trace.
#include "xref/xref_traversal_guard.h"

#include <algorithm>
#include <utility>

namespace kv {
namespace {

// Longer chains are written as "...>" and their last entries.
constexpr std::size_t kAncestryTraceEntries = 12;

std::string withDetail(std::string line, std::string_view detail) {
  if (!detail.empty()) {
    line += " detail=";
    line += detail;
  }
  return line;
}

}  // namespace

// Depth and trace lines are raised to at least 1. The other three limits keep a 0, which the
// admission methods read as no limit.
XrefTraversalGuard::XrefTraversalGuard(std::uint32_t maxDepthLimit,
                                       std::uint64_t maxUniqueAssetsLimit,
                                       std::uint64_t maxPlacementUsesLimit,
                                       std::uint64_t maxLoadsLimit,
                                       std::uint64_t maxTraceLinesLimit)
    : maxDepth(std::max<std::uint32_t>(maxDepthLimit, 1)),
      maxUniqueAssets(maxUniqueAssetsLimit),
      maxPlacementUses(maxPlacementUsesLimit),
      maxLoads(maxLoadsLimit),
      maxTraceLines(std::max<std::uint64_t>(maxTraceLinesLimit, 1)) {}

const char* XrefTraversalGuard::budgetName(XrefTraversalStopKind kind) {
  switch (kind) {
    case XrefTraversalStopKind::NONE:
      return "NONE";
    case XrefTraversalStopKind::DEPTH:
      return "DEPTH";
    case XrefTraversalStopKind::UNIQUE_ASSETS:
      return "UNIQUE_ASSETS";
    case XrefTraversalStopKind::PLACEMENT_USES:
      return "PLACEMENT_USES";
    case XrefTraversalStopKind::LOADS:
      return "LOADS";
  }
  return "UNKNOWN";
}

// Once the trace is full, further lines are dropped silently; the counters keep moving, so they
// and not the trace give the totals.
void XrefTraversalGuard::appendTrace(std::string line) {
  if (trace.size() < maxTraceLines) trace.push_back(std::move(line));
}

std::string XrefTraversalGuard::ancestryText() const {
  std::string text;
  std::size_t first = 0;
  // With 15 entries the text starts with "...>" and goes on from index 3, which leaves the 12
  // nearest to the current drawing.
  if (ancestry.size() > kAncestryTraceEntries) {
    text = "...>";
    first = ancestry.size() - kAncestryTraceEntries;
  }
  for (std::size_t i = first; i < ancestry.size(); ++i) {
    if (i != first) text += '>';
    text += ancestry[i];
  }
  return text;
}

// Records a used-up budget and always returns false, so a caller can return its result directly as
// the refusal. The first reason is kept, while budgetStops and the trace take in later stops as
// well.
bool XrefTraversalGuard::stop(XrefTraversalStopKind kind, std::uint32_t depth,
                              std::string_view detail) {
  if (stopReason == XrefTraversalStopKind::NONE) stopReason = kind;
  ++budgetStops;
  appendTrace(withDetail(
      "STOP reason=" + std::string(budgetName(kind)) + " depth=" + std::to_string(depth) +
          " unique=" + std::to_string(uniqueAssets) +
          " placements=" + std::to_string(placementUses) + " loads=" + std::to_string(loads) +
          " expanded=" + std::to_string(expandedIdentities.size()) + " ancestry=[" +
          ancestryText() + "]",
      detail));
  return false;
}

bool XrefTraversalGuard::withinDepth(std::uint32_t depth, std::string_view detail) {
  // The limit itself is still allowed: with maxDepth 3, depth 3 passes and depth 4 stops the walk.
  if (depth <= maxDepth) return true;
  return stop(XrefTraversalStopKind::DEPTH, depth, detail);
}

void XrefTraversalGuard::raiseDeepest(std::uint32_t depth) {
  deepestDepth = std::max(deepestDepth, depth);
}

// Enters the root in all three sets and in the ancestry. It therefore uses one of the unique
// assets, a reference back to it is found as a cycle, and it is not expanded a second time.
bool XrefTraversalGuard::traceRoot(const std::string& identity) {
  if (identity.empty()) return false;
  uniqueIdentities.insert(identity);
  expandedIdentities.insert(identity);
  activeIdentities.insert(identity);
  ancestry.push_back(identity);
  uniqueAssets = uniqueIdentities.size();
  appendTrace("ROOT identity=" + identity);
  return true;
}

bool XrefTraversalGuard::admitPlacements(std::uint64_t count, std::uint32_t depth,
                                         std::string_view detail) {
  if (stopped()) return false;
  // The depth is noted before it is tested, so deepestDepth can also show a depth that was
  // refused.
  raiseDeepest(depth);
  if (!withinDepth(depth, detail)) return false;
  if (maxPlacementUses != 0) {
    // Placements are admitted as a whole or not at all: with a limit of 10 and 8 used, a count of
    // 3 stops the walk and placementUses stays 8. Comparing with what is left avoids a sum that
    // could overflow.
    const std::uint64_t left =
        maxPlacementUses > placementUses ? maxPlacementUses - placementUses : 0;
    if (left < count) return stop(XrefTraversalStopKind::PLACEMENT_USES, depth, detail);
  }
  placementUses += count;
  return true;
}

bool XrefTraversalGuard::admitAsset(const std::string& identity, std::uint32_t depth,
                                    std::string_view detail) {
  if (stopped()) return false;
  raiseDeepest(depth);
  if (!withinDepth(depth, detail)) return false;
  // A known identity costs nothing, so it passes even when the asset budget is full; only a new
  // one can stop the walk here.
  if (uniqueIdentities.contains(identity)) return true;
  if (maxUniqueAssets != 0 && uniqueIdentities.size() >= maxUniqueAssets)
    return stop(XrefTraversalStopKind::UNIQUE_ASSETS, depth, detail);
  uniqueIdentities.insert(identity);
  uniqueAssets = uniqueIdentities.size();
  return true;
}

bool XrefTraversalGuard::traceLoad(const std::string& identity, std::uint32_t depth,
                                   std::string_view detail) {
  if (stopped()) return false;
  raiseDeepest(depth);
  if (!withinDepth(depth, detail)) return false;
  // Loads are counted per call, not per identity, so loading the same file twice uses two of them.
  if (maxLoads != 0 && loads >= maxLoads) return stop(XrefTraversalStopKind::LOADS, depth, detail);
  ++loads;
  appendTrace(withDetail("LOAD depth=" + std::to_string(depth) + " identity=" + identity, detail));
  return true;
}

bool XrefTraversalGuard::isOnAncestry(const std::string& identity) const {
  return activeIdentities.contains(identity);
}

// Returns true when the identity was not on the current path and has now been entered; the caller
// then owes a matching leave(). False means a cycle or a refusal, and nothing was entered. Calling
// leave() after a cycle would remove the ancestor that is still being walked.
bool XrefTraversalGuard::traceCycle(const std::string& identity, std::uint32_t depth,
                                    std::string_view detail) {
  if (stopped()) return false;
  if (!withinDepth(depth, detail)) return false;
  if (!activeIdentities.contains(identity)) {
    activeIdentities.insert(identity);
    ancestry.push_back(identity);
    raiseDeepest(depth);
    return true;
  }
  // A cycle skips only this reference: it is counted and traced, but stopReason is not set, so the
  // walk can go on with the siblings.
  ++cycleSkips;
  appendTrace(withDetail("CYCLE depth=" + std::to_string(depth) + " identity=" + identity +
                             " ancestry=[" + ancestryText() + "]",
                         detail));
  return false;
}

void XrefTraversalGuard::leave(const std::string& identity) {
  activeIdentities.erase(identity);
  // Nested calls leave in reverse order, so the identity is normally the last entry. Otherwise the
  // search below removes it from the middle and keeps the order of the rest; an unknown identity
  // changes nothing.
  if (!ancestry.empty() && ancestry.back() == identity) {
    ancestry.pop_back();
    return;
  }
  const auto found = std::find(ancestry.begin(), ancestry.end(), identity);
  if (found != ancestry.end()) ancestry.erase(found);
}

bool XrefTraversalGuard::traceExpandOnceSkip(const std::string& identity, std::uint32_t depth,
                                             std::string_view detail) {
  if (stopped()) return false;
  if (!withinDepth(depth, detail)) return false;
  // True means a first expansion, which the insert records in the same step. leave() does not take
  // the identity out again, so when two drawings both refer to a third, only the first visit
  // expands it.
  if (expandedIdentities.insert(identity).second) return true;
  ++repeatedExpansionSkips;
  appendTrace(withDetail("EXPAND_ONCE_SKIP depth=" + std::to_string(depth) + " identity=" +
                             identity + " expanded=" + std::to_string(expandedIdentities.size()),
                         detail));
  return false;
}

}  // namespace kv
