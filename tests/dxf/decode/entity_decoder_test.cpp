// The decoder's entry, common properties, and the LINE, POINT, INSERT, SOLID and WIPEOUT kinds.
#include "dxf/decode/dxf_entity_decoder.h"

#include <gtest/gtest.h>

#include <numbers>
#include <stdexcept>

#include "core/cad_source/spatial_source.h"
#include "tests/dxf/decode/decode_test_records.h"

namespace kv {
namespace {

using test::decodeOne;
using test::dxfRecord;
using test::geometryOf;

// Builds DXF records in code, decodes them and checks the status, message, class and geometry that
// come back. The usual path is decodeOne, which puts one record into a model space, decodes it on
// the calling thread and returns the single result, so a decode error shows up as a quarantined
// entity. The first test calls decodeDxfEntity on chosen rows instead, and the property tests call
// resolveDxfColor, where the exception itself can be caught. Records list their groups in file
// order, which matters where a code repeats, as with clip vertices.
TEST(DecodeDxfEntity, ChecksTheRowAndItsRecordSpan) {
  ParsedDxf parsed;
  // Two records give rows 0 and 1. Row 2 is then the first one past the end, and row 1, the
  // CIRCLE, is the one whose span gets broken below.
  test::fillModelSpace(parsed, {dxfRecord("LINE", {{11, "1"}}), dxfRecord("CIRCLE", {})});

  // A row past the table is skipped with no message, unlike a row that exists but has a bad span,
  // which is quarantined with one.
  const DecodedDxfEntity beyond = decodeDxfEntity(parsed.records, parsed.propertyDb, 2, 1.0);
  EXPECT_EQ(beyond.entityClass, DxfEntityClass::kDeferred);
  EXPECT_EQ(beyond.status, DecodedDxfStatus::kSkipped);
  EXPECT_TRUE(beyond.message.empty());

  struct Case {
    const char* name;
    std::uint32_t first;
    std::uint32_t end;
  };
  // Spans are half-open, so with two records the CIRCLE's proper span is 1 to 2. The third case
  // starts on a real record but ends at 3, one past the last.
  const Case badSpans[] = {{"empty", 1, 1},
                           {"reversed", 1, 0},
                           {"past the records", 1, 3},
                           {"first past the records", 2, 3}};
  for (const Case& c : badSpans) {
    SCOPED_TRACE(c.name);
    parsed.propertyDb.firsts[1] = c.first;
    parsed.propertyDb.ends[1] = c.end;
    const DecodedDxfEntity result = decodeDxfEntity(parsed.records, parsed.propertyDb, 1, 1.0);
    EXPECT_EQ(result.status, DecodedDxfStatus::kQuarantined);
    EXPECT_EQ(result.message, "invalid source record span");
    // Only the span columns were overwritten. The class is still known from the row, so a
    // quarantined entity can be counted under its kind although its record was never read.
    EXPECT_EQ(result.entityClass, DxfEntityClass::kCurves);
  }
}

TEST(DecodeDxfEntity, DispatchesOnTheUpperCasedTypeAndRefusesOthers) {
  const DecodedDxfEntity line = decodeOne(dxfRecord("line", {{10, "1"}, {20, "2"}}));
  EXPECT_EQ(line.typeName, "LINE");
  EXPECT_EQ(line.status, DecodedDxfStatus::kGeometry);
  EXPECT_TRUE(line.geometric);
  EXPECT_EQ(geometryOf<DxfLineGeometry>(line).start, (Vec2{1, 2}));
  // Groups 11 and 21 are absent, and a coordinate that is absent reads as 0.
  EXPECT_EQ(geometryOf<DxfLineGeometry>(line).end, (Vec2{0, 0}));

  const DecodedDxfEntity refused = decodeOne(dxfRecord("3DSOLID", {}));
  EXPECT_EQ(refused.status, DecodedDxfStatus::kUnsupported);
  EXPECT_EQ(refused.message, "Unsupported DXF entity: 3DSOLID");
  EXPECT_FALSE(refused.geometric);
  // Index 0 is the alternative an entity holds when it has no geometry.
  EXPECT_EQ(refused.geometry.index(), 0u);

  // A HATCH reaches its own decoder, which names what it lacks.
  const DecodedDxfEntity hatch = decodeOne(dxfRecord("hatch", {}));
  EXPECT_EQ(hatch.typeName, "HATCH");
  EXPECT_EQ(hatch.status, DecodedDxfStatus::kUnsupported);
  EXPECT_EQ(hatch.message, "HATCH boundary could not be reconstructed");

  // A VERTEX or SEQEND with no POLYLINE before it is skipped, not reported as an unsupported type.
  const std::vector<DecodedDxfEntity> polyline =
      test::decodeModelSpace({dxfRecord("VERTEX", {{10, "1"}}), dxfRecord("SEQEND", {})});
  for (const DecodedDxfEntity& stray : polyline)
    EXPECT_EQ(stray.status, DecodedDxfStatus::kSkipped);
}

TEST(DecodeDxfEntity, ScalesCoordinatesToMillimetres) {
  // 25.4 is the scale for inches: 2 becomes 50.8 and -1 becomes -25.4.
  const DecodedDxfEntity point = decodeOne(dxfRecord("POINT", {{10, "2"}, {20, "-1"}}), 25.4);
  EXPECT_EQ(geometryOf<DxfPointGeometry>(point).position, (Vec2{50.8, -25.4}));
}

TEST(ResolveDxfColor, ReadsTheCommonProperties) {
  // The true color and the color index are kept side by side, each with its own flag, so reading
  // one does not drop the other. Layer and linetype names are upper-cased, which lets them match
  // tables whatever case the file used.
  const DxfEntityProperties all = resolveDxfColor(dxfRecord(
      "LINE", {{8, "walls"}, {5, "1F"}, {420, "16711935"}, {62, "3"}, {6, "dashed"}, {48, "0.5"}}));
  EXPECT_EQ(all.layer, "WALLS");
  EXPECT_EQ(all.handle, "1F");
  EXPECT_TRUE(all.hasTrueColor);
  EXPECT_EQ(all.trueColor, 0xFF00FFu);
  EXPECT_TRUE(all.hasColorIndex);
  EXPECT_EQ(all.colorIndex, 3);
  EXPECT_EQ(all.linetype, "DASHED");
  EXPECT_EQ(all.linetypeScale, 0.5);

  // 4278255360 is 0xFF00FF00. The top byte is dropped and only the 24 color bits stay, here
  // 0x00FF00.
  EXPECT_EQ(resolveDxfColor(dxfRecord("LINE", {{420, "4278255360"}})).trueColor, 0xFF00u);
  // An index that is no number still counts as given and becomes 256, the DXF value for a color
  // taken from the layer.
  const DxfEntityProperties badIndex = resolveDxfColor(dxfRecord("LINE", {{62, "x"}}));
  EXPECT_TRUE(badIndex.hasColorIndex);
  EXPECT_EQ(badIndex.colorIndex, 256);

  struct ScaleCase {
    const char* text;
    double expected;
  };
  // A negative scale keeps its size, so -2 gives 2. Zero, text, NaN and values as tiny as 1e-13
  // fall back to 1, since a dash pattern cannot be drawn at such a scale.
  const ScaleCase scales[] = {{"-2", 2.0}, {"0", 1.0}, {"abc", 1.0}, {"nan", 1.0}, {"1e-13", 1.0}};
  for (const ScaleCase& c : scales) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(resolveDxfColor(dxfRecord("LINE", {{48, c.text}})).linetypeScale, c.expected);
  }
}

// Unlike a bad color index or linetype scale, which fall back to a default, a bad true color is an
// error. 4294967296 is 2 to the power 32, the first value that no longer fits.
TEST(ResolveDxfColor, RefusesATrueColorThatIsNoU32) {
  for (const char* text : {"abc", "4294967296", "-5"}) {
    SCOPED_TRACE(text);
    const DxfRecord record = dxfRecord("LINE", {{420, text}});
    try {
      resolveDxfColor(record);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      // The text is compared as well as the type, because the quarantined entity below carries the
      // same words as its message.
      EXPECT_STREQ(error.what(), "invalid TrueColor group 420");
    }
    // The import keeps the run, quarantined with the row's class.
    const DecodedDxfEntity decoded = decodeOne(record);
    EXPECT_EQ(decoded.status, DecodedDxfStatus::kQuarantined);
    EXPECT_EQ(decoded.message, "invalid TrueColor group 420");
    EXPECT_EQ(decoded.entityClass, DxfEntityClass::kLines);
    EXPECT_TRUE(decoded.geometric);
  }
  // The geometric flag goes with the kind of entity and not with the success of its decode: the
  // LINE above has it though its decode failed, while a TEXT with the same bad group does not.
  const DecodedDxfEntity text = decodeOne(dxfRecord("TEXT", {{420, "abc"}}));
  EXPECT_EQ(text.entityClass, DxfEntityClass::kAnnotations);
  EXPECT_FALSE(text.geometric);
}

// An insert out of the plane, or in a plane of its own, keeps its third dimension and the groups
// of its placement as read.
TEST(DecodeDxfInsert, KeepsTheThirdDimensionOnlyWhenItLeavesThePlane) {
  // A group 30 that is present but 0 does not lift the insert, so no source is attached.
  const DecodedDxfEntity flat =
      decodeOne(dxfRecord("INSERT", {{2, "door"}, {10, "1"}, {20, "2"}, {30, "0"}}));
  EXPECT_EQ(flat.status, DecodedDxfStatus::kInsert);
  const DxfInsertGeometry& plain = geometryOf<DxfInsertGeometry>(flat);
  EXPECT_EQ(plain.blockName, "DOOR");
  EXPECT_EQ(plain.position, (Vec2{1, 2}));
  EXPECT_EQ(plain.source, nullptr);

  // There is no group 30 or 210 here; the z scale of group 43 is what gives this insert a third
  // dimension.
  const DecodedDxfEntity raised = decodeOne(dxfRecord(
      "INSERT", {{2, "B"}, {10, "1"}, {20, "2"}, {43, "2"}, {41, "3"}, {50, "90"}, {44, "5"}}));
  const DxfInsertGeometry& insert = geometryOf<DxfInsertGeometry>(raised);
  ASSERT_NE(insert.source, nullptr);
  const std::vector<SpatialSourceField> fields = decodeCadSourceFields(insert.source.get());
  // The fields are compared in order, and values the record leaves out are filled in: z is 0, the
  // normal is (0, 0, 1) and the y scale is 1. The rotation is held in radians, so 90 degrees reads
  // as half of pi. The column spacing of group 44 is not among them.
  const std::vector<SpatialSourceField> expected = {{"InsertPoint", 3, {1, 2, 0}},
                                                    {"Normal", 3, {0, 0, 1}},
                                                    {"ZScale", 1, {2}},
                                                    {"XScale", 1, {3}},
                                                    {"YScale", 1, {1}},
                                                    {"Rotation", 1, {std::numbers::pi / 2}}};
  EXPECT_EQ(fields, expected);
  EXPECT_EQ(insert.xScale, 3.0);
  EXPECT_EQ(insert.yScale, 1.0);
  EXPECT_DOUBLE_EQ(insert.rotation, std::numbers::pi / 2);
  // The spacing stays 5 although the x scale is 3; the two are kept apart.
  EXPECT_EQ(insert.columnSpacing, 5.0);
  // The axes describe the insert's plane only. The turn of 90 degrees and the scale of 3 stay in
  // their own fields, so code that places the block has to apply both.
  EXPECT_EQ(insert.axisX, (Vec2{1, 0}));
  EXPECT_EQ(insert.axisY, (Vec2{0, 1}));

  const DecodedDxfEntity mirrored =
      decodeOne(dxfRecord("INSERT", {{2, "B"}, {10, "1"}, {20, "2"}, {230, "-1"}}));
  const DxfInsertGeometry& flipped = geometryOf<DxfInsertGeometry>(mirrored);
  ASSERT_NE(flipped.source, nullptr);
  EXPECT_EQ(decodeCadSourceFields(flipped.source.get()).at(1),
            (SpatialSourceField{"Normal", 3, {0, 0, -1}}));
  // With the normal at (0, 0, -1), the DXF arbitrary axis rule gives an x axis of (-1, 0) and a y
  // axis of (0, 1) in world terms, so the point (1, 2) lands at (-1, 2).
  EXPECT_EQ(flipped.position, (Vec2{-1, 2}));
}

// Zero, negative and unreadable counts all become 1, so a bad count never makes the insert vanish.
TEST(DecodeDxfInsert, CountsAtLeastOneColumnAndRow) {
  struct Case {
    const char* columns;
    std::int32_t expected;
  };
  for (const Case& c : {Case{"0", 1}, Case{"-3", 1}, Case{"3", 3}, Case{"x", 1}}) {
    SCOPED_TRACE(c.columns);
    const DecodedDxfEntity result = decodeOne(dxfRecord("INSERT", {{70, c.columns}, {71, "2"}}));
    EXPECT_EQ(geometryOf<DxfInsertGeometry>(result).columnCount, c.expected);
    EXPECT_EQ(geometryOf<DxfInsertGeometry>(result).rowCount, 2);
  }
}

TEST(DecodeDxfSolid, MakesOneLoopOrRefuses) {
  // Corners 12 and 13 are both (0, 3), the usual way to write a triangle as a SOLID.
  const DxfRecord triangle = dxfRecord(
      "SOLID",
      {{10, "0"}, {20, "0"}, {11, "4"}, {21, "0"}, {12, "0"}, {22, "3"}, {13, "0"}, {23, "3"}});
  const DecodedDxfEntity solid = decodeOne(triangle);
  EXPECT_EQ(solid.status, DecodedDxfStatus::kGeometry);
  const DxfAreaGeometry& area = geometryOf<DxfAreaGeometry>(solid);
  ASSERT_EQ(area.loops.size(), 1u);
  // The outline goes round in the order 10, 11, 13, 12, and the repeated corner is dropped, which
  // leaves three points.
  EXPECT_EQ(area.loops[0], (std::vector<Vec2>{{0, 0}, {4, 0}, {0, 3}}));
  EXPECT_EQ(area.material.kind, 5);

  DxfRecord square = triangle;
  square.groups[6].value = "4";  // corner 13 at (4, 3)
  // Corners 12 and 13 are (0, 3) and (4, 3). Taken in the order of their codes they would make a
  // crossed bow tie; swapping the last two gives the rectangle.
  EXPECT_EQ(geometryOf<DxfAreaGeometry>(decodeOne(square)).loops.at(0),
            (std::vector<Vec2>{{0, 0}, {4, 0}, {4, 3}, {0, 3}}));

  struct Case {
    const char* name;
    DxfRecord record;
    const char* message;
  };
  DxfRecord extruded = triangle;
  extruded.groups.push_back({39, "5"});
  DxfRecord missing = triangle;
  // Six groups keep corners 10, 11 and 12 and cut off 13 and 23. A corner left out is refused, not
  // read as the origin.
  missing.groups.resize(6);
  DxfRecord tilted = triangle;
  // Group 31 is the height of corner 11. It is 1 while the other corners stay at 0, so the four no
  // longer share one height.
  tilted.groups.push_back({31, "1"});
  const Case refusals[] = {{"thick", extruded, "extruded SOLID is unsupported"},
                           {"no 13", missing, "incomplete/nonplanar SOLID"},
                           {"corner off the plane", tilted, "incomplete/nonplanar SOLID"}};
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result = decodeOne(c.record);
    EXPECT_EQ(result.status, DecodedDxfStatus::kUnsupported);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.geometry.index(), 0u);
  }
}

