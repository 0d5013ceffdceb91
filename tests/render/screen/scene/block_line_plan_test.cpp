// Block instances planned on workers draw what the walk of every instance in order draws: the
// same calls in the same order, and the same pixels, with chunks of plain lines and chunks that
// hold dashed lines, paths, points, clip boundaries, selected and faded content, and under
// clipping planes.
#include "render/screen/scene/block_line_plan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "commands/selection/selection_probe.h"
#include "core/clip/clipping_plane_stack.h"
#include "document/document.h"
#include "platform/compute/worker_pool.h"
#include "render/screen/scene/block_component_painter.h"
#include "render/screen/scene/scene_stroke.h"
#include "tests/render/screen/scene/recording_surface.h"
#include "tests/render/screen/scene/scene_fixture.h"
#include "text/linetypes/builtin_linetypes.h"

namespace kv::ui {
namespace {

using testing::RecordingSurface;

// Draws one grid of block instances twice, once in order without workers and once with a worker
// pool, and requires the same result. SetUp fills the document and the instance list, draw() sends
// that list through drawBlockInstances, and the test compares first the recorded calls and then
// the pixels of a real canvas. Both comparisons run without clipping planes and with one. The
// order of the instance list matters, since it is the order that both ways of drawing must
// reproduce.
constexpr std::uint32_t kPlanBackground = 0x212825;

// Replaces the default flags rather than adding to them, so a member starts with exactly these
// two.
EntityStyle plannedMemberStyle(std::uint32_t colour, std::uint32_t layerId = 0) {
  EntityStyle style;
  style.color = colour;
  style.flags = kStyleLinetypeByLayer | kStyleNotShownAlone;
  style.layerId = static_cast<std::int32_t>(layerId);
  return style;
}

class BlockLinePlanTest : public testing::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    const std::uint32_t frozen = *doc.layers.ensureLayer("FROZEN");
    ASSERT_TRUE(doc.layers.setLayerFrozen(frozen, true));
    // A fixed seed keeps the lines the same from run to run, and coordinates from 0 to 9 keep them
    // inside the 10 x 10 cell that each instance is given below.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coordinate(0, 9);
    std::vector<std::uint64_t> plain;
    for (int i = 0; i < 12; ++i) {
      const std::uint32_t colour = i % 3 == 0 ? 0xFF4000 : (i % 3 == 1 ? 0x20A0FF : 0xFFFFFF);
      // Member 5 goes on the frozen layer, so every plain instance also exercises the layer check.
      plain.push_back(line({coordinate(random), coordinate(random)},
                           {coordinate(random), coordinate(random)},
                           plannedMemberStyle(colour, i == 5 ? frozen : 0)));
    }
    plainBlock = define("PLAIN", plain);
    EntityStyle dashed = plannedMemberStyle(0x00FF00);
    // The by-layer bit has to go, or the member would take its layer's linetype instead of the
    // code set next.
    dashed.flags &= static_cast<std::uint16_t>(~kStyleLinetypeByLayer);
    dashed.linetypeCode = static_cast<std::int16_t>(*linetypeCodeByName("DASHED"));
    const std::vector<Vec2> corners{{0, 0}, {8, 1}, {4, 8}};
    mixedBlock = define(
        "MIXED",
        {line({0, 0}, {9, 9}, plannedMemberStyle(0xFFFFFF)), line({0, 9}, {9, 0}, dashed),
         doc.store.addPath(corners, true, EntityKind::kPolyline, plannedMemberStyle(0xFFFF00)),
         point({4, 4}, plannedMemberStyle(0xFF00FF))});
    // A grid of instances over the view (x -100..100, y -60..60), every 37th of the mixed block,
    // one clipped, one selected.
    std::vector<std::uint64_t> selected;
    // Column i % 20 and row i / 20 place the cells. Indices 3, 40, 77, 114, 151, 188 and 225 take
    // the mixed block, so the selected instance 77, at (70, -30), is a mixed one, while the
    // clipped instance 50, at (0, -40), is plain.
    for (int i = 0; i < 20 * 12; ++i) {
      const Vec2 at{-100.0 + (i % 20) * 10.0, -60.0 + (i / 20) * 10.0};
      const std::uint64_t id = doc.blocks.addInstance(i % 37 == 3 ? mixedBlock : plainBlock,
                                                      AffineFunction2D::translation(at), 0, 0, "");
      if (i == 50) {
        const std::vector<Vec2> boundary{{at.x, at.y}, {at.x + 5, at.y}, {at.x + 5, at.y + 5}};
        ASSERT_TRUE(doc.blocks.setInstanceClip(id, true, false, boundary));
      }
      if (i == 77) selected.push_back(id);
      // The box is the whole cell, which holds the members of either block, as none reaches past
      // 9.
      instances.push_back({id, {at.x, at.y, at.x + 10, at.y + 10}, 0});
    }
    doc.setInstanceSelection(selected);
  }

