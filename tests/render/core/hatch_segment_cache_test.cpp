// The hatch segment cache: reuse inside the generated region, regeneration on zoom-out, edits
// and a new limit, least-recently-used eviction, and drawings with equal entity ids kept apart.
#include "render/core/hatch_segment_cache.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/store/geometry_store.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "render/core/core_scene_renderer.h"
#include "tests/render/core/recording_backend.h"
#include "xref/xref_registry.h"

namespace kv::ui {
namespace {

// A 100 x 100 square hatched with horizontal lines every `spacing` units.
std::uint64_t addHatch(GeometryStore& store, double spacing, Vec2 at = {0, 0}) {
  SurfaceMaterial material;
  material.kind = kMaterialPatternHatch;
  // Spacing 10 puts lines at y = 10, 20 up to 90 inside the square, so 9 segments, and spacing 5
  // gives 19. Those counts, used by the later tests, leave out y = 0 and y = 100, where a pattern
  // line would lie on an edge.
  material.patternLines.push_back({0.0, {0, 0}, {0, spacing}, {}});
  EntityStyle style;
  return store.addSurface({{at, at + Vec2{100, 0}, at + Vec2{100, 100}, at + Vec2{0, 100}}}, style,
                          material);
}

TEST(HatchSegmentCache, ReusesSegmentsWhileTheViewStaysInsideTheRegion) {
  GeometryStore store;
  const std::uint64_t id = addHatch(store, 10);
  HatchSegmentCache cache;
  const Aabb2 view{0, 0, 40, 40};
  const std::size_t first =
      cache.componentSurfaceSegments(1, store.revision, view, 8192, store, id).size();
  EXPECT_GT(first, 0u);
  EXPECT_EQ(cache.generations(), 1u);

  struct Step {
    const char* name;
    Aabb2 view;
    std::uint64_t limit;
    std::uint64_t generations;
  };
  // The steps share one cache and one key, and the expected generations are running totals, so
  // adding or moving a step shifts the numbers after it. The first view runs from 0 to 40; a pan
  // to -10 must still fit the region generated for it, while a view from -20 to 60 must not.
  const Step steps[] = {
      {"zoom in", {10, 10, 30, 30}, 8192, 1},
      {"pan by a quarter", {-10, -10, 30, 30}, 8192, 1},
      {"zoom out past the region", {-20, -20, 60, 60}, 8192, 2},
      {"another limit", {-20, -20, 60, 60}, 16, 3},
      {"same limit again", {-20, -20, 60, 60}, 16, 3},
  };
  for (const Step& step : steps) {
    const auto& segments =
        cache.componentSurfaceSegments(1, store.revision, step.view, step.limit, store, id);
    EXPECT_EQ(cache.generations(), step.generations) << step.name;
    EXPECT_LE(segments.size(), step.limit) << step.name;
  }
  // An edit of the drawing moves its revision stamp.
  Vec2 a{500, 500};
  Vec2 b{501, 500};
  store.addLine(a, b, EntityStyle{});
  // The box and limit repeat the last step, so only the revision can cause this generation. The
  // new line lies far outside the view: the stamp covers the whole store, not the region asked
  // for.
  cache.componentSurfaceSegments(1, store.revision, {-20, -20, 60, 60}, 16, store, id);
  EXPECT_EQ(cache.generations(), 4u);
  // All calls used key 1 and the same store, so each regeneration replaced the entry instead of
  // adding one.
  EXPECT_EQ(cache.size(), 1u);
}

TEST(HatchSegmentCache, EvictsTheLeastRecentlyUsedEntry) {
  GeometryStore store;
  const std::uint64_t id = addHatch(store, 10);
  HatchSegmentCache cache;
  const Aabb2 view{0, 0, 100, 100};
  // Store, id, view and limit stay the same here, so the key alone tells the entries apart and
  // each pass of the loop costs one generation.
  for (std::uint64_t key = 0; key < kHatchSegmentCacheCapacity; ++key)
    cache.componentSurfaceSegments(key, store.revision, view, 8192, store, id);
  // Key 0 becomes the most recent; key 1 is now the oldest.
  cache.componentSurfaceSegments(0, store.revision, view, 8192, store, id);
  EXPECT_EQ(cache.generations(), kHatchSegmentCacheCapacity);
  // Key 1000 has to be new to force an eviction, which holds only while the capacity is at most
  // 1000.
  cache.componentSurfaceSegments(1000, store.revision, view, 8192, store, id);
  EXPECT_EQ(cache.size(), kHatchSegmentCacheCapacity);
  cache.componentSurfaceSegments(0, store.revision, view, 8192, store, id);
  EXPECT_EQ(cache.generations(), kHatchSegmentCacheCapacity + 1) << "key 0 survived";
  // This miss adds a second generation to the one for key 1000. It comes after the check of key 0
  // because it stores an entry again and so pushes out another one.
  cache.componentSurfaceSegments(1, store.revision, view, 8192, store, id);
  EXPECT_EQ(cache.generations(), kHatchSegmentCacheCapacity + 2) << "key 1 was evicted";
}

TEST(HatchSegmentCache, StoresWithEqualIdsNeitherShareNorEvictEachOther) {
  GeometryStore host;
  GeometryStore reference;
  const std::uint64_t id = addHatch(host, 5);
  ASSERT_EQ(addHatch(reference, 10), id);
  HatchSegmentCache cache;
  const Aabb2 view{0, 0, 100, 100};
  // Only the first round may generate. If the two stores competed for one entry, the alternating
  // calls would regenerate each time and reach 6 instead of 2.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(cache.componentSurfaceSegments(7, host.revision, view, 8192, host, id).size(), 19u);
    EXPECT_EQ(
        cache.componentSurfaceSegments(7, reference.revision, view, 8192, reference, id).size(),
        9u);
  }
  EXPECT_EQ(cache.generations(), 2u);
}

TEST(HatchSegmentCache, HostAndReferenceWithEqualIdsKeepTheirOwnPatterns) {
  Document host;
  auto source = std::make_shared<Document>();
  // Equal ids, different spacing: the host's hatch has twice the lines.
  const std::uint64_t hostId = addHatch(host.store, 5);
  const std::uint64_t sourceId = addHatch(source->store, 10);
  ASSERT_EQ(hostId, sourceId);
  auto registry = std::make_shared<XrefRegistry>();
  host.xrefRegistry = registry;
  host.xrefRegistryWeak = registry;
  XrefPlacement placement;
  placement.source = registry->registerLoadedSource("/nonexistent/a.dwg", source, 1);
  // A zero translation lays the reference exactly over the host, so one filter on y picks the
  // pattern lines of both.
  placement.transform = AffineFunction2D::translation({0, 0});
  placement.key = "1";
  registry->registerPlacement(placement);

  render::SceneRenderOptions options;
  options.drawNativeEntities = 1;
  options.drawReferences = 1;
  render::FrameInfo frame;
  frame.viewRect = {-10, -10, 110, 110};
  frame.unitsPerPixel = 1.0;
  // The renderer outlives both passes while the backend is new in each, so the second pass runs
  // with whatever the renderer kept from the first. The counts add up over the passes: 19 then 38
  // for the host, 9 then 18 for the reference.
  render::CoreSceneRenderer renderer;
  std::size_t counts[2] = {0, 0};
  for (int pass = 0; pass < 2; ++pass) {
    render::testing::RecordingBackend backend;
    renderer.render(host, frame, backend, options);
    for (const auto& line : backend.lines) {
      // Pattern lines run across the square; outlines are its four edges.
      if (line.a.y != line.b.y || line.a.y <= 0.0 || line.a.y >= 100.0) continue;
      // The style's reference field serves as the index, 0 for the host's lines and 1 for those of
      // the reference.
      ++counts[line.style.reference];
    }
    EXPECT_EQ(counts[0], 19u * (pass + 1)) << "host pattern, pass " << pass;
    EXPECT_EQ(counts[1], 9u * (pass + 1)) << "reference pattern, pass " << pass;
  }
}

}  // namespace
}  // namespace kv::ui
