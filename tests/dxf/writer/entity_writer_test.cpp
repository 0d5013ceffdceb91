// Entities as written: MTEXT chunks, OLE data, wipeouts, arcs, hatches, solids, dimensions and
// the order of ENTITIES.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "document/document.h"
#include "dxf/writer/dxf_entity_writer.h"
#include "tests/dxf/writer/dxf_writer_test_support.h"

namespace kv::test {
namespace {

// Exports the document and keeps the records of ENTITIES. A failed export is reported here with
// its reason but doesn't stop the test; the caller's ASSERT on the count does that before it
// indexes the empty list.
std::vector<WrittenRecord> entitiesOf(const Document& document) {
  std::string error;
  const std::string text = exportedText(document, &error);
  EXPECT_FALSE(text.empty()) << error;
  return sectionRecords(dxfRecords(text), "ENTITIES");
}

// Lets a test compare the sizes of chunks without spelling out their text.
std::vector<std::size_t> lengths(const std::vector<std::string>& values) {
  std::vector<std::size_t> sizes;
  for (const std::string& value : values)
    sizes.push_back(value.size());
  return sizes;
}

// Text goes out in pieces of at most 240 bytes: the full pieces in group 3 and the last one in
// group 1. Exactly 240 bytes therefore need no group 3, while 241 give one piece of 240 and a
// single "a".
TEST(DxfEntityWriter, MtextIsCutIntoChunksOnUtf8Boundaries) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> chunks;
    std::string rest;
  };
  // One character in two UTF-8 bytes. After 239 letters it fills bytes 240 and 241, so a cut at
  // 240 would split it; the piece must end at 239 and the whole character moves on.
  const std::string twoByte = "\xC3\xA9";
  const Case cases[] = {
      {"240 bytes", std::string(240, 'a'), {}, std::string(240, 'a')},
      {"241 bytes", std::string(241, 'a'), {240}, "a"},
      {"a two-byte character at byte 240",
       std::string(239, 'a') + twoByte + "b",
       {239},
       twoByte + "b"},
      {"CR LF line ends", "one\r\ntwo\nthree", {}, "one\\Ptwo\\Pthree"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    Vec2 at{1, 2};
    // The width 40 comes back as group 41 below.
    document.store.addText(at, c.text, 2.5, 0.0, EntityStyle{}, "", 1, 40.0, 1.2);
    const std::vector<WrittenRecord> entities = entitiesOf(document);
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0].type, "MTEXT");
    EXPECT_EQ(lengths(entities[0].values(3)), c.chunks);
    // Compared as a list, so exactly one group 1 is allowed. Line ends become \P, whether they
    // were CR LF or a lone LF, because a raw line break would end the value.
    EXPECT_EQ(entities[0].values(1), std::vector<std::string>{c.rest});
    EXPECT_EQ(entities[0].value(41), "40");
  }
}

// Builds an OLE payload: a 57-byte head, the application name and then the data, the last two each
// preceded by its length.
std::shared_ptr<CadEntitySource> oleSource(const std::string& app, std::size_t dataBytes) {
  CadPayload payload(57);
  // Writes four bytes, lowest first; the cast keeps the low eight bits of the shifted value.
  const auto appendU32 = [&payload](std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      payload.push_back(static_cast<std::byte>(value >> (8 * i)));
  };
  appendU32(static_cast<std::uint32_t>(app.size()));
  for (const char c : app)
    payload.push_back(static_cast<std::byte>(c));
  appendU32(static_cast<std::uint32_t>(dataBytes));
  // Byte i holds the value i, so a test can tell from the content where a record starts.
  for (std::size_t i = 0; i < dataBytes; ++i)
    payload.push_back(static_cast<std::byte>(i));
  // This byte of the head comes back as group 70.
  payload[52] = std::byte{2};
  auto source = makeCadEntitySource();
  source->kind = CadSourceKind::kOleObject;
  source->payload = std::make_shared<const CadPayload>(std::move(payload));
  return source;
}

