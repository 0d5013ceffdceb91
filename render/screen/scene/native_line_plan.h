// The plain lines of a drawing's own entities worked out on the painter's workers ahead of the
// drawing: per chunk of candidates, the screen ends, colour and width of every line drawn in one
// continuous piece, and the place of every other shown entity among them, which the in-order
// painter draws itself. The workers only read the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "platform/gfx/canvas_shapes.h"
#include "render/core/entity_spatial_cache.h"

namespace kv::ui {

struct NativeEntityFrame;

// Candidates are planned in chunks of this many, a chunk a task.
inline constexpr std::size_t kPlannedChunkCandidates = 2048;

struct PlannedChunk {
  // A shown entity that is not a plain line: its candidate and how many lines come before it.
  struct Other {
    std::size_t candidate = 0;
    std::size_t linesBefore = 0;
  };
  std::vector<platform::CanvasLine> lines;
  std::vector<Other> others;
};

// Plans candidates[first, first + count) into chunk, emptied first. A plain line is a shown
// line entity that is neither a ray nor selected, in a continuous linetype, in a frame without
// clipping planes; entities the frame does not show appear in neither list.
void planNativeLines(const NativeEntityFrame& frame, std::span<const EntityCandidate> candidates,
                     std::size_t first, std::size_t count,
                     const std::unordered_set<std::uint64_t>& selected, PlannedChunk& chunk);

}  // namespace kv::ui