TEST(DecodeDxfWipeout, MapsPixelCornersThroughTheImageVectors) {
  // Groups 11 and 12 are the world steps of one pixel, and 13 and 23 the image size in pixels. The
  // frame is thus 100 * 0.5 = 50 wide and 50 * 0.25 = 12.5 high, starting at (10, 20). Group 280
  // is 0, so the whole image is used and no clip polygon is needed.
  const DecodedDxfEntity frame = decodeOne(dxfRecord("WIPEOUT", {{10, "10"},
                                                                 {20, "20"},
                                                                 {11, "0.5"},
                                                                 {21, "0"},
                                                                 {12, "0"},
                                                                 {22, "0.25"},
                                                                 {13, "100"},
                                                                 {23, "50"},
                                                                 {280, "0"}}));
  const DxfAreaGeometry& area = geometryOf<DxfAreaGeometry>(frame);
  // O to O + 100 U + 50 V.
  EXPECT_EQ(area.loops.at(0), (std::vector<Vec2>{{10, 20}, {60, 20}, {60, 32.5}, {10, 32.5}}));
  EXPECT_EQ(area.material.kind, kMaterialVisibleWipeout);
  EXPECT_EQ(area.material.opacity, 1.0);

  // The first group 24, with value 9, comes before any group 14 and so belongs to no vertex; it
  // must not shift the pairs that follow.
  const DecodedDxfEntity hidden = decodeOne(dxfRecord("WIPEOUT", {{11, "1"},
                                                                  {22, "1"},
                                                                  {280, "1"},
                                                                  {60, "1"},
                                                                  {24, "9"},
                                                                  {14, "-0.5"},
                                                                  {24, "-0.5"},
                                                                  {14, "1.5"},
                                                                  {24, "-0.5"},
                                                                  {14, "-0.5"},
                                                                  {24, "1.5"}}));
  const DxfAreaGeometry& clipped = geometryOf<DxfAreaGeometry>(hidden);
  // Clip vertices count from pixel centers, so half a pixel is added to each: (1.5, -0.5) becomes
  // (2, 0). With steps of one unit and the origin at 0, these are already the world points.
  EXPECT_EQ(clipped.loops.at(0), (std::vector<Vec2>{{0, 0}, {2, 0}, {0, 2}}));
  EXPECT_EQ(clipped.material.kind, kMaterialHiddenWipeout);
  EXPECT_EQ(clipped.material.opacity, 0.0);
  // Its group 60 names the wipeout's own kind, not an entity the drawing hides.
  EXPECT_FALSE(hidden.properties.invisible);
  // On a LINE the same group 60 does hide the entity, so the exception holds for the wipeout
  // alone.
  EXPECT_TRUE(decodeOne(dxfRecord("LINE", {{60, "1"}, {11, "1"}})).properties.invisible);

  struct Case {
    const char* name;
    DxfRecord record;
    const char* message;
  };
  // One vertex encloses no area, so clipping that is switched on with a single pair is refused.
  const Case refusals[] = {
      {"inverted", dxfRecord("WIPEOUT", {{290, "1"}}), "inverted WIPEOUT clipping is unsupported"},
      {"one clip vertex", dxfRecord("WIPEOUT", {{280, "1"}, {14, "1"}, {24, "1"}}),
       "incomplete hidden WIPEOUT boundary"}};
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeOne(c.record).message, c.message);
  }
}

}  // namespace
}  // namespace kv
