// Imported curves wrapped as one-component prototype blocks.
#include "exchange/svg/curve_prototype.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "document/document.h"

namespace kv {
namespace {

// Stores the points as an open curve with only the colour set, so a test can tell that wrapping
// kept both the geometry and the style.
std::uint64_t addCurve(Document& document, std::vector<Vec2> points, std::uint32_t color) {
  EntityStyle style;
  style.color = color;
  return document.store.addPath(points, false, EntityKind::kCurve, style);
}

TEST(CurvePrototype, WrapsACurveInABlockOfItsOwn) {
  Document document;
  const std::uint64_t curve = addCurve(document, {{1, 2}, {4, 7}, {9, 3}}, 0x123456);
  const auto prototype = preserveCurvePrototype(document, curve, "SVG", "SVG:a.svg:1");
  ASSERT_TRUE(prototype.has_value());

  // The curve keeps its id, colour and points in the store. The flag marks it as not drawn on its
  // own, so it shows through the block instance and not a second time beside it. The mask tests
  // that flag alone.
  const EntityStyle* style = document.store.entityStyle(curve);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->flags & kStyleNotShownAlone, kStyleNotShownAlone);
  EXPECT_EQ(style->color, 0x123456u);
  EXPECT_EQ(document.store.copyPathPoints(curve), (std::vector<Vec2>{{1, 2}, {4, 7}, {9, 3}}));

  const BlockDefinition* definition = document.blocks.findDefinition(prototype->definitionId);
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->name, "SVG_CURVE_" + std::to_string(curve));
  EXPECT_EQ(definition->handle, "SVG:a.svg:1");
  EXPECT_EQ(definition->basePoint, Vec2(0, 0));
  ASSERT_EQ(definition->components.size(), 1u);
  EXPECT_EQ(definition->components[0].entityId, curve);
  EXPECT_EQ(definition->components[0].name, "SVG_CURVE_SOURCE");
  EXPECT_EQ(definition->components[0].handle, "SVG:a.svg:1");
  EXPECT_EQ(definition->boundsValid, 1);
  // Bounds run lowest x, lowest y, highest x, highest y: the x values 1, 4, 9 and y values 2, 7, 3
  // give 1, 2, 9, 7.
  EXPECT_EQ(definition->bounds, (std::array<float, 4>{1, 2, 9, 7}));

  const BlockInstance* instance = document.blocks.findInstance(prototype->instanceId);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->definitionId, prototype->definitionId);
  EXPECT_EQ(instance->handle, "SVG:a.svg:1");
  EXPECT_EQ(instance->parentInstanceId, 0u);
  const AffineFunction2D& placement = instance->placement;
  // The placement must leave points where they are, since the curve already holds drawing
  // coordinates. A mirror, turn or scale would move (3, -5), and an offset would move the origin.
  EXPECT_EQ(placement.apply({3, -5}), Vec2(3, -5));
  EXPECT_EQ(placement.apply({0, 0}), Vec2(0, 0));
}

TEST(CurvePrototype, TwoCurvesAndAnEmptyPrefix) {
  Document document;
  const std::uint64_t first = addCurve(document, {{0, 0}, {1, 1}}, 0xFF0000);
  const std::uint64_t second = addCurve(document, {{2, 0}, {3, 1}}, 0x00FF00);
  // An empty prefix falls back to IMPORT in both the definition's and the component's name, while
  // the curve's id at the end keeps definition names apart.
  const auto a = preserveCurvePrototype(document, first, "", "a");
  const auto b = preserveCurvePrototype(document, second, "ART", "b");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->definitionId, b->definitionId);
  EXPECT_EQ(document.blocks.findDefinition(a->definitionId)->name,
            "IMPORT_CURVE_" + std::to_string(first));
  EXPECT_EQ(document.blocks.findDefinition(a->definitionId)->components[0].name,
            "IMPORT_CURVE_SOURCE");
  EXPECT_EQ(document.blocks.findDefinition(b->definitionId)->name,
            "ART_CURVE_" + std::to_string(second));
}

TEST(CurvePrototype, OtherKindsAndUnknownIdsGiveNoResult) {
  Document document;
  Vec2 start{0, 0};
  Vec2 end{5, 5};
  const std::uint64_t line = document.store.addLine(start, end, EntityStyle{});
  const std::vector<Vec2> points{{0, 0}, {1, 0}, {1, 1}};
  const std::uint64_t polyline =
      document.store.addPath(points, true, EntityKind::kPolyline, EntityStyle{});
  // The first two ids exist but are not curves, even the closed path; the last two name nothing in
  // this store.
  for (const std::uint64_t id : {line, polyline, std::uint64_t{0}, std::uint64_t{999999}}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(preserveCurvePrototype(document, id, "SVG", "s").has_value());
  }
  // A refused call must leave no trace: both entities still have the default style they were added
  // with, and no definition or instance was created.
  EXPECT_EQ(*document.store.entityStyle(line), EntityStyle{});
  EXPECT_EQ(*document.store.entityStyle(polyline), EntityStyle{});
  EXPECT_TRUE(document.blocks.definitions().empty());
  EXPECT_TRUE(document.blocks.instances().empty());
}

}  // namespace
}  // namespace kv