// Two hexadecimal digits stand for a byte, so 128 bytes give a full record of 127 bytes (254
// digits) and a second one of one byte (2 digits). With no data there is no group 310, but the
// frame and its closing group are still written.
TEST(DxfEntityWriter, OleDataGoesOutIn127ByteRecords) {
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{128}}) {
    SCOPED_TRACE(bytes);
    Document document;
    Vec2 at{0, 0};
    const std::uint64_t id = document.store.addPoint(at, EntityStyle{});
    // The source decides what is written: the stored entity is a point, yet it goes out as
    // OLE2FRAME.
    document.store.setCadSource(id, oleSource("Paint", bytes));
    const std::vector<WrittenRecord> entities = entitiesOf(document);
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0].type, "OLE2FRAME");
    EXPECT_EQ(entities[0].value(3), "Paint");
    EXPECT_EQ(entities[0].value(70), "2");
    EXPECT_EQ(entities[0].value(90), std::to_string(bytes));
    const std::vector<std::string> records = entities[0].values(310);
    const std::vector<std::size_t> expected =
        bytes == 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{254, 2};
    EXPECT_EQ(lengths(records), expected);
    if (bytes) {
      // The second record starts at byte 127, which holds 127 = 7F. A byte lost or repeated at the
      // border would change it.
      EXPECT_EQ(records[1], "7F");
    }
    EXPECT_EQ(entities[0].value(1), "OLE");
  }
}

// The boundary is given relative to the picture, whose sides are the vectors in groups 11 and 22.
// The 2 by 1 rectangle becomes a unit square about its centre: the corner (2, 0) is 2/2 - 0.5 =
// 0.5 across and 0/1 - 0.5 = -0.5 up.
TEST(DxfEntityWriter, WipeoutBoundaryIsInTheUnitImageFrame) {
  for (const std::uint8_t kind : {std::uint8_t{6}, std::uint8_t{7}}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Document document;
    SurfaceMaterial material;
    material.kind = kind;
    document.store.addSurface({{{0, 0}, {2, 0}, {2, 1}, {0, 1}}}, EntityStyle{}, material);
    const std::vector<WrittenRecord> entities = entitiesOf(document);
    ASSERT_EQ(entities.size(), 1u);
    const WrittenRecord& wipeout = entities[0];
    EXPECT_EQ(wipeout.type, "WIPEOUT");
    // Both kinds give the same WIPEOUT, but kind 6 is written as invisible.
    EXPECT_EQ(wipeout.value(60), kind == 6 ? "1" : "0");
    EXPECT_EQ(wipeout.value(11), "2");
    EXPECT_EQ(wipeout.value(22), "1");
    EXPECT_EQ(wipeout.value(91), "4");
    EXPECT_EQ(wipeout.values(14), (std::vector<std::string>{"-0.5", "0.5", "0.5", "-0.5"}));
    EXPECT_EQ(wipeout.values(24), (std::vector<std::string>{"-0.5", "-0.5", "0.5", "0.5"}));
  }
}

// The curve is stored as a few points; the circle attached to it gives the exact centre, radius
// and angles, so an ARC or CIRCLE is written in place of a polyline.
TEST(DxfEntityWriter, CircularCurvesBecomeArcsAndCircles) {
  for (const std::uint8_t full : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE(static_cast<int>(full));
    Document document;
    const std::vector<Vec2> points{{1, 0}, {0.7, -0.7}, {0, -1}};
    const std::uint64_t id =
        document.store.addPath(points, false, EntityKind::kCurve, EntityStyle{});
    CircularCurveParams params;
    params.center = {0, 0};
    params.axisX = {1, 0};
    params.axisY = {0, 1};
    params.start = 0.0;
    // A quarter turn clockwise, from 0 to -90 degrees. DXF arcs run counter-clockwise, so the ends
    // change places: the arc starts at 270 and ends at 0.
    params.sweep = -std::numbers::pi / 2;
    params.isFullCurve = full;
    document.store.setCadSource(id, attachCircularCurveMetadata(nullptr, params));
    const std::vector<WrittenRecord> entities = entitiesOf(document);
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0].value(40), "1");
    // The flag decides, not the sweep, which is still a quarter turn here. A circle has no start
    // or end angle.
    if (full) {
      EXPECT_EQ(entities[0].type, "CIRCLE");
      EXPECT_FALSE(entities[0].has(50));
      continue;
    }
    EXPECT_EQ(entities[0].type, "ARC");
    EXPECT_EQ(entities[0].value(50), "270");
    EXPECT_EQ(entities[0].value(51), "0");
  }
}

// A family of parallel lines at angle 0, the next one lying the given spacing higher.
HatchLineFamily horizontalFamily(double spacing) {
  HatchLineFamily family;
  family.offset = {0, spacing};
  return family;
}

