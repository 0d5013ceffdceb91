// Drawings written by the DWG writer, read back by the bridge's LibreDWG decoder into staging
// files: every table and entity kind the writer carries must come back with its values.
#include "dwg/writer/dwg_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>

#include "dwg/convert/dwg_bridge_run.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"
#include "dwg/writer/dxf_to_dwg.h"
#include "dxf/aci_color.h"
#include "plot/plot_styles/plot_style_table.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::dwg {
namespace {

// Builds drawings in memory or from DXF text, writes them as DWG files and compares what is read
// back with what was put in. stageThroughBridge runs the bridge program on the file and loads the
// staging document it produces; kinds that the staging drops or changes are checked by node
// scripts reading the same DWG. The expected numbers in the tests come from everyKind, twoHatches
// and addedKinds, so a change to a builder needs a matching change in its test. Malformed drawings
// must be refused with an exact message and leave no file.
Entity entityOf(EntityKind kind, std::vector<Point3> points, std::string layer = "0") {
  Entity e;
  e.kind = kind;
  e.points = std::move(points);
  e.layer = std::move(layer);
  return e;
}

// Every kind the writer carries, with values that differ from their defaults.
Drawing everyKind() {
  Drawing d;
  d.linetypeScale = 2.5;
  // A positive dash length is drawn and a negative one is a gap. The pattern length is the sum
  // without signs: 1.0 + 0.5 = 1.5.
  d.linetypes.push_back(
      {.name = "DASHED", .description = "__ __", .patternLength = 1.5, .dashes = {1.0, -0.5}});
  // Layer "0" is not in this list, yet three layers are read back with it at index 0. Walls is
  // therefore index 1 and Hidden index 2 in the test.
  d.layers.push_back({.name = "Walls", .color = 1, .linetype = "DASHED", .lineweight = 50});
  d.layers.push_back({.name = "Hidden",
                      .color = 3,
                      .off = true,
                      .frozen = true,
                      .locked = true,
                      .plotted = false});
  d.styles.push_back({.name = "Notes", .font = "romans.shx", .widthFactor = 0.8});

  Block door{.name = "DOOR", .base = {1.0, 2.0, 0.0}};
  door.entities.push_back(entityOf(EntityKind::kLine, {{0, 0, 0}, {1, 0, 0}}));
  // The definition's text D1 is expected among the staged texts. The value D7 of the attribute on
  // the INSERT is not, because it is kept in that INSERT's attribute list.
  Entity tag = entityOf(EntityKind::kAttributeDefinition, {{0, 1, 0}});
  tag.tag = "NUMBER";
  tag.prompt = "Door number";
  tag.text = "D1";
  tag.height = 0.25;
  door.entities.push_back(tag);
  d.blocks.push_back(door);

  // These coordinates are exact in binary, which lets the test compare them with EXPECT_EQ and no
  // tolerance.
  Entity line = entityOf(EntityKind::kLine, {{0.125, -3.5, 0}, {10.75, 5.0, 0}}, "Walls");
  // Colour 3 differs from the 1 of layer Walls, so the read-back shows whether the entity's own
  // colour survived or the layer's was taken.
  line.color = 3;
  line.linetype = "DASHED";
  line.lineweight = 35;
  d.modelSpace.push_back(line);
  d.modelSpace.push_back(entityOf(EntityKind::kPoint, {{4, 5, 0}}));
  Entity circle = entityOf(EntityKind::kCircle, {{1, 2, 0}});
  circle.radius = 3.5;
  d.modelSpace.push_back(circle);
  Entity arc = entityOf(EntityKind::kArc, {{-1, -2, 0}});
  arc.radius = 2.0;
  arc.startAngle = 0.25;
  arc.endAngle = 2.5;
  d.modelSpace.push_back(arc);
  Entity ellipse = entityOf(EntityKind::kEllipse, {{3, 4, 0}});
  ellipse.second = {2, 1, 0};
  ellipse.radius = 0.5;
  ellipse.startAngle = 0.0;
  ellipse.endAngle = 2.0 * std::numbers::pi;
  d.modelSpace.push_back(ellipse);
  Entity lw = entityOf(EntityKind::kLwPolyline, {});
  // A bulge is the tangent of a quarter of the arc's angle and applies to the segment that starts
  // at its vertex. 0.5 gives about 106 degrees from (0, 0) to (5, 0).
  lw.vertices = {{.point = {0, 0, 0}, .startWidth = 1, .endWidth = 2, .bulge = 0.5},
                 {.point = {5, 0, 0}},
                 {.point = {5, 5, 0}}};
  lw.closed = true;
  d.modelSpace.push_back(lw);
  Entity old = entityOf(EntityKind::kPolyline2d, {});
  // Bulge 1.0 makes the segment from (2, 0) to (2, 2) a half circle of radius 1.
  old.vertices = {{.point = {0, 0, 0}}, {.point = {2, 0, 0}, .bulge = 1.0}, {.point = {2, 2, 0}}};
  d.modelSpace.push_back(old);
  Entity spatial = entityOf(EntityKind::kPolyline3d, {});
  spatial.vertices = {{.point = {0, 0, 1}}, {.point = {1, 1, 2}}};
  d.modelSpace.push_back(spatial);
  Entity spline = entityOf(EntityKind::kSpline, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}});
  // The degree is left at its default of 3. Four control points then need 4 + 3 + 1 = 8 knots, and
  // repeating each end value four times makes the curve start and end on its outer points.
  spline.knots = {0, 0, 0, 0, 1, 1, 1, 1};
  d.modelSpace.push_back(spline);
  Entity text = entityOf(EntityKind::kText, {{1, 1, 0}});
  text.text = "Gate \xEA\xB0\x80 \xC3\xA9";  // a Hangul syllable, then e-acute
  text.height = 2.5;
  text.rotation = 0.5;
  text.style = "Notes";
  d.modelSpace.push_back(text);
  Entity mtext = entityOf(EntityKind::kMText, {{2, 2, 0}});
  // The doubled backslash puts the two characters \P into the text, the MTEXT code for a new
  // paragraph. They are expected back unchanged.
  mtext.text = "First\\PSecond";
  mtext.height = 1.5;
  mtext.referenceWidth = 20.0;
  d.modelSpace.push_back(mtext);
  Entity insert = entityOf(EntityKind::kInsert, {{10, 10, 0}});
  insert.block = "DOOR";
  insert.scale = {-1.0, 1.0, 1.0};
  insert.rotation = 0.25;
  // The attribute belongs to the INSERT and is pushed into its list, not into model space.
  Entity number = entityOf(EntityKind::kAttribute, {{10, 11, 0}});
  number.tag = "NUMBER";
  number.text = "D7";
  number.height = 0.25;
  insert.attributes.push_back(number);
  d.modelSpace.push_back(insert);
  // Pushed after the INSERT with the attribute, because the test takes the first staged INSERT and
  // expects it to be that one.
  Entity grid = entityOf(EntityKind::kInsert, {{20, 0, 0}});
  grid.block = "DOOR";
  grid.columns = 3;
  grid.rows = 2;
  grid.columnSpacing = 4;
  grid.rowSpacing = 5;
  d.modelSpace.push_back(grid);
  // SOLID corners are not listed around the outline: the third lies opposite the first side's
  // start, so the square is (0, 0), (1, 0), (0, 1), (1, 1).
  d.modelSpace.push_back(
      entityOf(EntityKind::kSolid, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
  d.modelSpace.push_back(
      entityOf(EntityKind::kFace3d, {{0, 0, 1}, {1, 0, 1}, {1, 1, 2}, {0, 1, 2}}));
  // For a RAY and an XLINE the second point is a direction of length 1, not another position on
  // the line.
  d.modelSpace.push_back(entityOf(EntityKind::kRay, {{1, 1, 0}, {1, 0, 0}}));
  d.modelSpace.push_back(entityOf(EntityKind::kXLine, {{2, 2, 0}, {0, 1, 0}}));
  // The only paper space entity. It is the second of the two circles the test counts, so losing
  // paper space would show there.
  Entity paperCircle = entityOf(EntityKind::kCircle, {{50, 50, 0}});
  paperCircle.radius = 10;
  d.paperSpace.push_back(paperCircle);
  return d;
}

// A solid hatch bounded by a polyline path with one bulge, and a pattern hatch bounded by a
// loop of a line, a circular arc and an elliptic arc.
Drawing twoHatches() {
  Drawing d;
  Entity solid(EntityKind::kHatch);
  solid.patternName = "SOLID";
  solid.solidFill = true;
  HatchPath outline{.flags = 3};
  outline.vertices = {{.point = {0, 0, 0}},
                      {.point = {10, 0, 0}, .bulge = 1.0},
                      {.point = {10, 10, 0}},
                      {.point = {0, 10, 0}}};
  solid.paths.push_back(outline);
  d.modelSpace.push_back(solid);

  Entity pattern(EntityKind::kHatch);
  pattern.layer = "0";
  pattern.patternName = "ANSI31";
  pattern.patternAngle = 0.25;
  pattern.patternScale = 2.0;
  pattern.elevation = 0.0;
  HatchPath loop{.flags = 1};
  HatchEdge base{.kind = HatchEdgeKind::kLine, .first = {20, 0, 0}, .second = {40, 0, 0}};
  // Half a circle of radius 10 about (30, 0), from (40, 0) over the top back to (20, 0).
  HatchEdge dome{.kind = HatchEdgeKind::kCircularArc,
                 .first = {30, 0, 0},
                 .radius = 10.0,
                 .startAngle = 0.0,
                 .endAngle = std::numbers::pi};
  // The edges follow each other head to tail: the base ends at (40, 0), where the dome starts, and
  // the dome ends at x = 30 + 10 * cos(pi) = 20, where the base starts.
  loop.edges = {base, dome};
  pattern.paths.push_back(loop);
  // For the elliptic edge, second is the major semi-axis as a vector from the centre and radius is
  // the ratio of the minor one to it: 4 * 0.5 = 2.
  HatchPath oval{.flags = 0};
  // A whole ellipse about (30, 4), semi-axes 4 and 2, inside the dome.
  oval.edges = {HatchEdge{.kind = HatchEdgeKind::kEllipticArc,
                          .first = {30, 4, 0},
                          .second = {4, 0, 0},
                          .radius = 0.5,
                          .startAngle = 0.0,
                          .endAngle = 2.0 * std::numbers::pi}};
  pattern.paths.push_back(oval);
  // Both lines run at 45 degrees with an offset at right angles to them, so neighbours are about
  // 0.707 apart. The first has no dashes and is continuous; the second is shifted by 0.25 and
  // dashed, so the test can tell them apart.
  pattern.patternLines = {
      {.angle = std::numbers::pi / 4, .base = {0, 0, 0}, .offset = {-0.5, 0.5, 0}, .dashes = {}},
      {.angle = std::numbers::pi / 4,
       .base = {0.25, 0, 0},
       .offset = {-0.5, 0.5, 0},
       .dashes = {1.0, -0.5}}};
  // The seed lies in the filled area: 1 from the dome's centre and below the oval, which starts at
  // y = 2.
  pattern.seeds = {{30, 1, 0}};
  d.modelSpace.push_back(pattern);
  return d;
}

// The kinds that need more than one object or a class: dimensions with their blocks, a wipeout,
// an external reference, a clipped INSERT, a MINSERT with an attribute, a SPLINE known by its fit
// points, and the two mesh polylines.
Drawing addedKinds() {
  Drawing d;
  Block door{.name = "DOOR", .base = {0.0, 0.0, 0.0}};
  door.entities.push_back(entityOf(EntityKind::kLine, {{0, 0, 0}, {4, 0, 0}}));
  Entity tag = entityOf(EntityKind::kAttributeDefinition, {{0, 1, 0}});
  tag.tag = "NUMBER";
  tag.height = 0.5;
  door.entities.push_back(tag);
  d.blocks.push_back(door);
  // A dimension names a block that holds its drawn picture. That block has to be in the drawing,
  // since the writer refuses a dimension whose block it cannot find.
  Block linear{.name = "*D1"};
  linear.entities.push_back(entityOf(EntityKind::kLine, {{0, 5, 0}, {10, 5, 0}}));
  d.blocks.push_back(linear);
  Block radial{.name = "*D2"};
  radial.entities.push_back(entityOf(EntityKind::kLine, {{20, 20, 0}, {23, 24, 0}}));
  d.blocks.push_back(radial);
  d.blocks.push_back({.name = "SITE",
                      .base = {5.0, 6.0, 0.0},
                      .externalReference = true,
                      .referencePath = "survey/site.dwg"});

  Entity rotated(EntityKind::kDimension);
  rotated.block = "*D1";
  rotated.dimensionFlags = 32;
  // The point slots have fixed meanings, so the list is brought to its full length before single
  // slots are set by index. Slots not set stay at the origin.
  rotated.points.assign(kDimensionPointCount, {});
  rotated.points[0] = {10, 5, 0};  // dimension line
  rotated.points[1] = {5, 6, 0};   // text
  rotated.points[3] = {0, 0, 0};   // first extension line
  rotated.points[4] = {10, 0, 0};  // second
  rotated.text = "<> mm";
  rotated.dimensionStyle = "ISO-25";
  d.modelSpace.push_back(rotated);
  d.styles.push_back({.name = "Notes", .font = "romans.shx"});
  // The values are pairs of a DXF group code and a number: 140 comes back as TextHeight, 41 as
  // ArrowSize, 271 as DecimalPlaces and 73 as TextInsideHorizontal. Variables not listed take
  // defaults, as ExtensionLineOffset does with 0.625.
  d.dimensionStyles.push_back({.name = "ISO-25",
                               .postfix = "mm",
                               .textStyle = "Notes",
                               .values = {{140, 3.5}, {41, 1.75}, {271, 3}, {73, 1}}});
  // No dimension style is named here on purpose; the test expects it back as Standard.
  Entity radius(EntityKind::kDimension);
  radius.dimensionKind = DimensionKind::kRadius;
  radius.block = "*D2";
  radius.points.assign(kDimensionPointCount, {});
  radius.points[0] = {20, 20, 0};  // centre
  radius.points[1] = {24, 25, 0};
  radius.points[5] = {23, 24, 0};  // on the arc
  d.modelSpace.push_back(radius);

  Entity wipeout(EntityKind::kWipeout);
  // The three entries are a corner and the two side vectors of the frame: it starts at (30, 0) and
  // is 8 wide and 4 high.
  wipeout.points = {{30, 0, 0}, {8, 0, 0}, {0, 4, 0}};
  wipeout.second = {1, 1, 0};
  // Pixel coordinates run from -0.5 to 0.5 across the single pixel. (-0.5, -0.5) lands on (30, 0),
  // (0.5, -0.5) on (38, 0) and (0.0, 0.5) on (34, 4).
  wipeout.pixelClip = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.0, 0.5, 0}};
  d.modelSpace.push_back(wipeout);

  Entity clipped = entityOf(EntityKind::kInsert, {{40, 0, 0}});
  clipped.block = "DOOR";
  // The boundary is shared and constant, so copies of the entity refer to the same polygon. Its
  // four corners are what the SPATIAL_FILTER check looks for.
  clipped.clip = std::make_shared<const ClipBoundary>(
      ClipBoundary{.polygon = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}});
  d.modelSpace.push_back(clipped);
  Entity grid = entityOf(EntityKind::kInsert, {{50, 0, 0}});
  grid.block = "DOOR";
  grid.columns = 3;
  grid.rows = 2;
  grid.columnSpacing = 6;
  grid.rowSpacing = 3;
  Entity number = entityOf(EntityKind::kAttribute, {{50, 1, 0}});
  number.tag = "NUMBER";
  number.text = "G-1";
  number.height = 0.5;
  grid.attributes.push_back(number);
  d.modelSpace.push_back(grid);
  Entity site = entityOf(EntityKind::kInsert, {{0, 0, 0}});
  site.block = "SITE";
  d.modelSpace.push_back(site);

  Entity fit(EntityKind::kSpline);
  // Only fit points are given, with no knots or control points, so the curve has to be worked out
  // before it can be staged as a spline.
  fit.fitPoints = {{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}};
  d.modelSpace.push_back(fit);

  Entity faces(EntityKind::kPolyfaceMesh);
  faces.vertices = {
      {.point = {0, 0, 0}}, {.point = {1, 0, 0}}, {.point = {1, 1, 1}}, {.point = {0, 1, 1}}};
  // Faces name vertices counting from 1, and a negative number hides the edge that starts at that
  // vertex. -4 is vertex 4 with the edge from it back to vertex 1 hidden.
  faces.faces = {{1, 2, 3, -4}};
  d.modelSpace.push_back(faces);
  Entity mesh(EntityKind::kPolygonMesh);
  mesh.meshFlags = 16;
  mesh.meshM = 2;
  mesh.meshN = 3;
  // The 2 by 3 grid needs six vertices, with the N direction running fastest: i = 4 gives (1, 1,
  // 4). The z value is the index, so no two vertices are alike.
  for (int i = 0; i < 6; ++i)
    mesh.vertices.push_back({.point = {double(i % 3), double(i / 3), double(i)}});
  d.modelSpace.push_back(mesh);
  return d;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the caller still gets a document, possibly an empty one, so the tests assert counts and pointers
