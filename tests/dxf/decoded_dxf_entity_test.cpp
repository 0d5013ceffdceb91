// The starting state of a decoded entity run and of the geometry a decoder fills in.
#include "dxf/decoded_dxf_entity.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>

#include "dxf/dxf_section_parser.h"
#include "dxf/parsed_dxf.h"
#include "tests/dxf/dxf_test_files.h"

namespace kv {
namespace {

// Consumers dispatch on the alternative index, so each default is reached through its index.
template <std::size_t Index, typename Geometry>
Geometry geometryAt() {
  // The variant is built by index and then read by type, so the pointer is null when the
  // alternative at Index is not Geometry. Reordering the alternatives shows up here.
  const DecodedDxfGeometry geometry{std::in_place_index<Index>};
  const Geometry* alternative = std::get_if<Geometry>(&geometry);
  EXPECT_NE(alternative, nullptr) << "alternative " << Index;
  // EXPECT_NE does not stop the function, so a mismatch returns a default Geometry instead of
  // dereferencing null.
  return alternative != nullptr ? *alternative : Geometry{};
}

TEST(DecodedDxfEntity, StartsAsASkippedDeferredRunWithNoGeometry) {
  const DecodedDxfEntity entity;
  EXPECT_EQ(entity.entityClass, DxfEntityClass::kDeferred);
  EXPECT_EQ(entity.status, DecodedDxfStatus::kSkipped);
  // Index 0 is also what a refused run reports, as the DIMENSION tests check.
  EXPECT_EQ(entity.geometry.index(), 0u);
  EXPECT_TRUE(entity.typeName.empty());
  EXPECT_FALSE(entity.geometric);
  EXPECT_FALSE(entity.approximated);
  EXPECT_TRUE(entity.message.empty());

  const DxfEntityProperties& properties = entity.properties;
  EXPECT_EQ(properties.layer, "0");
  EXPECT_TRUE(properties.handle.empty());
  EXPECT_FALSE(properties.hasTrueColor);
  EXPECT_EQ(properties.trueColor, 0u);
  EXPECT_FALSE(properties.hasColorIndex);
  // 256 is the DXF colour number for BYLAYER, in line with the linetype default; the flag above
  // still tells that no index was read.
  EXPECT_EQ(properties.colorIndex, 256);
  EXPECT_EQ(properties.linetype, "BYLAYER");
  EXPECT_EQ(properties.linetypeScale, 1.0);
}

TEST(DecodedDxfGeometry, AlternativesStartFromTheirDecoderDefaults) {
  const DxfPathGeometry path = geometryAt<4, DxfPathGeometry>();
  EXPECT_TRUE(path.points.empty());
  EXPECT_EQ(path.closed, 0);
  EXPECT_EQ(path.kind, 3);
  EXPECT_TRUE(path.vertices.empty());
  EXPECT_FALSE(path.nurbs.has_value());
  EXPECT_EQ(path.source, nullptr);

  const DxfMultilineGeometry multiline = geometryAt<5, DxfMultilineGeometry>();
  EXPECT_TRUE(multiline.paths.empty());
  EXPECT_EQ(multiline.closed, 0);
  EXPECT_EQ(multiline.kind, 2);

  const DxfAreaGeometry area = geometryAt<6, DxfAreaGeometry>();
  EXPECT_TRUE(area.loops.empty());
  EXPECT_EQ(area.material.kind, 0);
  EXPECT_EQ(area.material.color, 0xD8DED9u);
  EXPECT_EQ(area.material.opacity, 1.0);
  // The three parameters start from different values, so zero-filling the array would not give the
  // same material.
  EXPECT_EQ(area.material.params[0], 0.0);
  EXPECT_EQ(area.material.params[1], 0.65);
  EXPECT_EQ(area.material.params[2], 1.0);
  EXPECT_EQ(area.material.patternScale, 1.0);
  EXPECT_EQ(area.material.patternAngle, 0.0);
  EXPECT_TRUE(area.material.imagePath.empty());
  EXPECT_TRUE(area.material.patternName.empty());
  for (const std::string& text : area.material.strings)
    EXPECT_TRUE(text.empty());
  EXPECT_TRUE(area.material.patternLines.empty());
  EXPECT_TRUE(area.material.segments.empty());

  const DxfInsertGeometry insert = geometryAt<8, DxfInsertGeometry>();
  EXPECT_EQ(insert.source, nullptr);
  EXPECT_TRUE(insert.blockName.empty());
  // The defaults make a neutral placement: origin, unit scales, no rotation, axes along x and y,
  // and a grid of one column by one row, so a decoder need only set what its record states.
  EXPECT_EQ(insert.position, Vec2(0.0, 0.0));
  EXPECT_EQ(insert.xScale, 1.0);
  EXPECT_EQ(insert.yScale, 1.0);
  EXPECT_EQ(insert.rotation, 0.0);
  EXPECT_EQ(insert.axisX, Vec2(1.0, 0.0));
  EXPECT_EQ(insert.axisY, Vec2(0.0, 1.0));
  EXPECT_EQ(insert.columnCount, 1);
  EXPECT_EQ(insert.rowCount, 1);
  EXPECT_EQ(insert.columnSpacing, 0.0);
  EXPECT_EQ(insert.rowSpacing, 0.0);
}

// Decoded runs belong to one decode; parsing into a reused drawing must not carry old ones over.
TEST(DecodedDxfEntity, ParsingLeavesEveryContainerWithoutDecodedRuns) {
  ParsedDxf parsed;
  // Stale runs are planted both in the drawing and in a block whose name the file also defines,
  // since each container keeps its own list.
  parsed.decodedEntities.resize(3);
  parsed.blocks["DOOR"].decodedEntities.resize(2);
  std::string error;
  // A failed parse ends the test here, as the state of the containers would then prove nothing.
  ASSERT_TRUE(parseDxfSections(test::fixturePath("inch_drawing.dxf"), parsed, &error)) << error;

  // Filled classes show that the parse really loaded entities, so the empty run list below is not
  // just that of an empty drawing.
  EXPECT_FALSE(parsed.propertyDb.classes.empty());
  EXPECT_TRUE(parsed.decodedEntities.empty());
  // Without a block the loop would pass having checked nothing.
  ASSERT_FALSE(parsed.blocks.empty());
  for (const auto& [name, block] : parsed.blocks) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(block.decodedEntities.empty());
  }
  // The test itself put only decoded runs into DOOR, so classes found there must come from the
  // file: the block was parsed again, not merely emptied.
  EXPECT_FALSE(parsed.blocks.at("DOOR").propertyDb.classes.empty());
}

}  // namespace
}  // namespace kv
