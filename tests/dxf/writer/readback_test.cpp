// What the writer wrote, read back by the DXF section parser and entity decoders: the same
// layers, geometry, texts, block names, instances and attribute values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <variant>

#include "core/cad_source/curve_frame.h"
#include "dwg/dwg_import_options.h"
#include "dxf/aci_color.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/parsed_dxf.h"
#include "tests/dxf/writer/dxf_writer_test_support.h"
#include "tests/dxf/writer/every_kind_drawing.h"

namespace kv::test {
namespace {

// Coordinates pass through decimal text and, for inserts, through angles, so they are compared
// with a tolerance.
void expectNearReadback(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// Runs the parser and the decoders without the import that builds a document, so a failure here
// points at the file or its decoding. Each test gets its own drawing, file and parse result.
class DxfReadBack : public ::testing::Test {
 protected:
  // Export, parse and decode depend on each other in this order. The fatal assertions stop at the
  // first failed step, and googletest then skips the test body.
  void SetUp() override {
    const auto target = dir_ / "every.dxf";
    std::string error;
    ASSERT_TRUE(drawing_.document.exportDxf(target, &error)) << error;
    ASSERT_TRUE(parseDxfSections(target, parsed_, &error)) << error;
    DwgImportOptions options;
    options.parallelDecode = false;
    DxfGeometryDecoder::decodeParallel(parsed_, 1.0, options, nullptr);
  }

  // Finds the entity of a type by zero-based position, in file order as far as the decoded list
  // keeps it. The counter moves only on a matching type, because && evaluates it last.
  const DecodedDxfEntity& entity(std::string_view type, std::size_t nth = 0) {
    std::size_t seen = 0;
    for (const DecodedDxfEntity& decoded : parsed_.decodedEntities) {
      if (decoded.typeName == type && seen++ == nth) return decoded;
    }
    // The failure is not fatal, as a function with a return value cannot use ASSERT. A static
    // empty entity is returned so that the reference stays valid and the test can go on.
    ADD_FAILURE() << "no " << type << " #" << nth;
    static const DecodedDxfEntity kNone;
    return kNone;
  }

  template <typename Geometry>
  const Geometry& geometryOf(std::string_view type, std::size_t nth = 0) {
    // Takes the expected alternative out of the entity's variant. If it holds another one, the
    // index and the decoder's message are reported, and a static empty geometry keeps the
    // reference valid.
    const DecodedDxfEntity& decoded = entity(type, nth);
    const Geometry* geometry = std::get_if<Geometry>(&decoded.geometry);
    if (geometry == nullptr) {
      ADD_FAILURE() << type << " decoded as " << decoded.geometry.index() << ": "
                    << decoded.message;
      static const Geometry kEmpty;
      return kEmpty;
    }
    return *geometry;
  }

  TempDir dir_;
  EveryKindDrawing drawing_;
  ParsedDxf parsed_;
};

TEST_F(DxfReadBack, LayersLinesPolylinesAndSplines) {
  std::vector<std::string> layers;
  for (const DxfLayerRecord& layer : parsed_.layers)
    layers.push_back(layer.name);
  EXPECT_EQ(layers, (std::vector<std::string>{"0", "Walls"}));
  // The layer's colour is an index's own: it is written by that index alone.
  EXPECT_FALSE(parsed_.layers[1].hasTrueColor);
  EXPECT_EQ(aciToRgb(parsed_.layers[1].colorIndex), 0xFF8000u);

  const auto& line = geometryOf<DxfLineGeometry>("LINE");
  expectNearReadback(line.start, {0.1, 0.2});
  expectNearReadback(line.end, {10.5, -3.25});
  // The entity refers to the layer in upper case while the layer record keeps "Walls", so the two
  // names match only without regard to case.
  EXPECT_EQ(entity("LINE").properties.layer, "WALLS");

  const auto& polyline = geometryOf<DxfPathGeometry>("LWPOLYLINE");
  EXPECT_EQ(polyline.closed, 1);
  // Fatal, because the loop below indexes three vertices.
  ASSERT_EQ(polyline.vertices.size(), 3u);
  // Bulges and widths are compared exactly: the written decimals must read back as the same
  // doubles, even for values such as 0.1 that have no finite binary form.
  const double bulges[] = {0.5, 0, -1};
  const double startWidths[] = {0.1, 0.2, 0};
  const double endWidths[] = {0.2, 0.3, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(polyline.vertices[i].bulge, bulges[i]);
    EXPECT_EQ(polyline.vertices[i].startWidth, startWidths[i]);
    EXPECT_EQ(polyline.vertices[i].endWidth, endWidths[i]);
  }
  EXPECT_EQ(entity("LWPOLYLINE").properties.trueColor, 0xFF0000u);
  EXPECT_EQ(entity("LWPOLYLINE").properties.linetypeScale, 2.5);

  const auto& spline = geometryOf<DxfPathGeometry>("SPLINE");
  ASSERT_TRUE(spline.nurbs.has_value());
  // Nine knots fit five control points of degree 3, as 5 + 3 + 1 = 9. The inner knot 0.4 and the
  // unequal weights would not survive a conversion to a uniform, unweighted curve.
  EXPECT_EQ(spline.nurbs->knots, (std::vector<double>{0, 0, 0, 0, 0.4, 1, 1, 1, 1}));
  EXPECT_EQ(spline.nurbs->weights, (std::vector<double>{1, 0.8, 1.2, 1, 1}));
  EXPECT_EQ(spline.nurbs->controlPoints.size(), 5u);
}

TEST_F(DxfReadBack, ArcsPointsAndTexts) {
  // Circle and arc share centre and radius, so one loop checks both; the radius is the length of
  // the frame's x axis.
  for (const char* type : {"CIRCLE", "ARC"}) {
    SCOPED_TRACE(type);
    const auto& path = geometryOf<DxfPathGeometry>(type);
    const std::optional<CurveFrame> frame = readCurveFrame(path.source.get());
    ASSERT_TRUE(frame.has_value());
    expectNearReadback(frame->center, {20, 20});
    EXPECT_NEAR(std::hypot(frame->axisX.x, frame->axisX.y), 5.0, 1e-9);
  }
  // The arc's last point has x = 20 + 5 * 0.5 = 22.5, so this also checks the end angle, which the
  // centre and radius do not cover.
  EXPECT_NEAR(geometryOf<DxfPathGeometry>("ARC").points.back().x, 22.5, 1e-9);
  expectNearReadback(geometryOf<DxfPointGeometry>("POINT").position, {7, 8});

  const auto& text = geometryOf<DxfTextGeometry>("TEXT");
  expectNearReadback(text.position, {3, 4});
  // The escapes are the two UTF-8 bytes of one accented letter. The second one ends before the t
  // only because t is not a hexadecimal digit.
  EXPECT_EQ(text.text, "Plan \xC3\xA9tage");
  EXPECT_NEAR(text.height, 2.5, 1e-9);
  EXPECT_NEAR(text.rotation, 0.5, 1e-9);
  const auto& mtext = geometryOf<DxfTextGeometry>("MTEXT");
  EXPECT_TRUE(mtext.isMText);
  EXPECT_NEAR(mtext.height, 3.5, 1e-9);
  EXPECT_NEAR(mtext.width, 60.0, 1e-9);
}

TEST_F(DxfReadBack, BlocksInstancesAndAttributes) {
  std::vector<std::string> names;
  for (const auto& [name, block] : parsed_.blocks)
    names.push_back(name);
  // The block container's own order is not relied on; after sorting, the names starting with "*"
  // come first and "*DKV" precedes "*MODEL_SPACE".
  std::sort(names.begin(), names.end());
  // The layouts, the DIMENSION's anonymous block and the two definitions.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_TRUE(names[0].starts_with("*DKV"));
  EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()),
            (std::vector<std::string>{"*MODEL_SPACE", "*PAPER_SPACE", "DOOR", "WALL"}));
  const ParsedDxfBlock& door = parsed_.blocks.at("DOOR");
  EXPECT_EQ(door.baseX, 0.5);
  std::vector<std::string> doorTypes;
  for (const DxfRecord& record : door.records)
    doorTypes.push_back(record.type);
  // The record order is checked along with the types, so the ATTDEF has to follow the line in the
  // block.
  EXPECT_EQ(doorTypes, (std::vector<std::string>{"LINE", "ATTDEF"}));

