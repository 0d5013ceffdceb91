// Staged entities as native records: sampling of circles and arcs, polylines with their source
// widths and errors, texts, hatches, fills and the style of definition members.
#include "dwg/materialize/dwg_entity_materializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "core/cad_source/spatial_source.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/materialize/materialized_document.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using test::materialized;
using test::stagedLine;
using test::stagedText;
using test::stagingDocument;

using kv::test::kPi;

// Angles are in radians. The centre is left at its default, since the sampling test looks only at
// the sweep and the number of points.
DwgStagedEntity stagedArc(double start, double end) {
  DwgStagedEntity e;
  e.type = static_cast<std::uint8_t>(DwgStagedType::Arc);
  e.radius = 1.0;
  e.startAngle = start;
  e.endAngle = end;
  return e;
}

// Bulges, widths and source stay unset, so each test adds just the part that it is about.
DwgStagedEntity stagedPolyline(std::vector<Vec2> vertices, std::string handle) {
  DwgStagedEntity e;
  e.type = static_cast<std::uint8_t>(DwgStagedType::Polyline);
  e.vertices = std::move(vertices);
  e.handle = std::move(handle);
  return e;
}

std::shared_ptr<const CadEntitySource> sourceWith(std::vector<SpatialSourceField> fields) {
  return makeSpatialSource(nullptr, std::move(fields));
}

// The error of a run that must fail, with the target checked untouched.
std::string materializeError(const DwgStagingDocument& staging) {
  Document document;
  // The revision would also reveal an entity that was added and then removed, which an empty index
  // at the end cannot show.
  const std::uint64_t before = document.store.revision;
  std::string error;
  EXPECT_FALSE(DwgSemanticStore::materializeInto(staging, document, nullptr, &error, {}));
  EXPECT_EQ(document.store.revision, before);
  EXPECT_TRUE(document.store.entityIndex.empty());
  return error;
}

// Uses EXPECT because a fatal assertion cannot leave a function that returns a value. With no
// entity it returns 0 instead of reading the front of an empty list, so the test goes on with that
// id.
std::uint64_t onlyEntity(Document& document) {
  const auto ids = document.store.entityIds();
  EXPECT_EQ(ids.size(), 1u);
  return ids.empty() ? 0 : ids.front();
}

TEST(DwgEntityMaterializer, CircleBecomesClosedCurveWithFullCircleMetadata) {
  DwgStagingDocument staging = stagingDocument();
  DwgStagedEntity circle;
  circle.type = static_cast<std::uint8_t>(DwgStagedType::Circle);
  circle.firstPoint = {10, 0};
  circle.radius = 2;
  staging.entities.push_back(circle);
  Document document = materialized(staging);
  const std::uint64_t id = onlyEntity(document);
  const PathRecord* path = document.store.pathRecord(id);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->kind, EntityKind::kCurve);
  EXPECT_EQ(path->closed, 1);
  const auto points = document.store.pathPoints(id);
  // A full turn is 64 segments, and the first point is repeated at the end, which makes 65. With
  // centre (10, 0) and radius 2, both ends lie at (12, 0).
  ASSERT_EQ(points.size(), 65u);
  EXPECT_NEAR(points.front().x, 12, 1e-9);
  EXPECT_NEAR(points.back().x, 12, 1e-9);
  EXPECT_NEAR(points.back().y, 0, 1e-9);
  // The samples only approximate the circle; the frame in the source keeps its exact start and
  // sweep beside them.
  const auto frame = readCurveFrame(document.store.cadSource(id).get());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->start, 0.0);
  EXPECT_DOUBLE_EQ(frame->sweep, 2 * kPi);
  EXPECT_EQ(frame->isFullCurve, 1);
}

