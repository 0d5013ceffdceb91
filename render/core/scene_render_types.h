// What callers pass to the core scene renderer, what it reports, and the progress state that lets
// a frame be drawn in slices.
#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/geometry/aabb2.h"

namespace kv::render {

struct SceneRenderBudget;

struct SceneRenderOptions {
  // Null: the frame is drawn in one go.
  SceneRenderBudget* progress = nullptr;
  // 0.0 for the screen's own-content pass, 2.0 elsewhere; kept for the callers, not read.
  double passWeight = 2.0;
  std::uint8_t drawHatchPatterns = 1;
  std::uint8_t drawTexts = 1;
  std::uint64_t hatchSegmentCap = 8192;
  std::uint64_t legacyLinkDepthLimit = 32;
  std::uint64_t xrefDepthLimit = 32;
  // Content on the layer named "PAPER" (upper-case comparison) is not drawn.
  std::uint8_t hidePaperLayer = 0;
  // Printing: layers that do not plot are not drawn, and colours are those printed on white
  // paper (the foreground white prints black).
  std::uint8_t plotMode = 0;
  // Read only when overridePlotStyles is set; otherwise the drawing's own setting decides.
  std::uint8_t plotStylesEnabled = 0;
  std::uint8_t overridePlotStyles = 0;
  // The top-level drawing's own entities and instances; nested drawings always draw theirs.
  std::uint8_t drawNativeEntities = 0;
  // With drawNativeEntities: only the top-level drawing's instances, its entities being drawn
  // by another painter.
  std::uint8_t instancesOnly = 0;
  std::uint8_t drawReferences = 0;
  // The top-level drawing's imported leaves; nested drawings always draw theirs.
  std::uint8_t drawSemanticLeaves = 0;
  // 0x00RRGGBB, used when overrideWipeoutColour is set; else the drawing's background.
  std::uint32_t wipeoutColour = 0;
  std::uint8_t overrideWipeoutColour = 0;
};

struct SceneRenderStats {
  // Clear when the frame stopped on its time budget.
  std::uint8_t completed = 1;
  std::uint64_t nativeCandidates = 0;
  std::uint64_t nativeDrawn = 0;
  std::uint64_t componentsDrawn = 0;
  std::uint64_t legacyLinksDrawn = 0;
  std::uint64_t legacyLinkCellsDrawn = 0;
  std::uint64_t legacyLinkCycles = 0;
  std::uint64_t legacyLinkDepthCuts = 0;
  std::uint64_t xrefsDrawn = 0;
  std::uint64_t xrefCellsDrawn = 0;
  std::uint64_t xrefCycles = 0;
  std::uint64_t xrefDepthCuts = 0;
  std::uint64_t viewCacheRebuilds = 0;
  std::uint64_t viewCacheHits = 0;
  std::uint64_t semanticLeavesDrawn = 0;
  // Reference and legacy-link cells in view that were not expanded because one render reached
  // kMaxReferenceCellsPerRender.
  std::uint64_t referenceCellsLeftOut = 0;

  friend bool operator==(const SceneRenderStats&, const SceneRenderStats&) = default;
};

struct DrawRecord {
  std::int64_t sortKey = 0;
  // Position in the id vector or in the instance vector.
  std::uint64_t index = 0;
  std::uint8_t isInstance = 0;
};

struct InstanceHit {
  std::uint64_t id = 0;
  Aabb2 bounds;
};

// One renderProjected call's query results and draw list, reused by resumed slices.
struct DrawListCacheEntry {
  std::vector<std::uint64_t> entityIds;
  std::vector<InstanceHit> instanceHits;
  std::vector<DrawRecord> drawList;
  // The three vectors are final.
  std::uint8_t complete = 0;
};

// Owned by the caller and kept across frames until the caller discards it.
struct SceneRenderBudget {
  // Budgeted visits that earlier slices completed.
  std::uint64_t resumeIndex = 0;
  std::uint64_t visitCounter = 0;
  std::uint64_t drawnThisSlice = 0;
  std::unordered_map<std::uint64_t, DrawListCacheEntry> drawLists;
  std::uint64_t invocationCounter = 0;
  std::uint64_t maxDrawsPerSlice = 0;
  std::chrono::steady_clock::time_point deadline;
};

// Thrown by the budget check to end a slice; render catches it and reports completed 0.
struct SceneYield {};

}  // namespace kv::render