  const auto& turned = geometryOf<DxfInsertGeometry>("INSERT", 0);
  EXPECT_EQ(turned.blockName, "DOOR");
  // The position read back is the block's base point carried through the placement, not the
  // placement's bare translation.
  expectNearReadback(turned.position, {100, 51});
  EXPECT_NEAR(turned.xScale, 2, 1e-9);
  EXPECT_NEAR(turned.yScale, 2, 1e-9);
  EXPECT_NEAR(turned.rotation, std::numbers::pi / 2, 1e-9);
  const auto& mirrored = geometryOf<DxfInsertGeometry>("INSERT", 1);
  // Scales 1 and -1 with a half turn amount to a mirror in x: the turn negates both axes and the y
  // scale restores the second.
  EXPECT_NEAR(mirrored.xScale, 1, 1e-9);
  EXPECT_NEAR(mirrored.yScale, -1, 1e-9);
  EXPECT_NEAR(mirrored.rotation, std::numbers::pi, 1e-9);

  std::vector<std::string> values;
  // Attributes of inserts in the drawing sit among the top-level records, those of nested inserts
  // among their block's records. An ATTRIB without group 1 enters the list as an empty string and
  // so fails the comparison.
  for (const DxfRecord& record : parsed_.records) {
    if (record.type == "ATTRIB") values.emplace_back(findDxfGroup(record.groups, 1).value_or(""));
  }
  EXPECT_EQ(values, std::vector<std::string>{"D2"});
  std::vector<std::string> nestedValues;
  for (const DxfRecord& record : parsed_.blocks.at("WALL").records) {
    if (record.type == "ATTRIB")
      nestedValues.emplace_back(findDxfGroup(record.groups, 1).value_or(""));
  }
  EXPECT_EQ(nestedValues, std::vector<std::string>{"D1"});
}

}  // namespace
}  // namespace kv::test