TEST(DwgEntityMaterializer, ArcSamplingFollowsTheSweep) {
  struct Case {
    const char* name;
    double start;
    double end;
    std::size_t points;
    double sweep;
  };
  // The point count is the number of segments plus one: at least 8 segments, 64 for a full turn
  // and at most 512. An end below the start gains a turn, so 350 to 10 degrees is -340 + 360 = 20
  // degrees. The sweep of 100 radians is not reduced to one turn; only its number of points is
  // capped.
  const Case cases[] = {
      {"small sweep takes the minimum", 0.1, 0.2, 9, 0.1},
      {"equal angles make a full open turn", 1.0, 1.0, 65, 2 * kPi},
      {"350 to 10 degrees", 350 * kPi / 180, 10 * kPi / 180, 9, 20 * kPi / 180},
      {"a long sweep is capped", 0.0, 100.0, 513, 100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DwgStagingDocument staging = stagingDocument();
    staging.entities.push_back(stagedArc(c.start, c.end));
    Document document = materialized(staging);
    const std::uint64_t id = onlyEntity(document);
    EXPECT_EQ(document.store.pathPoints(id).size(), c.points);
    // Even the arc with equal angles, which sweeps a whole turn, stays open and is not marked as a
    // full curve. Only a staged circle gets those two marks.
    EXPECT_EQ(document.store.pathRecord(id)->closed, 0);
    const auto frame = readCurveFrame(document.store.cadSource(id).get());
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->sweep, c.sweep, 1e-9);
    EXPECT_EQ(frame->isFullCurve, 0);
  }
}

TEST(DwgEntityMaterializer, PolylineFailuresNameTheSourceEntity) {
  DwgStagingDocument negative = stagingDocument();
  DwgStagedEntity widths = stagedPolyline({{0, 0}, {1, 0}}, "2F");
  // Two values for two vertices, so the field has the right length and is really read. The -1 at
  // vertex 0 is then rejected as a negative width.
  widths.source = sourceWith({{"Polyline.StartWidths", 1, {-1.0, 0.0}}});
  negative.entities.push_back(widths);
  // The polyline has no owner definition here, so the message gives its block as MODEL.
  EXPECT_EQ(materializeError(negative),
            "DWG POLYLINE handle=2F block=MODEL: invalid polyline vertex index=0 "
            "field=startWidth (invalid)");

  DwgStagingDocument inBlock = stagingDocument();
  inBlock.blocks.push_back(test::stagedBlock("Frame"));
  // Index 0 is the block added just above, whose name then replaces MODEL in the message. The
  // first document holds its own copy of the polyline and is not affected.
  widths.ownerDefinition = 0;
  inBlock.entities.push_back(widths);
  EXPECT_EQ(materializeError(inBlock),
            "DWG POLYLINE handle=2F block=Frame: invalid polyline vertex index=0 "
            "field=startWidth (invalid)");

  DwgStagingDocument empty = stagingDocument();
  // A polyline without vertices stops the whole run instead of being skipped like an empty text,
  // so lost geometry cannot go unnoticed.
  empty.entities.push_back(stagedPolyline({}, "30"));
  EXPECT_EQ(materializeError(empty),
            "DWG POLYLINE has zero vertices, handle=30; source geometry must be recovered "
            "before import");
}

TEST(DwgEntityMaterializer, PolylineWidthsComeOnlyFromFieldsOfTheVertexCount) {
  DwgStagingDocument staging = stagingDocument();
  DwgStagedEntity polyline = stagedPolyline({{0, 0}, {1, 0}, {1, 1}}, "40");
  // One bulge for three vertices is allowed; the vertices beyond the end of the list get 0.
  polyline.bulges = {0.5};
  // StartWidths has two values for three vertices, so the whole field is ignored and the start
  // widths stay 0. Both EndWidths fields have the right length, and the later one wins, which
  // gives 6, 7 and 8 rather than 3, 4 and 5.
  polyline.source = sourceWith({{"Polyline.StartWidths", 1, {1.0, 2.0}},
                                {"Polyline.EndWidths", 1, {3.0, 4.0, 5.0}},
                                {"Polyline.EndWidths", 1, {6.0, 7.0, 8.0}}});
  staging.entities.push_back(polyline);
  Document document = materialized(staging);
  const PathRecord* path = document.store.pathRecord(onlyEntity(document));
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->vertices.size(), 3u);
  EXPECT_EQ(path->vertices[0].bulge, 0.5);
  EXPECT_EQ(path->vertices[1].bulge, 0.0);
  EXPECT_EQ(path->vertices[0].startWidth, 0.0);
  EXPECT_EQ(path->vertices[0].endWidth, 6.0);
  EXPECT_EQ(path->vertices[2].endWidth, 8.0);
}

