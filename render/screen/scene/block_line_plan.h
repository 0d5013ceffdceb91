// The components of a frame's block instances worked out on the painter's workers ahead of the
// drawing, as the drawing's own plain lines are: per chunk of instances, the screen ends, colour
// and width of every shown component when all of them are plain lines, which the in-order
// painter then draws at once; a chunk holding anything else it walks itself. The workers only
// read the drawing, so the frame draws what the walk of every instance in order draws.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/gfx/canvas_shapes.h"
#include "render/core/instance_visibility_cache.h"

namespace kv::platform {
class WorkerPool;
}  // namespace kv::platform

namespace kv::ui {

struct BlockComponentPass;

// Instances are planned in chunks of this many, a chunk a task.
inline constexpr std::size_t kPlannedChunkInstances = 16;
// Below this many instances in view the frame walks them in order at once.
inline constexpr std::size_t kMinPlannedInstances = 64;

struct PlannedInstanceChunk {
  std::vector<platform::CanvasLine> lines;
  // Every shown component of the chunk is a plain line of lines; when false the chunk holds
  // something else and its lines are of no use.
  bool plain = true;
};

// Plans instances[first, first + count) into chunk, emptied first, each component's look worked
// out through the pass, the task's own. A plain line is a line entity that is no ray, in a
// continuous linetype, under no clip boundary, in a frame without clipping planes; a component
// the frame does not show is in neither.
void planBlockLines(BlockComponentPass& pass, std::span<const InstanceBox> instances,
                    std::size_t first, std::size_t count, PlannedInstanceChunk& chunk);

// Walks each instance in order through the block-component painter of the pass; with workers
// (null or none: none) and at least kMinPlannedInstances instances, planned first.
void drawBlockInstances(BlockComponentPass& pass, std::span<const InstanceBox> instances,
                        platform::WorkerPool* workers);

}  // namespace kv::ui
