// Chunks of block instances sorted into plain lines, ready to draw, or left to the walk.
#include "render/screen/scene/block_line_plan.h"

#include <algorithm>
#include <utility>

#include "commands/selection/selection_probe.h"
#include "core/store/entity_records.h"
#include "core/store/geometry_store.h"
#include "document/document.h"
#include "platform/compute/worker_pool.h"
#include "render/screen/scene/block_component_painter.h"
#include "render/screen/scene/block_instance_walk.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv::ui {

void planBlockLines(BlockComponentPass& pass, std::span<const InstanceBox> instances,
                    std::size_t first, std::size_t count, PlannedInstanceChunk& chunk) {
  // Planned into the task's own vector and moved into the chunk at the end: neighbouring chunks
  // share cache lines, which every added line would otherwise pull from the other workers.
  std::vector<platform::CanvasLine> lines;
  bool plain = pass.planes == nullptr;
  const GeometryStore& store = pass.document.store;
  const auto plan = [&](const ComponentVisit& visit) {
    if (!plain) return;
    // Other kinds are looked at only by the in-order painter: their boxes fill the store's
    // cache, which no worker may write.
    if (static_cast<EntityKind>(store.entityKind(visit.entityId)) != EntityKind::kLine) {
      plain = false;
      return;
    }
    ComponentLook look;
    if (!componentLook(pass, visit, look)) return;
    const LineRecord* line = store.lineRecord(visit.entityId);
    if (line == nullptr) return;
    const LinetypeDefinition* linetype = look.resolved->linetype;
    if (line->isRay != 0 || (linetype != nullptr && !linetype->pattern.empty()) ||
        look.clipStack != nullptr) {
      plain = false;
      return;
    }
    const Aabb2 cullView = strokeCullingBox(pass.viewBox, pass.mapping.scale(), look.width);
    if (look.world.isValid() && cullView.isValid() && !look.world.intersects(cullView)) return;
    lines.push_back({pass.mapping.toScreen(visit.placement.apply(line->a)),
                     pass.mapping.toScreen(visit.placement.apply(line->b)), look.colour,
                     look.width});
  };
  for (std::size_t i = first; i < first + count && plain; ++i)
    visitBlockInstanceComponents(pass.document.blocks, instances[i].id, pass.viewBox, plan);
  chunk.lines = std::move(lines);
  chunk.plain = plain;
}

void drawBlockInstances(BlockComponentPass& pass, std::span<const InstanceBox> instances,
                        platform::WorkerPool* workers) {
  const auto walk = [&pass](std::span<const InstanceBox> walked) {
    for (const InstanceBox& instance : walked) {
      pass.instanceBounds = instance.worldBox;
      pass.instanceBoundsEmpty = !instance.worldBox.isValid();
      walkBlockInstanceComponents(pass.document.blocks, instance.id, pass.viewBox, pass);
    }
  };
  if (workers == nullptr || workers->workerCount() == 0 ||
      instances.size() < kMinPlannedInstances) {
    walk(instances);
    return;
  }
  const auto chunkOf = [&instances](std::size_t c) {
    const std::size_t first = c * kPlannedChunkInstances;
    return std::pair{first, std::min(kPlannedChunkInstances, instances.size() - first)};
  };
  std::vector<PlannedInstanceChunk> chunks((instances.size() + kPlannedChunkInstances - 1) /
                                           kPlannedChunkInstances);
  workers->run(chunks.size(), [&](std::uint64_t c) {
    // A task's pass shares the frame's and keeps memos, selection answers and clip stacks of
    // its own.
    SelectionProbe selection(pass.document);
    SceneClipStackCache clipStacks;
    SceneStrokeScratch scratch;
    BlockComponentPass task{pass.document, pass.renderer, pass.surface, pass.mapping,
                            pass.viewBox,  pass.planes,   selection,    pass.blockEdit,
                            pass.peers,    clipStacks,    scratch,      pass.drawText};
    task.blockSceneComposited = pass.blockSceneComposited;
    const auto [first, count] = chunkOf(static_cast<std::size_t>(c));
    planBlockLines(task, instances, first, count, chunks[c]);
  });
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    if (chunks[c].plain) {
      pass.surface.drawLines(chunks[c].lines);
      continue;
    }
    const auto [first, count] = chunkOf(c);
    walk(instances.subspan(first, count));
  }
}

}  // namespace kv::ui