TEST(DwgEntityMaterializer, EmptyTextsAreSkippedUnlessTheyDefineAnAttribute) {
  DwgStagingDocument staging = stagingDocument();
  staging.blocks.push_back(test::stagedBlock("Tag"));
  // An empty text outside a block shows nothing, so it is skipped and counted.
  staging.entities.push_back(stagedText("", {0, 0}));
  DwgStagedEntity attribute = stagedText("", {1, 1});
  attribute.ownerDefinition = 0;
  // This mark alone keeps the empty text, because its tag is needed by the definition even while
  // there is no text to show.
  attribute.attributeDefinition = true;
  attribute.attributeTag = "ROOM";
  staging.entities.push_back(attribute);
  // The same kind of block member without the attribute mark, which shows that belonging to a
  // block is not enough to be kept.
  DwgStagedEntity plainEmpty = stagedText("", {2, 2});
  plainEmpty.ownerDefinition = 0;
  staging.entities.push_back(plainEmpty);
  std::vector<std::string> notes;
  Document document = materialized(staging, &notes);
  const std::uint64_t id = onlyEntity(document);
  EXPECT_EQ(document.store.textRecord(id)->text, "");
  EXPECT_NE(document.store.entityStyle(id)->flags & kStyleNotShownAlone, 0);
  const BlockDefinition& definition = document.blocks.definitions().front();
  // Of the two members staged for the block only the attribute becomes a component, and its
  // entityId ties the tag to the text record in the store.
  ASSERT_EQ(definition.components.size(), 1u);
  EXPECT_EQ(definition.components[0].attributeTag, "ROOM");
  EXPECT_EQ(definition.components[0].entityId, id);
  ASSERT_FALSE(notes.empty());
  // The count covers both places: one skipped text outside a block and one inside.
  EXPECT_EQ(notes.front(), "empty_text_entities_skipped=2");
}