// before using entries. The staging file has a fixed name, so a second call with the same
// directory writes to the same path.
DwgStagingDocument stageThroughBridge(const test::TempDir& dir, const std::filesystem::path& dwg) {
  const std::filesystem::path staging = dir / "document.kvdwg";
  std::string error;
  EXPECT_TRUE(
      bridgeToStaging(KV_DWG_BRIDGE_PROGRAM, dwg, staging, 7, 1, false, 0, 0, nullptr, &error))
      << error;
  DwgStagingDocument document;
  EXPECT_TRUE(readDwgStagingFile(staging, document, &error)) << error;
  return document;
}

// The second, independent reader reads the file and prints each of the lines.
void expectSecondReaderLines(const std::filesystem::path& dwg,
                             std::initializer_list<const char*> lines) {
  const test::ToolResult second = test::runTool(
      {"node", KV_SOURCE_DIR "/tests/dwg/second_reader/read_dwg.mjs", dwg.string()}, 60);
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(second.exitCode, 0) << second.output;
  for (const char* line : lines)
    EXPECT_NE(second.output.find(std::string("\n") + line + "\n"), std::string::npos)
        << line << "\n"
        << second.output;
}

// The staged entities form one flat list, so the count takes in those of blocks and paper space as
// well as model space.
std::size_t countOf(const DwgStagingDocument& doc, DwgStagedType type) {
  return static_cast<std::size_t>(std::count_if(
      doc.entities.begin(), doc.entities.end(),
      [&](const DwgStagedEntity& e) { return e.type == static_cast<std::uint8_t>(type); }));
}

