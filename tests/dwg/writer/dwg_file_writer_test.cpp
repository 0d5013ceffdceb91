// Drawings written by the DWG writer, read back by the bridge's LibreDWG decoder into staging
// files: every table and entity kind the writer carries must come back with its values.
#include "dwg/writer/dwg_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "dwg/convert/dwg_bridge_run.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::dwg {
namespace {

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
  d.linetypes.push_back(
      {.name = "DASHED", .description = "__ __", .patternLength = 1.5, .dashes = {1.0, -0.5}});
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
  Entity tag = entityOf(EntityKind::kAttributeDefinition, {{0, 1, 0}});
  tag.tag = "NUMBER";
  tag.prompt = "Door number";
  tag.text = "D1";
  tag.height = 0.25;
  door.entities.push_back(tag);
  d.blocks.push_back(door);

  Entity line = entityOf(EntityKind::kLine, {{0.125, -3.5, 0}, {10.75, 5.0, 0}}, "Walls");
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
  lw.vertices = {{.point = {0, 0, 0}, .startWidth = 1, .endWidth = 2, .bulge = 0.5},
                 {.point = {5, 0, 0}},
                 {.point = {5, 5, 0}}};
  lw.closed = true;
  d.modelSpace.push_back(lw);
  Entity old = entityOf(EntityKind::kPolyline2d, {});
  old.vertices = {{.point = {0, 0, 0}}, {.point = {2, 0, 0}, .bulge = 1.0}, {.point = {2, 2, 0}}};
  d.modelSpace.push_back(old);
  Entity spatial = entityOf(EntityKind::kPolyline3d, {});
  spatial.vertices = {{.point = {0, 0, 1}}, {.point = {1, 1, 2}}};
  d.modelSpace.push_back(spatial);
  Entity spline = entityOf(EntityKind::kSpline, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}});
  spline.knots = {0, 0, 0, 0, 1, 1, 1, 1};
  d.modelSpace.push_back(spline);
  Entity text = entityOf(EntityKind::kText, {{1, 1, 0}});
  text.text = "Gate \xEA\xB0\x80 \xC3\xA9";  // a Hangul syllable, then e-acute
  text.height = 2.5;
  text.rotation = 0.5;
  text.style = "Notes";
  d.modelSpace.push_back(text);
  Entity mtext = entityOf(EntityKind::kMText, {{2, 2, 0}});
  mtext.text = "First\\PSecond";
  mtext.height = 1.5;
  mtext.referenceWidth = 20.0;
  d.modelSpace.push_back(mtext);
  Entity insert = entityOf(EntityKind::kInsert, {{10, 10, 0}});
  insert.block = "DOOR";
  insert.scale = {-1.0, 1.0, 1.0};
  insert.rotation = 0.25;
  Entity number = entityOf(EntityKind::kAttribute, {{10, 11, 0}});
  number.tag = "NUMBER";
  number.text = "D7";
  number.height = 0.25;
  insert.attributes.push_back(number);
  d.modelSpace.push_back(insert);
  Entity grid = entityOf(EntityKind::kInsert, {{20, 0, 0}});
  grid.block = "DOOR";
  grid.columns = 3;
  grid.rows = 2;
  grid.columnSpacing = 4;
  grid.rowSpacing = 5;
  d.modelSpace.push_back(grid);
  d.modelSpace.push_back(
      entityOf(EntityKind::kSolid, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
  d.modelSpace.push_back(
      entityOf(EntityKind::kFace3d, {{0, 0, 1}, {1, 0, 1}, {1, 1, 2}, {0, 1, 2}}));
  d.modelSpace.push_back(entityOf(EntityKind::kRay, {{1, 1, 0}, {1, 0, 0}}));
  d.modelSpace.push_back(entityOf(EntityKind::kXLine, {{2, 2, 0}, {0, 1, 0}}));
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
  loop.edges = {base, dome};
  pattern.paths.push_back(loop);
  HatchPath oval{.flags = 0};
  // A whole ellipse about (30, 4), semi-axes 4 and 2, inside the dome.
  oval.edges = {HatchEdge{.kind = HatchEdgeKind::kEllipticArc,
                          .first = {30, 4, 0},
                          .second = {4, 0, 0},
                          .radius = 0.5,
                          .startAngle = 0.0,
                          .endAngle = 2.0 * std::numbers::pi}};
  pattern.paths.push_back(oval);
  pattern.patternLines = {
      {.angle = std::numbers::pi / 4, .base = {0, 0, 0}, .offset = {-0.5, 0.5, 0}, .dashes = {}},
      {.angle = std::numbers::pi / 4,
       .base = {0.25, 0, 0},
       .offset = {-0.5, 0.5, 0},
       .dashes = {1.0, -0.5}}};
  pattern.seeds = {{30, 1, 0}};
  d.modelSpace.push_back(pattern);
  return d;
}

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

std::size_t countOf(const DwgStagingDocument& doc, DwgStagedType type) {
  return static_cast<std::size_t>(std::count_if(
      doc.entities.begin(), doc.entities.end(),
      [&](const DwgStagedEntity& e) { return e.type == static_cast<std::uint8_t>(type); }));
}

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
  EXPECT_EQ(test::readFileBytes(dwg).substr(0, 6), "AC1015");
  const DwgStagingDocument doc = stageThroughBridge(dir, dwg);

  EXPECT_EQ(doc.linetypeScale, 2.5);
  ASSERT_EQ(doc.layers.size(), 3u);
  EXPECT_EQ(doc.layers[1].name, "Walls");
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
  EXPECT_EQ(line->colour, 0x00FF00u);

  const DwgStagedEntity* arc = firstOf(doc, DwgStagedType::Arc);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->radius, 2.0);
  EXPECT_DOUBLE_EQ(arc->startAngle, 0.25);
  EXPECT_DOUBLE_EQ(arc->endAngle, 2.5);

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
  EXPECT_EQ(insert->scaleX, -1.0);
  EXPECT_DOUBLE_EQ(insert->rotation, 0.25);
  ASSERT_EQ(insert->attributes.size(), 1u);
  EXPECT_EQ(insert->attributes[0].tag, "NUMBER");
  EXPECT_EQ(insert->attributes[0].value, "D7");
  EXPECT_EQ(countOf(doc, DwgStagedType::Solid), 1u);
  EXPECT_EQ(countOf(doc, DwgStagedType::MText), 1u);
  // The ellipse, both polylines of the plane, the 3D polyline and the spline.
  EXPECT_EQ(countOf(doc, DwgStagedType::Polyline), 5u);
}