TEST(DwgEntityMaterializer, MTextLineSpacingComesFromASourceWithTextHeight) {
  struct Case {
    const char* name;
    std::uint8_t type;
    std::vector<SpatialSourceField> fields;
    double spacing;
  };
  // The factor 1.5 becomes 2.5 because MTEXT lines at factor 1 stand 5/3 of the text height apart,
  // and 1.5 * 5/3 = 2.5. Without a source height, or for a TEXT, the factor is ignored and the
  // spacing is 1.2.
  const Case cases[] = {
      {"MTEXT with source height",
       7,
       {{"Text.Height", 1, {2.0}}, {"Text.LineSpacing", 1, {1.5}}},
       2.5},
      {"MTEXT without source height", 7, {{"Text.LineSpacing", 1, {1.5}}}, 1.2},
      {"TEXT", 6, {{"Text.Height", 1, {2.0}}, {"Text.LineSpacing", 1, {1.5}}}, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DwgStagingDocument staging = stagingDocument();
    DwgStagedEntity text = stagedText("A", {0, 0});
    // Replaces the type set by the helper: 7 is an MTEXT and 6 a TEXT, as the isMText check below
    // confirms.
    text.type = c.type;
    text.source = sourceWith(c.fields);
    staging.entities.push_back(text);
    Document document = materialized(staging);
    const TextRecord* record = document.store.textRecord(onlyEntity(document));
    ASSERT_NE(record, nullptr);
    EXPECT_NEAR(record->lineSpacing, c.spacing, 1e-12);
    EXPECT_EQ(record->isMText, c.type == 7 ? 1 : 0);
  }
}

// The staged MTEXT stands by its block's top-left corner; its source's attachment column says
// where its lines stand across the block.
TEST(DwgEntityMaterializer, MTextLinesAlignByTheirSourcesAttachmentColumn) {
  // Attachments 1 to 9 run row by row through three columns, so the column is (attachment - 1) %
  // 3: 1 gives 0 for left, 5 gives 1 for centre and 9 gives 2 for right. The same sum would give 2
  // for 12, yet left is expected, so the range has to be checked before the column is worked out.
  const struct {
    const char* name;
    std::uint8_t type;
    double attachment;
    std::uint8_t lineAlignment;
  } cases[] = {
      {"top left", 7, 1, kTextLinesLeft},          {"middle centre", 7, 5, kTextLinesCentred},
      {"bottom right", 7, 9, kTextLinesRight},     {"unknown attachment", 7, 12, kTextLinesLeft},
      {"a TEXT keeps none", 6, 5, kTextLinesLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DwgStagingDocument staging = stagingDocument();
    DwgStagedEntity text = stagedText("A", {0, 0});
    text.type = c.type;
    // There is no Text.Height in this source. The line spacing depends on that field, but the
    // alignment must work without it.
    text.source = sourceWith({{"Text.Attachment", 1, {c.attachment}}});
    staging.entities.push_back(text);
    Document document = materialized(staging);
    const TextRecord* record = document.store.textRecord(onlyEntity(document));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->lineAlignment, c.lineAlignment);
  }
}

TEST(DwgEntityMaterializer, MembersAreHiddenAloneAndLinetypeScalesAreSane) {
  struct Case {
    double scale;
    float expected;
  };
  // Zero, negative and NaN scales all fall back to 1. NaN compares false with every number, so a
  // test for "less than or equal to zero" would let it through.
  const Case cases[] = {
      {0.0, 1.0f}, {-2.0, 1.0f}, {std::numeric_limits<double>::quiet_NaN(), 1.0f}, {2.5, 2.5f}};
  for (const Case& c : cases) {
    DwgStagingDocument staging = stagingDocument();
    staging.blocks.push_back(test::stagedBlock("B"));
    // The last argument makes the line a member of block 0; the root line below leaves it out and
    // belongs to no block.
    DwgStagedEntity member = stagedLine({0, 0}, {1, 0}, 0);
    member.linetypeScale = c.scale;
    DwgStagedEntity root = stagedLine({0, 0}, {2, 0});
    root.linetypeScale = c.scale;
    staging.entities = {member, root};
    Document document = materialized(staging);
    // The component is the only link from the definition to its member, so it tells which of the
    // two ids in the store is which.
    const std::uint64_t memberId = document.blocks.definitions()[0].components[0].entityId;
    for (const std::uint64_t id : document.store.entityIds()) {
      const EntityStyle& style = *document.store.entityStyle(id);
      // Compares both ways: the member must carry the flag and the root must not, since a member
      // is drawn through its block and not by itself.
      EXPECT_EQ((style.flags & kStyleNotShownAlone) != 0, id == memberId);
      EXPECT_EQ(style.linetypeScale, c.expected);
    }
  }
}

TEST(DwgEntityMaterializer, HatchesAndWipeoutsCarryTheirMaterial) {
  DwgStagingDocument staging = stagingDocument();
  // The three fills share this one loop, so differences in the results come from their type and
  // pattern fields.
  const std::vector<std::vector<Vec2>> square = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
  DwgStagedEntity solid;
  solid.type = static_cast<std::uint8_t>(DwgStagedType::Hatch);
  solid.solid = true;
  solid.paths = square;
  solid.numericHandle = 1;
  // A copy of the solid hatch, so the solid flag must be cleared or the pattern below would not
  // count.
  DwgStagedEntity pattern = solid;
  pattern.solid = false;
  pattern.patternName = "ANSI31";
  pattern.patternAngle = kPi / 2;
  pattern.patternLines = {{kPi / 4, {0, 0}, {0, 1}, {}}};
  pattern.firstPoint = {10, 0};  // the hatch frame's origin
  pattern.numericHandle = 2;
  DwgStagedEntity wipeout = solid;
  wipeout.type = static_cast<std::uint8_t>(DwgStagedType::Wipeout);
  wipeout.numericHandle = 3;
  staging.entities = {solid, pattern, wipeout};
  Document document = materialized(staging);
  std::vector<SurfaceMaterial> materials;
  std::vector<std::vector<std::vector<Vec2>>> loops;
  // The checks below use indexes 0, 1 and 2 for solid, pattern and wipeout, so they rely on the
  // ids coming back in the order of staging.
  for (const std::uint64_t id : document.store.entityIds()) {
    // The wipeout is found here too: it is stored as a surface like the hatches and differs by its
    // material.
    materials.push_back(*document.store.findSurfaceHatch(id));
    loops.push_back(document.store.surfaceLoops(id));
    EXPECT_NE(document.store.entityStyle(id)->flags & kStyleNoObjectSnap, 0);
  }
  ASSERT_EQ(materials.size(), 3u);
  EXPECT_EQ(materials[0].kind, kMaterialSolidFill);
  EXPECT_TRUE(materials[0].patternLines.empty());
  EXPECT_EQ(materials[1].kind, kMaterialPatternHatch);
  // Staged angles are in radians and the material keeps degrees, so pi / 2 becomes 90.
  EXPECT_DOUBLE_EQ(materials[1].patternAngle, 90.0);
  EXPECT_EQ(materials[1].patternName, "ANSI31");
  EXPECT_EQ(materials[1].patternLines.size(), 1u);
  // Hatch loops are staged relative to the frame's origin: the corner (0, 0) plus the origin (10,
  // 0) gives (10, 0).
  EXPECT_EQ(loops[1][0][0], (Vec2{10, 0}));
  EXPECT_EQ(materials[2].kind, kMaterialHiddenWipeout);
  EXPECT_EQ(materials[2].opacity, 0.0);
}

TEST(DwgEntityMaterializer, MultiPathWithoutUsablePathFailsWithTheHandle) {
  DwgStagingDocument staging = stagingDocument();
  DwgStagedEntity mline;
  mline.type = static_cast<std::uint8_t>(DwgStagedType::MLine);
  // Each path has a single point and so cannot form a segment. With no path left to draw, the
  // entity fails instead of becoming an empty record, and the handle lets the user find it in the
  // source drawing.
  mline.paths = {{{0, 0}}, {{1, 1}}};
  mline.handle = "7A";
  staging.entities.push_back(mline);
  EXPECT_EQ(materializeError(staging), "failed to materialize root DWG entity, handle=7A");
}

TEST(DwgEntityMaterializer, RecordsKeepHandleAndSourceUnderAPlacement) {
  DwgStagingDocument staging = stagingDocument();
  std::vector<Vec2> scratch;
  std::uint64_t skipped = 0;
  Document document;
  const std::vector<std::uint32_t> layerIds = {0};
  // Works on the store directly, without materializeInto, so that the test can choose the
  // placement. The null is the error pointer, which may be left out.
  DwgEntityMaterializer materializer(layerIds, staging, document.store, nullptr, scratch, skipped);
  DwgStagedEntity line = stagedLine({1, 0}, {2, 0});
  line.numericHandle = 0x2A;
  line.source = sourceWith({{"Kalvenor.Planar", 1, {1.0}}});
  // Moves by (5, 5), so the line's start (1, 0) must be stored as (6, 5).
  const AffineFunction2D shift = AffineFunction2D::translation({5, 5});
  ASSERT_TRUE(materializer.materializeRoot(line, shift));
  const std::uint64_t id = onlyEntity(document);
  EXPECT_EQ(document.store.findLine(id)->a, (Vec2{6, 5}));
  EXPECT_EQ(document.store.entityHandle(id), 0x2Au);
  const auto source = document.store.cadSource(id);
  ASSERT_TRUE(source);
  // The stored geometry is already moved, while the source keeps its original payload with the
  // placement beside it. Moving the payload as well would apply the shift twice.
  EXPECT_EQ(source->placement, shift);
  // Compares pointers, not bytes: the record shares the staged payload instead of holding a copy.
  EXPECT_EQ(source->payload, line.source->payload);
}

// A ray source: base (x, y, z) at byte 4 and direction (x, y, z) at byte 28 of 52 bytes.
std::shared_ptr<const CadEntitySource> raySource(Vec2 base, Vec2 direction) {
  auto payload = std::make_shared<CadPayload>(kRaySourceBytes);
  const double values[] = {base.x, base.y, 0.0, direction.x, direction.y, 0.0};
  // Offsets 4 and 28 are not multiples of 8, so the doubles are copied as bytes; writing through a
  // double pointer could be misaligned. Each triple takes 24 bytes: 4 + 24 = 28 and 28 + 24 = 52.
  std::memcpy(payload->data() + 4, values, 3 * sizeof(double));
  std::memcpy(payload->data() + 28, values + 3, 3 * sizeof(double));
  auto source = std::make_shared<CadEntitySource>();
  source->kind = CadSourceKind::kRay;
  source->payload = std::move(payload);
  return source;
}

TEST(DwgEntityMaterializer, ImageWithRaySourceBecomesARay) {
  DwgStagingDocument staging = stagingDocument();
  DwgStagedEntity image;
  image.type = static_cast<std::uint8_t>(DwgStagedType::Image);
  // The image's own points differ from the ray's on purpose, so the result shows which of the two
  // was used.
  image.firstPoint = {1, 1};
  image.secondPoint = {0, 1};
  image.source = raySource({3, 4}, {1, 0});
  staging.entities.push_back(image);
  Document document = materialized(staging);
  const auto line = document.store.findLine(onlyEntity(document));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->isRay, 1);
  EXPECT_EQ(line->a, (Vec2{3, 4}));
  // For a ray b holds the direction and not a second point; as a point on this ray it would have
  // been (4, 4).
  EXPECT_EQ(line->b, (Vec2{1, 0}));
}