// Returns a pointer into the document's own list, or null when no entity has the type. The
// document has to outlive it and its list must not grow meanwhile.
const DwgStagedEntity* firstOf(const DwgStagingDocument& doc, DwgStagedType type) {
  for (const DwgStagedEntity& e : doc.entities)
    if (e.type == static_cast<std::uint8_t>(type)) return &e;
  return nullptr;
}

TEST(DwgFileWriter, EveryKindReadsBackThroughLibreDwg) {
  test::TempDir dir;
  const std::filesystem::path dwg = dir / "every.dwg";
  std::string error;
  ASSERT_TRUE(writeDwgR2000File(everyKind(), dwg, &error)) << error;
  // A DWG file begins with its version mark, and AC1015 is the one of R2000.
  EXPECT_EQ(test::readFileBytes(dwg).substr(0, 6), "AC1015");
  const DwgStagingDocument doc = stageThroughBridge(dir, dwg);

  EXPECT_EQ(doc.linetypeScale, 2.5);
  ASSERT_EQ(doc.layers.size(), 3u);
  EXPECT_EQ(doc.layers[1].name, "Walls");
  // Layer and entity colours are staged as RGB: index 1 of Walls comes back as red.
  EXPECT_EQ(doc.layers[1].colour, 0xFF0000u);
  EXPECT_EQ(doc.layers[1].linetypeName, "DASHED");
  EXPECT_EQ(doc.layers[1].sourceLineweight, 50);
  EXPECT_EQ(doc.layers[2].name, "Hidden");
  EXPECT_FALSE(doc.layers[2].on);
  EXPECT_TRUE(doc.layers[2].frozen);
  EXPECT_TRUE(doc.layers[2].locked);
  EXPECT_FALSE(doc.layers[2].plot);

  const auto door = std::find_if(doc.blocks.begin(), doc.blocks.end(),
                                 [](const DwgStagedBlock& b) { return b.name == "DOOR"; });
  ASSERT_NE(door, doc.blocks.end());
  EXPECT_EQ(door->basePoint.x, 1.0);
  EXPECT_EQ(door->basePoint.y, 2.0);

  const DwgStagedEntity* line = firstOf(doc, DwgStagedType::Line);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->layerIndex, 1u);
  EXPECT_EQ(line->firstPoint.x, 0.125);
  EXPECT_EQ(line->secondPoint.y, 5.0);
  EXPECT_FALSE(line->colourByLayer);
  // Green is colour index 3, the line's own, where layer Walls would have given red.
  EXPECT_EQ(line->colour, 0x00FF00u);

  const DwgStagedEntity* arc = firstOf(doc, DwgStagedType::Arc);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->radius, 2.0);
  EXPECT_DOUBLE_EQ(arc->startAngle, 0.25);
  EXPECT_DOUBLE_EQ(arc->endAngle, 2.5);

  // Sorted before comparing, so the test does not depend on the order in which blocks and model
  // space are staged.
  std::vector<std::string> texts;
  for (const DwgStagedEntity& e : doc.entities)
    if (!e.text.empty()) texts.push_back(e.text);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts,
            (std::vector<std::string>{"D1", "First\\PSecond", "Gate \xEA\xB0\x80 \xC3\xA9"}));

  EXPECT_EQ(countOf(doc, DwgStagedType::Circle), 2u);
  EXPECT_EQ(countOf(doc, DwgStagedType::Point), 1u);
  EXPECT_EQ(countOf(doc, DwgStagedType::Insert), 2u);
  const DwgStagedEntity* insert = firstOf(doc, DwgStagedType::Insert);
  ASSERT_NE(insert, nullptr);
  // The negative scale mirrors the block and has to keep its sign; turning it into a positive
  // scale with another rotation would fail here.
  EXPECT_EQ(insert->scaleX, -1.0);
  EXPECT_DOUBLE_EQ(insert->rotation, 0.25);
  ASSERT_EQ(insert->attributes.size(), 1u);
  EXPECT_EQ(insert->attributes[0].tag, "NUMBER");
  EXPECT_EQ(insert->attributes[0].value, "D7");
  EXPECT_EQ(countOf(doc, DwgStagedType::Solid), 1u);
  EXPECT_EQ(countOf(doc, DwgStagedType::MText), 1u);
  // The ellipse, both polylines of the plane, the 3D polyline and the spline.
  EXPECT_EQ(countOf(doc, DwgStagedType::Polyline), 5u);

  // The kinds the import stages as something else, counted by the second reader.
  expectSecondReaderLines(dwg, {"read ok", "count 3DFACE 1", "count RAY 1", "count XLINE 1",
                                "count ELLIPSE 1", "count SPLINE 1"});
}

