// The budgets, counters, ancestry and trace of one import's walk through nested references.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kv {

enum class XrefTraversalStopKind : std::uint8_t {
  NONE = 0,
  DEPTH = 1,
  UNIQUE_ASSETS = 2,
  PLACEMENT_USES = 3,
  LOADS = 4,
};

// One per import. Files are known only by the identity string the caller computes; the guard
// never touches the file system. Once a budget stops it, every counting request returns false
// without counting or tracing.
class XrefTraversalGuard {
 public:
  // A maxDepth or maxTraceLines of 0 is raised to 1; other limits of 0 mean no limit.
  XrefTraversalGuard(std::uint32_t maxDepth, std::uint64_t maxUniqueAssets,
                     std::uint64_t maxPlacementUses, std::uint64_t maxLoads,
                     std::uint64_t maxTraceLines);

  static const char* budgetName(XrefTraversalStopKind kind);

  void appendTrace(std::string line);
  // Records the first stop reason, counts the stop and writes its STOP line; always false.
  bool stop(XrefTraversalStopKind kind, std::uint32_t depth, std::string_view detail);
  // Puts the drawing being imported on the chain, expanded and counted; false when empty.
  bool traceRoot(const std::string& identity);
  bool admitPlacements(std::uint64_t count, std::uint32_t depth, std::string_view detail);
  // True at once for an identity admitted before, even with the budget full.
  bool admitAsset(const std::string& identity, std::uint32_t depth, std::string_view detail);
  // Counts one load; files served from the import's cache are not loads.
  bool traceLoad(const std::string& identity, std::uint32_t depth, std::string_view detail);
  // Whether a reference to the identity would close a cycle along the current chain.
  bool isOnAncestry(const std::string& identity) const;
  // Enters the file (true), or refuses it as a cycle and writes the CYCLE line (false).
  bool traceCycle(const std::string& identity, std::uint32_t depth, std::string_view detail);
  // Ends the visit of a file entered with traceCycle.
  void leave(const std::string& identity);
  // True the first time an identity is expanded; later, counts the skip and traces it.
  bool traceExpandOnceSkip(const std::string& identity, std::uint32_t depth,
                           std::string_view detail);

  bool stopped() const { return stopReason != XrefTraversalStopKind::NONE; }

  std::uint32_t maxDepth = 1;
  std::uint64_t maxUniqueAssets = 0;
  std::uint64_t maxPlacementUses = 0;
  std::uint64_t maxLoads = 0;
  std::uint64_t maxTraceLines = 1;
  XrefTraversalStopKind stopReason = XrefTraversalStopKind::NONE;
  std::uint64_t uniqueAssets = 0;
  std::uint64_t placementUses = 0;
  std::uint64_t loads = 0;
  std::uint64_t repeatedExpansionSkips = 0;
  std::uint64_t cycleSkips = 0;
  std::uint64_t budgetStops = 0;
  std::uint32_t deepestDepth = 0;
  // Root first.
  std::vector<std::string> ancestry;
  std::unordered_set<std::string> activeIdentities;
  std::unordered_set<std::string> expandedIdentities;
  std::unordered_set<std::string> uniqueIdentities;
  std::vector<std::string> trace;

 private:
  std::string ancestryText() const;
  // False, after the DEPTH stop, when the depth is beyond the limit.
  bool withinDepth(std::uint32_t depth, std::string_view detail);
  void raiseDeepest(std::uint32_t depth);
};

}  // namespace kv