TEST(DwgEntityMaterializer, UnusableEntitiesFailWithoutAMessage) {
  struct Case {
    const char* name;
    DwgStagedEntity entity;
    AffineFunction2D placement;
  };
  DwgStagedEntity image;
  image.type = static_cast<std::uint8_t>(DwgStagedType::Image);
  DwgStagedEntity hatch;
  hatch.type = static_cast<std::uint8_t>(DwgStagedType::Hatch);
  DwgStagedEntity dimension;
  dimension.type = static_cast<std::uint8_t>(DwgStagedType::Dimension);
  dimension.dimensionKind = 0;
  DwgStagedEntity polyline = stagedPolyline({{0, 0}, {1, 1}}, "P");
  DwgStagedEntity unknown;
  unknown.type = 99;
  // With both diagonal terms at zero, directions shrink to zero length, and a rotated dimension
  // cannot be measured along such a direction.
  AffineFunction2D collapse;
  collapse.m00 = 0.0;
  collapse.m11 = 0.0;
  // Doubles x and leaves y alone. The polyline is refused although its one segment is straight, so
  // the placement decides and not the presence of bulges.
  AffineFunction2D stretch;
  stretch.m00 = 2.0;
  const Case cases[] = {
      {"image without source", image, {}},
      {"hatch without loops", hatch, {}},
      {"rotated dimension whose direction collapses", dimension, collapse},
      {"polyline under a stretch", polyline, stretch},
      {"unknown type", unknown, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DwgStagingDocument staging = stagingDocument();
    Document document;
    std::vector<Vec2> scratch;
    std::uint64_t skipped = 0;
    // A marker text: the materializer must neither write a reason for these entities nor clear the
    // caller's string. False is the only signal.
    std::string error = "untouched";
    const std::vector<std::uint32_t> layerIds = {0};
    DwgEntityMaterializer materializer(layerIds, staging, document.store, &error, scratch, skipped);
    EXPECT_FALSE(materializer.materializeRoot(c.entity, c.placement));
    EXPECT_EQ(error, "untouched");
    // The refusal must come before a record is added, or a half-made entity would stay in the
    // store.
    EXPECT_TRUE(document.store.entityIndex.empty());
  }
}

TEST(DwgEntityMaterializer, FailedComponentAttachFailsTheMember) {
  DwgStagingDocument staging = stagingDocument();
  Document document;
  std::vector<Vec2> scratch;
  std::uint64_t skipped = 0;
  const std::vector<std::uint32_t> layerIds = {0};
  const std::vector<std::uint32_t> definitionIds = {42};  // no such definition
  DwgEntityMaterializer materializer(layerIds, staging, document.store, nullptr, scratch, skipped);
  // The line is usable by itself, so the failure can only come from attaching it to the
  // definition.
  const DwgStagedEntity member = stagedLine({0, 0}, {1, 0}, 0);
  const DwgComponentContext context{document, definitionIds, 0, "DWG", member};
  // A member that no definition refers to would be lost in the store, so a failed attach has to be
  // reported as a failure of the member.
  EXPECT_FALSE(materializer.materializeComponent(member, {}, context));
}

}  // namespace
}  // namespace kv