// The layer table of a DXF as the program's own DXF export writes it: colour number 7 as a
// placeholder and the colour in group 420, layer "0" among the coloured ones.
TEST(DwgFileWriter, LayerColoursOfADxfComeBackFromItsDwg) {
  struct Case {
    const char* name;
    const char* colourNumber;
    const char* trueColour;  // null: no group 420
    std::uint32_t expected;
  };
  // Group 420 holds RGB as one decimal number: 16711680 is 0xFF0000 and 4259584 is 0x40FF00. The
  // DWG layer keeps a colour index, so 0x1192EE, which no index matches, comes back as the RGB of
  // its nearest index.
  const Case cases[] = {
      {"0", "7", "16711680", 0xFF0000},                          // red, on layer "0"
      {"Walls", "7", "4259584", 0x40FF00},                       // the colour of index 80
      {"Hidden", "-7", "255", 0x0000FF},                         // blue and switched off
      {"Plain", "3", nullptr, 0x00FF00},                         // an index alone
      {"Mist", "7", "1151726", aciToRgb(nearestAci(0x1192EE))},  // no index has it: the nearest
  };
  // DXF text alternates a line with a group code and a line with its value. Group 2 names the
  // layer, 62 is its colour number and 420 its true colour.
  std::string text = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
  for (const Case& c : cases) {
    text += std::string("0\nLAYER\n2\n") + c.name + "\n70\n0\n62\n" + c.colourNumber + "\n";
    if (c.trueColour) text += std::string("420\n") + c.trueColour + "\n";
  }
  text +=
      "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nWalls\n10\n0\n20\n0\n"
      "11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";
  test::TempDir dir;
  test::writeFileBytes(dir / "layers.dxf", text);
  std::string error;
  ASSERT_TRUE(convertDxfToDwg(dir / "layers.dxf", dir / "layers.dwg", &error)) << error;
  const DwgStagingDocument doc = stageThroughBridge(dir, dir / "layers.dwg");

  // The DXF lists layer "0" itself, so the writer must use that record and not add a second one;
  // otherwise six layers would come back.
  ASSERT_EQ(doc.layers.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = std::find_if(doc.layers.begin(), doc.layers.end(),
                                    [&](const DwgStagedLayer& l) { return l.name == c.name; });
    ASSERT_NE(found, doc.layers.end());
    EXPECT_EQ(found->colour, c.expected);
    // A minus sign on the colour number means the layer is switched off. It must not affect the
    // colour, which for Hidden comes from group 420.
    EXPECT_EQ(found->on, c.colourNumber[0] != '-');
  }
}