TEST(DwgFileWriter, HatchesKeepTheirBoundariesAndPatterns) {
  test::TempDir dir;
  const std::filesystem::path dwg = dir / "hatches.dwg";
  std::string error;
  ASSERT_TRUE(writeDwgR2000File(twoHatches(), dwg, &error)) << error;
  const DwgStagingDocument doc = stageThroughBridge(dir, dwg);
  ASSERT_EQ(countOf(doc, DwgStagedType::Hatch), 2u);

  const DwgStagedEntity* solid = firstOf(doc, DwgStagedType::Hatch);
  ASSERT_NE(solid, nullptr);
  EXPECT_TRUE(solid->solid);
  EXPECT_EQ(solid->patternName, "SOLID");
  ASSERT_EQ(solid->paths.size(), 1u);
  // The bulge of 1 between (10, 0) and (10, 10) is a half circle about (10, 5) reaching x = 15.
  double reach = 0.0;
  for (const Vec2& p : solid->paths[0]) {
    reach = std::max(reach, p.x);
    if (p.x > 10.0) {
      EXPECT_NEAR(std::hypot(p.x - 10.0, p.y - 5.0), 5.0, 1e-9);
    }
  }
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
    if (p.y > 0.0) {
      EXPECT_NEAR(std::hypot(p.x - 30.0, p.y), 10.0, 1e-9);
    }
    EXPECT_GE(p.y, -1e-12);
  }
  for (const Vec2& p : pattern->paths[1]) {
    const double u = (p.x - 30.0) / 4.0;
    const double v = (p.y - 4.0) / 2.0;
    EXPECT_NEAR(u * u + v * v, 1.0, 1e-9);
  }
}

}  // namespace
}  // namespace kv::dwg