  std::uint64_t line(Vec2 a, Vec2 b, const EntityStyle& style) {
    return doc.store.addLine(a, b, style);
  }
  std::uint64_t point(Vec2 at, const EntityStyle& style) { return doc.store.addPoint(at, style); }

  std::uint32_t define(const std::string& name, const std::vector<std::uint64_t>& members) {
    const std::uint32_t id = doc.blocks.createDefinitionWithMembers(name, members);
    doc.blocks.refreshDefinitionBounds(id, doc);
    return id;
  }

  // Selection probe, clip cache and scratch are new for each call, so the second drawing cannot
  // profit from what the first left behind. Null workers give the in-order drawing used as the
  // reference. The text callback does nothing because neither block holds text.
  void draw(ScreenSurface& surface, const ClippingPlaneStack* planes,
            platform::WorkerPool* workers) {
    SelectionProbe selection(doc);
    SceneClipStackCache clipStacks;
    SceneStrokeScratch scratch;
    BlockComponentPass pass{
        doc,   renderer, surface,    mapping, mapping.viewBox(layout.canvas), planes, selection,
        false, peers,    clipStacks, scratch, [](const ScreenText&) {}};
    drawBlockInstances(pass, instances, workers);
  }

  Document doc;
  std::uint32_t plainBlock = 0;
  std::uint32_t mixedBlock = 0;
  std::vector<InstanceBox> instances;
  SceneViewMapping mapping{layout.canvas, {0, 0}, 1.0};
  BlockEditPeers peers;
};

TEST_F(BlockLinePlanTest, InstancesPlannedOnWorkersDrawWhatTheWalkInOrderDraws) {
  // The 240 instances must amount to three times the planning minimum; raising that minimum above
  // 80 stops the build here, before the grid becomes too small for the comparison to mean much.
  static_assert(20 * 12 >= 3 * kMinPlannedInstances);
  const ClippingPlaneStackEntry plane{{0, 0}, {-1, 0.2}, AffineFunction2D{}};
  const ClippingPlaneStack planes = buildClippingPlaneStack({&plane, 1});
  platform::WorkerPool workers(3);
  // The cast gives both list elements one pointer type; a bare nullptr beside &planes would leave
  // the loop's list type undeducible.
  for (const ClippingPlaneStack* inForce :
       {static_cast<const ClippingPlaneStack*>(nullptr), &planes}) {
    SCOPED_TRACE(inForce ? "clipping plane" : "no planes");
    RecordingSurface inOrder;
    draw(inOrder, inForce, nullptr);
    RecordingSurface planned;
    draw(planned, inForce, &workers);
    // Has to stop the test on a mismatch, since the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(planned.lines.size(), inOrder.lines.size());
    // Rules out a match between two nearly empty drawings: more than 960 lines must have been
    // recorded.
    EXPECT_GT(inOrder.lines.size(), instances.size() * 4);
    // Differences are counted and reported once instead of once per line. The comparison is exact,
    // with no tolerance, because both ways should compute identical values.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < inOrder.lines.size(); ++i) {
      const RecordingSurface::Line& a = inOrder.lines[i];
      const RecordingSurface::Line& b = planned.lines[i];
      differing += a.from.x != b.from.x || a.from.y != b.from.y || a.to.x != b.to.x ||
                           a.to.y != b.to.y || a.rgb != b.rgb || a.width != b.width
                       ? 1
                       : 0;
    }
    EXPECT_EQ(differing, 0u);
    // Strokes, rectangles and dots are compared by number only; their shape and place are covered
    // by the pixel comparison below.
    EXPECT_EQ(planned.strokes.size(), inOrder.strokes.size());
    EXPECT_EQ(planned.rects.size(), inOrder.rects.size());
    EXPECT_EQ(planned.dots.size(), inOrder.dots.size());

    // Paints on a fresh canvas each time and returns its pixels row by row, so both runs start
    // from the same background.
    const auto pixels = [&](platform::WorkerPool* pool) {
      platform::ImageCanvas canvas(testing::kSceneWidth, testing::kSceneHeight);
      canvas.clear(colorWithAlpha(kPlanBackground, 1.0f));
      CanvasScreenSurface surface(canvas);
      draw(surface, inForce, pool);
      std::vector<std::uint32_t> out;
      for (int y = 0; y < testing::kSceneHeight; ++y)
        for (int x = 0; x < testing::kSceneWidth; ++x)
          out.push_back(canvas.pixel(x, y));
      return out;
    };
    EXPECT_EQ(pixels(&workers), pixels(nullptr));
  }
}

}  // namespace
}  // namespace kv::ui