TEST(DwgFileWriter, HatchesKeepTheirBoundariesAndPatterns) {
  test::TempDir dir;
  const std::filesystem::path dwg = dir / "hatches.dwg";
  std::string error;
  ASSERT_TRUE(writeDwgR2000File(twoHatches(), dwg, &error)) << error;
  const DwgStagingDocument doc = stageThroughBridge(dir, dwg);
  ASSERT_EQ(countOf(doc, DwgStagedType::Hatch), 2u);

  // The solid hatch was pushed first, so the first staged hatch is expected to be that one; the
  // pattern hatch is picked by its solid flag.
  const DwgStagedEntity* solid = firstOf(doc, DwgStagedType::Hatch);
  ASSERT_NE(solid, nullptr);
  EXPECT_TRUE(solid->solid);
  EXPECT_EQ(solid->patternName, "SOLID");
  ASSERT_EQ(solid->paths.size(), 1u);
  // The bulge of 1 between (10, 0) and (10, 10) is a half circle about (10, 5) reaching x = 15.
  double reach = 0.0;
  for (const Vec2& p : solid->paths[0]) {
    reach = std::max(reach, p.x);
    // Arcs are staged as a run of points. Those right of x = 10 must lie on the circle of radius 5
    // about (10, 5).
    if (p.x > 10.0) {
      EXPECT_NEAR(std::hypot(p.x - 10.0, p.y - 5.0), 5.0, 1e-9);
    }
  }
  // Without this check a path that lost its arc would pass, since the loop above would find no
  // point beyond x = 10.
  EXPECT_NEAR(reach, 15.0, 1e-9);

  const DwgStagedEntity* pattern = &*std::find_if(
      doc.entities.begin(), doc.entities.end(),
      [](const DwgStagedEntity& e) { return isType(e, DwgStagedType::Hatch) && !e.solid; });
  EXPECT_EQ(pattern->patternName, "ANSI31");
  EXPECT_DOUBLE_EQ(pattern->patternScale, 2.0);
  EXPECT_DOUBLE_EQ(pattern->patternAngle, 0.25);
  ASSERT_EQ(pattern->patternLines.size(), 2u);
  EXPECT_DOUBLE_EQ(pattern->patternLines[1].angle, std::numbers::pi / 4);
  EXPECT_EQ(pattern->patternLines[1].basePoint.x, 0.25);
  EXPECT_EQ(pattern->patternLines[1].offset.y, 0.5);
  EXPECT_EQ(pattern->patternLines[1].dashLengths, (std::vector<double>{1.0, -0.5}));
  EXPECT_TRUE(pattern->patternLines[0].dashLengths.empty());
  ASSERT_EQ(pattern->paths.size(), 2u);
  for (const Vec2& p : pattern->paths[0]) {
    // Points above the base belong to the dome and must be 10 from its centre (30, 0). Points of
    // the straight base have y = 0 and are left out.
    if (p.y > 0.0) {
      EXPECT_NEAR(std::hypot(p.x - 30.0, p.y), 10.0, 1e-9);
    }
    // The end of the dome is computed from sin(pi), which is not exactly 0 in floating point, so a
    // tiny negative y is let through.
    EXPECT_GE(p.y, -1e-12);
  }
  for (const Vec2& p : pattern->paths[1]) {
    // u and v scale the oval to a circle of radius 1, with 4 and 2 as its semi-axes, so each point
    // must satisfy u * u + v * v = 1.
    const double u = (p.x - 30.0) / 4.0;
    const double v = (p.y - 4.0) / 2.0;
    EXPECT_NEAR(u * u + v * v, 1.0, 1e-9);
  }
}

