// Content marked invisible is never picked or taken by a window or crossing selection (the
// store's trait filter included): entities, block components, nested inserts and whole instances.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "commands/selection/area_selection.h"
#include "commands/selection/pick.h"
#include "document/document.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;

// A visible and an invisible line; a block of a visible vertical line at x 0, an invisible one at
// x 2 and an invisible nested insert whose line stands at x 4, placed visibly at (100, 0) and by
// an invisible, clipped insert at (200, 0).
class InvisibleContentSelection : public ::testing::Test {
 protected:
  std::uint64_t line(Vec2 a, Vec2 b, const EntityStyle& style) {
    return doc.store.addLine(a, b, style);
  }

  void SetUp() override {
    EntityStyle hidden = doc.defaultEntityStyle();
    hidden.flags |= kStyleInvisible;
    EntityStyle component = doc.defaultEntityStyle();
    component.flags |= kStyleNotShownAlone;
    EntityStyle hiddenComponent = component;
    hiddenComponent.flags |= kStyleInvisible;

    visibleLine = line({0, 0}, {10, 0}, doc.defaultEntityStyle());
    invisibleLine = line({0, 5}, {10, 5}, hidden);
    const std::uint32_t tick =
        doc.blocks.createDefinitionWithMembers("TICK", {line({4, 0}, {4, 10}, component)});
    const std::uint32_t mark = doc.blocks.createDefinitionWithMembers(
        "MARK", {line({0, 0}, {0, 10}, component), line({2, 0}, {2, 10}, hiddenComponent)});
    const std::uint64_t nested = doc.blocks.addNestedInsert(mark, tick, AffineFunction2D{}, "");
    doc.blocks.findComponent(nested)->insertStyle.flags |= kStyleInvisible;
    visibleInstance =
        doc.blocks.addInstance(mark, AffineFunction2D::translation({100, 0}), 0, 0, "");
    invisibleInstance =
        doc.blocks.addInstance(mark, AffineFunction2D::translation({200, 0}), 0, 0, "");
    doc.blocks.findInstance(invisibleInstance)->insertStyle.flags |= kStyleInvisible;
    // A clipped instance is picked and windowed by its boundary, without a walk of its content.
    const std::vector<Vec2> clip{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}};
    ASSERT_TRUE(doc.blocks.setInstanceClip(invisibleInstance, true, false, clip));
    doc.blocks.refreshAllDefinitionBounds(doc);
  }

  Document doc;
  std::uint64_t visibleLine = 0;
  std::uint64_t invisibleLine = 0;
  std::uint64_t visibleInstance = 0;
  std::uint64_t invisibleInstance = 0;
};

TEST_F(InvisibleContentSelection, WindowAndCrossingTakeOnlyWhatIsShown) {
  for (const bool crossing : {false, true}) {
    SCOPED_TRACE(crossing);
    const BoundsSelection all = selectByBounds(doc, {-10, -10, 300, 20}, crossing);
    EXPECT_EQ(all.entityIds, (Ids{visibleLine}));
    EXPECT_EQ(all.instanceIds, (Ids{visibleInstance}));
  }
  struct Case {
    const char* name;
    Aabb2 box;
    Ids instances;
  };
  const Case cases[] = {
      {"the visible line of the block", {99, 4, 101, 6}, {visibleInstance}},
      {"its invisible line", {101, 4, 103, 6}, {}},
      {"its invisible nested insert", {103, 4, 105, 6}, {}},
      {"the invisible instance", {199, 4, 201, 6}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selectByBounds(doc, c.box, true).instanceIds, c.instances);
  }
}

TEST_F(InvisibleContentSelection, PicksPassOverInvisibleContent) {
  struct Case {
    const char* name;
    Vec2 point;
    std::optional<PickHit> hit;
  };
  const Case cases[] = {
      {"the visible line", {5, 0}, PickHit{visibleLine, 0}},
      {"the invisible line", {5, 5}, std::nullopt},
      {"the visible line of the block", {100, 5}, PickHit{0, visibleInstance}},
      {"its invisible line", {102, 5}, std::nullopt},
      {"its invisible nested insert", {104, 5}, std::nullopt},
      {"the invisible instance", {200, 5}, std::nullopt},
      {"the invisible instance's clip", {199, 5}, std::nullopt},
  };
  for (const bool fullScan : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::optional<PickHit> hit = pickNearest(doc, c.point, 0.5, fullScan);
      ASSERT_EQ(hit.has_value(), c.hit.has_value());
      if (!hit) continue;
      EXPECT_EQ(hit->entityId, c.hit->entityId);
      EXPECT_EQ(hit->instanceId, c.hit->instanceId);
    }
  }
}

}  // namespace
}  // namespace kv