// An outer square with a square hole.
const std::vector<std::vector<Vec2>> kSquareWithHole{{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                     {{4, 4}, {6, 4}, {6, 6}, {4, 6}}};

TEST(DxfEntityWriter, FilledAndPatternedSurfacesBecomeOneHatch) {
  // The spacing is set before the angle, so the offset stays (0, 2) although the lines are turned.
  HatchLineFamily dashed = horizontalFamily(2.0);
  // Family angles are held in radians and written in degrees, so this one is expected as 45 in
  // group 53. The pattern's own angle below is already in degrees and goes out as 30.
  dashed.angle = std::numbers::pi / 4;
  dashed.base = {1, 0.5};
  // A dash, a gap and a dot: a negative length is a gap and zero is a dot.
  dashed.dashes = {1.5, -0.5, 0};
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::string patternName;
    std::vector<HatchLineFamily> families;
    // Expected groups 2, 70 and 76, the pattern's 78, 53 and 49 values.
    const char* writtenName;
    const char* solid;
    const char* patternType;
    std::vector<std::string> lineAngles;
    std::vector<std::string> dashes;
  };
  const Case cases[] = {
      {"solid fill", kMaterialSolidFill, "SOLID", {}, "SOLID", "1", "1", {}, {}},
      {"named pattern",
       kMaterialPatternHatch,
       "ANSI31",
       {horizontalFamily(1.0), dashed},
       "ANSI31",
       "0",
       "2",
       {"0", "45"},
       {"1.5", "-0.5", "0"}},
      {"unnamed pattern",
       kMaterialPatternHatch,
       "",
       {dashed},
       "_USER",
       "0",
       "0",
       {"45"},
       {"1.5", "-0.5", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    SurfaceMaterial material;
    material.kind = c.kind;
    material.color = 0xFFFFFF;  // the default style's colour: no colour of its own
    material.patternName = c.patternName;
    material.patternLines = c.families;
    material.patternScale = 2.5;
    material.patternAngle = 30;
    // The outline and its hole go in as one surface and must come out as one HATCH with two loops.
    document.store.addSurface(kSquareWithHole, EntityStyle{}, material);
    const std::vector<WrittenRecord> entities = entitiesOf(document);
    ASSERT_EQ(entities.size(), 1u);
    const WrittenRecord& hatch = entities[0];
    EXPECT_EQ(hatch.type, "HATCH");
    EXPECT_EQ(hatch.value(2), c.writtenName);
    EXPECT_EQ(hatch.value(70), c.solid);
    EXPECT_EQ(hatch.value(76), c.patternType);
    // The fill has the default style's colour, so the hatch stays by layer.
    EXPECT_EQ(hatch.value(62), "256");
    // The outer loop and the hole, each a closed polyline path of four vertices.
    EXPECT_EQ(hatch.value(91), "2");
    EXPECT_EQ(hatch.values(92), (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(hatch.values(93), (std::vector<std::string>{"4", "4"}));
    // Nine values for eight vertices: the first is the hatch's elevation point, then four for the
    // outer loop and four for the hole.
    EXPECT_EQ(hatch.values(10),
              (std::vector<std::string>{"0", "0", "10", "10", "0", "4", "6", "6", "4"}));
    EXPECT_EQ(hatch.values(20),
              (std::vector<std::string>{"0", "0", "0", "10", "10", "4", "4", "6", "6"}));
    EXPECT_EQ(hatch.values(53), c.lineAngles);
    EXPECT_EQ(hatch.values(49), c.dashes);
    // A solid fill has no pattern lines, so neither their count nor a scale may be written.
    if (c.kind == kMaterialSolidFill) {
      EXPECT_FALSE(hatch.has(78));
      EXPECT_FALSE(hatch.has(41));
      continue;
    }
    EXPECT_EQ(hatch.value(78), std::to_string(c.families.size()));
    EXPECT_EQ(hatch.value(52), "30");
    EXPECT_EQ(hatch.value(41), "2.5");
    // The last family's offset goes out as stored, (0, 2), not turned by its 45 degrees and not
    // multiplied by the scale 2.5.
    EXPECT_EQ(hatch.values(45).back(), "0");
    EXPECT_EQ(hatch.values(46).back(), "2");
  }
}

// A fill has a colour beside that of its style. When the style already gives that colour through
// the layer, 256 is written and the hatch goes on following the layer; a green fill on the red
// layer must state its green.
TEST(DxfEntityWriter, ASolidFillCarriesItsOwnColourOnlyWhenItIsNotTheOneItIsDrawnIn) {
  struct Case {
    const char* name;
    std::uint32_t fill;
    bool byLayer;
    const char* aci;  // group 62
  };
  // On a red layer: the fill of a hatch by layer is the layer's red.
  const Case cases[] = {{"by layer in the layer's colour", 0xFF0000, true, "256"},
                        {"by layer in another colour", 0x00FF00, true, "3"},
                        {"its own colour", 0x00FF00, false, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    const std::uint32_t red = *document.layers.ensureLayer("Red");
    document.layers.setLayerColor(red, 0xFF0000);
    EntityStyle style;
    style.layerId = static_cast<std::int32_t>(red);
    // The third case takes the style off its layer's colour and makes it the same green as the
    // fill, so an explicit colour is expected even though fill and style agree.
    if (!c.byLayer) {
      style.flags = 0;
      style.color = 0x00FF00;
    }
    SurfaceMaterial fill;
    fill.kind = kMaterialSolidFill;
    fill.color = c.fill;
    document.store.addSurface(kSquareWithHole, style, fill);
    const std::vector<WrittenRecord> entities = entitiesOf(document);
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0].value(62), c.aci);
    // An explicit colour comes with its true colour in 420, and by layer comes without one. The
    // std::string makes this a comparison of text, not of pointers.
    EXPECT_EQ(entities[0].has(420), c.aci != std::string("256"));
  }
}

// With no hatch to write, the loops go out as LWPOLYLINE, one for the outline and one for the
// hole, so the shape isn't lost.
TEST(DxfEntityWriter, SurfacesWithoutAHatchableMaterialStayPolylines) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::vector<std::vector<Vec2>> loops;
    std::vector<std::pair<Vec2, Vec2>> segments;
    std::vector<std::string> types;
  };
  const Case cases[] = {
      {"no material", kMaterialPlain, kSquareWithHole, {}, {"LWPOLYLINE", "LWPOLYLINE"}},
      // Only its generated lines are known: they go out as LINEs after the boundary.
      {"pattern without definition lines",
       kMaterialPatternHatch,
       kSquareWithHole,
       {{{0, 1}, {10, 1}}, {{0, 2}, {10, 2}}},
       {"LWPOLYLINE", "LWPOLYLINE", "LINE", "LINE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    SurfaceMaterial material;
    material.kind = c.kind;
    material.segments = c.segments;
    document.store.addSurface(c.loops, EntityStyle{}, material);
    EXPECT_EQ(entityTypes(exportedText(document)), c.types);
  }

  // Past the cap the generated lines would be cut; the surface is refused instead.
  Document dense;
  SurfaceMaterial hatch;
  hatch.kind = kMaterialPatternHatch;
  // One segment past the cap is enough to be refused.
  hatch.segments.assign(kMaxDxfHatchSegments + 1, {{0, 0}, {1, 0}});
  dense.store.addSurface(kSquareWithHole, EntityStyle{}, hatch);
  std::string error;
  // The refusal fails the export as a whole: there is no text, and the reason names the cap.
  EXPECT_TRUE(exportedText(dense, &error).empty());
  EXPECT_EQ(error, "Pattern HATCH exceeds 250000 DXF line segments; refusing lossy export");
}

// A DXF SOLID has four corners. For a triangle the third point (0, 3) is written twice, as 12/22
// and again as 13/23.
TEST(DxfEntityWriter, SolidWithThreePointsRepeatsTheThird) {
  Document document;
  SurfaceMaterial solid;
  solid.kind = 5;
  document.store.addSurface({{{0, 0}, {4, 0}, {0, 3}}}, EntityStyle{}, solid);
  const std::vector<WrittenRecord> entities = entitiesOf(document);
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].type, "SOLID");
  EXPECT_EQ(entities[0].value(12), "0");
  EXPECT_EQ(entities[0].value(22), "3");
  EXPECT_EQ(entities[0].value(13), "0");
  EXPECT_EQ(entities[0].value(23), "3");
}

// Entities with a stored handle come first in the order of those handles: the point 2A and then
// the instance 30, though the instance was added later. The line has no stored handle and follows
// them, though it was added first.
TEST(DxfEntityWriter, ImportedHandlesOrderEntitiesAndNewOnesFollow) {
  Document document;
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  document.store.addLine(a, b, EntityStyle{});
  Vec2 at{5, 5};
  const std::uint64_t point = document.store.addPoint(at, EntityStyle{});
  document.store.setEntityHandle(point, 0x2A);
  EntityStyle hidden;
  // An entity with this flag is left out of ENTITIES, so the second point isn't in the expected
  // three.
  hidden.flags |= kStyleNotShownAlone;
  document.store.addPoint(at, hidden);
  const std::uint32_t door = document.blocks.addDefinition("Door", "", {0, 0});
  Vec2 c{2, 2};
  const std::uint64_t member = document.store.addLine(a, c, EntityStyle{});
  // As a component of the door this line belongs to the definition; it is reached through the
  // INSERT and must not appear in ENTITIES as well.
  document.blocks.addComponent(door, member, "", "");
  const std::uint64_t instance = document.blocks.addInstance(door, AffineFunction2D{}, 0, 0, "");
  // Block instances and plain entities are sorted together, so the instance needs a stored handle
  // too.
  document.blocks.findInstance(instance)->sourceHandle = 0x30;

  const std::vector<WrittenRecord> entities = entitiesOf(document);
  ASSERT_EQ(entities.size(), 3u);
  EXPECT_EQ(entities[0].type, "POINT");
  EXPECT_EQ(entities[1].type, "INSERT");
  EXPECT_EQ(entities[2].type, "LINE");
  // Fresh handles in file order; the stored handles only order.
  EXPECT_LT(std::stoul(entities[0].value(5), nullptr, 16),
            std::stoul(entities[2].value(5), nullptr, 16));
  // 100 is the handle of model space, which owns what stands in ENTITIES, the INSERT included.
  for (const WrittenRecord& entity : entities)
    EXPECT_EQ(entity.value(330), "100");
}

// A dimension is drawn by a block of its own, named *DKV and the entity's id. An empty override
// shows the measured value, so the block has a TEXT; a single space means no text, so it has none.
TEST(DxfEntityWriter, DimensionsReferTheirAnonymousBlock) {
  for (const char* override : {"", " "}) {
    SCOPED_TRACE(std::string("override '") + override + "'");
    Document document;
    Vec2 a{0, 0};
    Vec2 b{10, 0};
    Vec2 c{5, 3};
    const std::uint64_t id =
        document.store.addDimension(a, b, c, EntityStyle{}, 0, 0.0, "Standard", override, {});
    const std::string text = exportedText(document);
    const std::vector<WrittenRecord> records = dxfRecords(text);
    const std::vector<WrittenRecord> entities = sectionRecords(records, "ENTITIES");
    ASSERT_EQ(entities.size(), 1u);
    const std::string name = "*DKV" + std::to_string(id);
    EXPECT_EQ(entities[0].value(2), name);
    EXPECT_EQ(entities[0].value(70), "32");
    EXPECT_EQ(entities[0].value(10), "5");
    EXPECT_EQ(entities[0].value(11), "5");
    // The subclass markers run from general to special, so the last one tells the kind of
    // dimension.
    EXPECT_EQ(entities[0].values(100).back(), "AcDbRotatedDimension");

    // Collects the types inside the dimension's block. BLOCK turns collecting on before its own
    // record is stored and ENDBLK turns it off after, so both are in the list and the first drawn
    // piece is at index 1.
    std::vector<std::string> blockTypes;
    bool inside = false;
    for (const WrittenRecord& record : sectionRecords(records, "BLOCKS")) {
      if (record.type == "BLOCK") inside = record.value(2) == name;
      if (inside) blockTypes.push_back(record.type);
      if (record.type == "ENDBLK") inside = false;
    }
    // BLOCK, at least one line and ENDBLK. A fatal check, because blockTypes[1] is read below.
    ASSERT_GE(blockTypes.size(), 3u);
    const bool hasText =
        std::find(blockTypes.begin(), blockTypes.end(), "TEXT") != blockTypes.end();
    EXPECT_EQ(hasText, std::string(override) != " ");
    EXPECT_EQ(blockTypes[1], "LINE");
    const std::vector<WrittenRecord> blockRecords = recordsOfType(records, "BLOCK_RECORD");
    // The block of the dimension comes after those of the layouts and also needs its entry in the
    // BLOCK_RECORD table.
    EXPECT_EQ(blockRecords.back().value(2), name);
  }
}

// A definition may bear the name a dimension's block would take (a dimension read back as the
// picture of a block an earlier save wrote keeps it): the dimension's block then takes the first
// free "_" + number after it, in any letter case, and both are written.
TEST(DxfEntityWriter, ADimensionsBlockTakesANameNoDefinitionHas) {
  Document document;
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  Vec2 c{5, 3};
  const std::uint64_t id =
      document.store.addDimension(a, b, c, EntityStyle{}, 0, 0.0, "Standard", "", {});
  const std::string base = "*DKV" + std::to_string(id);
  // Takes the plain name and, in small letters, the one with "_1". The search must pass both, the
  // second despite its letter case, and end at "_2".
  for (const std::string& taken : {base, "*dkv" + std::to_string(id) + "_1"}) {
    Vec2 start{0, 20};
    Vec2 end{5, 20};
    const std::uint32_t picture = document.blocks.createDefinitionWithMembers(
        taken, {document.store.addLine(start, end, EntityStyle{})});
    // The pictures are placed too, so ENTITIES holds their INSERTs beside the dimension and the
    // loop below has to pick by type.
    document.blocks.addInstance(picture, AffineFunction2D{}, 0, 0, "");
  }
  const std::vector<WrittenRecord> records = dxfRecords(exportedText(document));
  std::vector<std::string> dimensionBlocks;
  for (const WrittenRecord& entity : sectionRecords(records, "ENTITIES")) {
    if (entity.type == "DIMENSION") dimensionBlocks.push_back(entity.value(2));
  }
  EXPECT_EQ(dimensionBlocks, std::vector<std::string>{base + "_2"});
  // A multiset, since a set would hide a block written twice under one name.
  std::multiset<std::string> blocks;
  for (const WrittenRecord& record : sectionRecords(records, "BLOCKS")) {
    if (record.type == "BLOCK") blocks.insert(record.value(2));
  }
  EXPECT_EQ(blocks.count(base), 1u);
  // The definition keeps its name in the letter case it was given.
  EXPECT_EQ(blocks.count("*dkv" + std::to_string(id) + "_1"), 1u);
  EXPECT_EQ(blocks.count(base + "_2"), 1u);
}

// An override in the MTEXT notation shows its paragraphs as lines: the block's text writes them
// as paragraph codes, never as line breaks that would end the group.
TEST(DxfEntityWriter, ADimensionOverrideOfTwoParagraphsStaysOneGroup) {
  Document document;
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  Vec2 c{5, 3};
  // "<>" stands for the measured value, here the distance 10 from a to b, written as 10.00. The \P
  // after it must come through as two characters, not as a line break.
  document.store.addDimension(a, b, c, EntityStyle{}, 0, 0.0, "Standard", "<>\\PTYP", {});
  const std::vector<WrittenRecord> texts =
      recordsOfType(dxfRecords(exportedText(document)), "TEXT");
  // The search covers the whole file. One TEXT shows that the paragraphs were not split into two
  // entities.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].value(1), "10.00\\PTYP");
}

// The block's text stands by its middle at the dimension's text middle point, centred both ways,
// so that a reader placing it by its alignment point draws it where the program does.
TEST(DxfEntityWriter, ADimensionsBlockTextIsPlacedByItsMiddle) {
  Document document;
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  Vec2 c{5, 3};
  document.store.addDimension(a, b, c, EntityStyle{}, 0, 0.0, "Standard", "", {});
  const std::vector<WrittenRecord> records = dxfRecords(exportedText(document));
  const std::vector<WrittenRecord> texts = recordsOfType(records, "TEXT");
  ASSERT_EQ(texts.size(), 1u);
  // Groups 72 and 73 hold the horizontal and vertical alignment: 1 is centred and 2 is middle.
  // With these set, a reader places the text by 11/21 and not by its insertion point.
  EXPECT_EQ(texts[0].value(72), "1");
  EXPECT_EQ(texts[0].value(73), "2");
  const std::vector<WrittenRecord> entities = sectionRecords(records, "ENTITIES");
  ASSERT_EQ(entities.size(), 1u);
  // Compared with the dimension's own text middle point, not with fixed numbers, so the two must
  // agree wherever the layout puts the text.
  EXPECT_EQ(texts[0].value(11), entities[0].value(11));
  EXPECT_EQ(texts[0].value(21), entities[0].value(21));
}

}  // namespace
}  // namespace kv::test