TEST(DwgFileWriter, DimensionsWipeoutsReferencesClipsAndMeshesReadBack) {
  test::TempDir dir;
  const std::filesystem::path dwg = dir / "added.dwg";
  std::string error;
  ASSERT_TRUE(writeDwgR2000File(addedKinds(), dwg, &error)) << error;
  const DwgStagingDocument doc = stageThroughBridge(dir, dwg);

  ASSERT_EQ(countOf(doc, DwgStagedType::Dimension), 2u);
  const DwgStagedEntity* rotated = firstOf(doc, DwgStagedType::Dimension);
  // Kind 0 is the rotated dimension, whose builder leaves dimensionKind at its default; the radius
  // dimension is found by kind 4.
  EXPECT_EQ(rotated->dimensionKind, 0);
  EXPECT_EQ(rotated->dimensionStyle, "ISO-25");
  EXPECT_EQ(rotated->textOverride, "<> mm");
  // The staging orders the points differently from the writer: secondPoint is the second extension
  // line's origin (10, 0), slot 4, and thirdPoint the dimension line point (10, 5), slot 0.
  EXPECT_EQ(rotated->secondPoint.x, 10.0);
  EXPECT_EQ(rotated->thirdPoint.y, 5.0);
  const DwgStagedEntity* radius =
      &*std::find_if(doc.entities.begin(), doc.entities.end(), [](const DwgStagedEntity& e) {
        return isType(e, DwgStagedType::Dimension) && e.dimensionKind == 4;
      });
  // For a radius dimension firstPoint is the point on the arc, slot 5, secondPoint the centre,
  // slot 0, and thirdPoint the text position, slot 1.
  EXPECT_EQ(radius->firstPoint.x, 23.0);
  EXPECT_EQ(radius->secondPoint.x, 20.0);
  EXPECT_EQ(radius->thirdPoint.y, 25.0);

  EXPECT_EQ(radius->dimensionStyle, "Standard");
  const auto iso = std::find_if(doc.dimStyles.begin(), doc.dimStyles.end(),
                                [](const DwgStagedDimStyle& s) { return s.name == "ISO-25"; });
  ASSERT_NE(iso, doc.dimStyles.end());
  // The variables are pairs of name and text, so numbers are compared as strings. at() throws for
  // a name that was not staged, which fails the test.
  const std::map<std::string, std::string> variables(iso->variables.begin(), iso->variables.end());
  EXPECT_EQ(variables.at("TextHeight"), "3.5");
  EXPECT_EQ(variables.at("ArrowSize"), "1.75");
  EXPECT_EQ(variables.at("DecimalPlaces"), "3");
  EXPECT_EQ(variables.at("TextInsideHorizontal"), "True");
  EXPECT_EQ(variables.at("ExtensionLineOffset"), "0.625");  // a default
  EXPECT_EQ(variables.at("PostFix"), "mm");

  // The wipeout's pixel polygon lands on the frame: u is 8 wide, v 4 high.
  const DwgStagedEntity* wipeout = firstOf(doc, DwgStagedType::Wipeout);
  ASSERT_NE(wipeout, nullptr);
  ASSERT_EQ(wipeout->paths.size(), 1u);
  ASSERT_EQ(wipeout->paths[0].size(), 3u);
  EXPECT_EQ(wipeout->paths[0][0].x, 30.0);
  EXPECT_EQ(wipeout->paths[0][1].x, 38.0);
  EXPECT_EQ(wipeout->paths[0][2].y, 4.0);

  const auto site = std::find_if(doc.blocks.begin(), doc.blocks.end(),
                                 [](const DwgStagedBlock& b) { return b.name == "SITE"; });
  ASSERT_NE(site, doc.blocks.end());
  EXPECT_TRUE(site->isReference);
  EXPECT_FALSE(site->isOverlay);
  EXPECT_EQ(site->referencePath, "survey/site.dwg");
  for (const char* name : {"*D1", "*D2"})
    EXPECT_NE(std::find_if(doc.blocks.begin(), doc.blocks.end(),
                           [&](const DwgStagedBlock& b) { return b.name == name; }),
              doc.blocks.end())
        << name;

  // Three INSERTs are in the drawing, and the one with 3 columns is the grid. It carries both an
  // array and an attribute, and neither may be lost.
  const DwgStagedEntity* grid = &*std::find_if(
      doc.entities.begin(), doc.entities.end(),
      [](const DwgStagedEntity& e) { return isType(e, DwgStagedType::Insert) && e.columns == 3; });
  EXPECT_EQ(grid->rows, 2);
  EXPECT_EQ(grid->columnSpacing, 6.0);
  ASSERT_EQ(grid->attributes.size(), 1u);
  EXPECT_EQ(grid->attributes[0].value, "G-1");

  // The fit-point spline comes back as the curve through its points.
  const DwgStagedEntity* fit = firstOf(doc, DwgStagedType::Polyline);
  ASSERT_NE(fit, nullptr);
  ASSERT_TRUE(fit->spline.has_value());

  // What the staging leaves out, straight from LibreDWG: the clip and the meshes.
  const test::ToolResult probe = test::runTool(
      {"node", KV_SOURCE_DIR "/tests/dwg/writer/libredwg_objects.mjs", dwg.string()}, 60);
  ASSERT_EQ(probe.exitCode, 0) << probe.output;
  std::map<std::string, std::vector<std::string>> objects;
  std::istringstream lines(probe.output);
  // Each useful line is an object type, a space and its data as JSON. Only the first space splits
  // it, and lines without a space are skipped.
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    if (space != std::string::npos)
      objects[line.substr(0, space)].push_back(line.substr(space + 1));
  }
  // Looking up a type that was not printed adds an empty list, so a missing object shows as size 0
  // and not as an exception.
  ASSERT_EQ(objects["SPATIAL_FILTER"].size(), 1u) << probe.output;
  EXPECT_NE(objects["SPATIAL_FILTER"][0].find("\"num_clip_verts\":4"), std::string::npos);
  EXPECT_NE(objects["SPATIAL_FILTER"][0].find("{\"x\":2,\"y\":2}"), std::string::npos)
      << objects["SPATIAL_FILTER"][0];
  EXPECT_EQ(objects["DICTIONARY"].size(), 2u);
  ASSERT_EQ(objects["POLYLINE_PFACE"].size(), 1u);
  EXPECT_EQ(objects["POLYLINE_PFACE"][0], R"({"numverts":4,"numfaces":1})");
  EXPECT_EQ(objects["VERTEX_PFACE"].size(), 4u);
  // Polyface corners and faces are separate records: four vertices and one face here.
  EXPECT_EQ(objects["VERTEX_PFACE_FACE"].size(), 1u);
  ASSERT_EQ(objects["POLYLINE_MESH"].size(), 1u);
  EXPECT_NE(objects["POLYLINE_MESH"][0].find(R"("num_m_verts":2,"num_n_verts":3)"),
            std::string::npos);
  // M times N vertices, 2 * 3 = 6.
  EXPECT_EQ(objects["VERTEX_MESH"].size(), 6u);

  // libdxfrw reads the file whole; it knows neither wipeouts nor polygon meshes.
  expectSecondReaderLines(dwg, {"read ok", "count DIMENSION 2", "count INSERT 3",
                                "count POLYLINE 1", "count SPLINE 1", "block SITE"});
}

// Knots and control points of 0 and 1 take two bits each in their shortest form; LibreDWG must
// still read such a spline back with all of them.
TEST(DwgFileWriter, SplinesOfZerosAndOnesKeepTheirControlPoints) {
  struct Case {
    const char* name;
    Entity spline;
    std::vector<Vec2> control;
  };
  // A spline needs as many knots as control points plus degree plus 1: 2 + 1 + 1 = 4 here, 8 for
  // the cubic and 6 for the rational one.
  Entity line = entityOf(EntityKind::kSpline, {{0, 0, 0}, {1, 1, 0}});
  line.degree = 1;
  line.knots = {0, 0, 1, 1};
  Entity cubic = entityOf(EntityKind::kSpline, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}});
  cubic.knots = {0, 0, 0, 0, 1, 1, 1, 1};
  Entity rational = entityOf(EntityKind::kSpline, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  rational.degree = 2;
  rational.knots = {0, 0, 0, 1, 1, 1};
  // Equal weights leave the shape as it is but make the spline rational, so the weights have to be
  // written without upsetting the points after them.
  rational.weights = {1, 1, 1};
  const Case cases[] = {
      {"degree 1 of two points", line, {{0, 0}, {1, 1}}},
      {"cubic", cubic, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}},
      {"rational", rational, {{0, 0}, {1, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    d.modelSpace.push_back(c.spline);
    // Each case gets its own directory, so a failed bridge run cannot pick up the staging file of
    // the case before.
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(writeDwgR2000File(d, dir / "spline.dwg", &error)) << error;
    const DwgStagingDocument doc = stageThroughBridge(dir, dir / "spline.dwg");
    const DwgStagedEntity* staged = firstOf(doc, DwgStagedType::Polyline);
    // An ASSERT would end the whole test; this reports the failure, skips the lines below that
    // need the spline and goes on to the next case.
    if (staged == nullptr || !staged->spline) {
      ADD_FAILURE() << "the spline was not staged";
      continue;
    }
    EXPECT_EQ(staged->spline->degree, static_cast<std::uint32_t>(c.spline.degree));
    // Compared without tolerance and in the plane only, since the staged points have no z.
    EXPECT_EQ(staged->spline->controlPoints, c.control);
    EXPECT_EQ(staged->spline->knots, c.spline.knots);
  }
}

TEST(DwgFileWriter, MalformedAddedKindsAreRefusedByName) {
  struct Case {
    const char* label;
    Entity entity;
    const char* message;
  };
  Entity face(EntityKind::kPolyfaceMesh);
  face.vertices = {{.point = {0, 0, 0}}};
  // The face names vertex 2 while only one exists. The zeros are unused corners and must not be
  // reported as missing vertices.
  face.faces = {{1, 2, 0, 0}};
  Entity mesh(EntityKind::kPolygonMesh);
  mesh.meshM = 2;
  mesh.meshN = 2;
  // A 2 by 2 mesh needs four vertices and gets one.
  mesh.vertices = {{.point = {0, 0, 0}}};
  Entity dimension(EntityKind::kDimension);
  dimension.block = "MISSING";
  // The points have their full length, so the missing block is the only thing wrong with this
  // dimension.
  dimension.points.assign(kDimensionPointCount, {});
  Entity clipped = entityOf(EntityKind::kInsert, {{0, 0, 0}});
  clipped.block = "B";
  // One point is below the minimum of two for a clip boundary.
  clipped.clip = std::make_shared<const ClipBoundary>(ClipBoundary{.polygon = {{0, 0, 0}}});
  const Case cases[] = {
      {"face", face, "DWG export: polyface mesh face names a missing vertex"},
      {"mesh", mesh, "DWG export: polygon mesh vertices do not fill its M by N grid"},
      {"dimension", dimension, "DWG export cannot find block MISSING of a DIMENSION"},
      {"clip", clipped, "DWG export: XCLIP boundary needs 2 to 32767 points"},
  };
  for (const Case& c : cases) {
    Drawing d;
    // Block B is there for the clipped INSERT, which would otherwise fail for its missing block
    // before its boundary mattered.
    d.blocks.push_back({.name = "B"});
    d.modelSpace.push_back(c.entity);
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(writeDwgR2000File(d, dir / "x.dwg", &error)) << c.label;
    EXPECT_EQ(error, c.message) << c.label;
    // A refused drawing must not leave a partly written or empty file at the target path.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.dwg")) << c.label;
  }
}

}  // namespace
}  // namespace kv::dwg
