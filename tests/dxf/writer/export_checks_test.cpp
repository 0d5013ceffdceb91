// The checks before a DXF export: CAD sources the file cannot carry, spatial sources in and out
// of the planes the file holds, dimension style snapshots, and what an INSERT's spatial source
// adds.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "document/document.h"
#include "dxf/dxf_geometry.h"
#include "dxf/writer/dxf_export_checks.h"
#include "dxf/writer/dxf_group_writer.h"
#include "dxf/writer/dxf_insert_writer.h"
#include "tests/dxf/writer/every_kind_drawing.h"

namespace kv::test {
namespace {

std::string thrownBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "<accepted>";
}

std::shared_ptr<CadEntitySource> spatial(std::vector<SpatialSourceField> fields) {
  return makeSpatialSource(nullptr, std::move(fields));
}

TEST(DxfExportChecks, SpatialSourcesTheFileCanCarry) {
  const SpatialSourceField flat{"Kalvenor.Planar", 1, {1.0}};
  const SpatialSourceField normal{"Normal", 3, {0, 0, 1}};
  const SpatialSourceField curve{"Kalvenor.CurveKind", 1, {1.0}};
  struct Case {
    const char* name;
    std::vector<SpatialSourceField> fields;
    EntityKind kind;
    std::string problem;
  };
  const std::string offPlane = "its field Kalvenor.CurveCenter holds a point off its plane";
  const std::string ownPlane = "it lies in a plane of its own, which this kind is not written in";
  const std::string raised = "it has an elevation or a thickness, which this kind has not";
  const std::string edgeOn =
      "its plane is seen edge-on from above, so the drawing shows it as a line";
  const Case cases[] = {
      {"flag, normal and zero elevation",
       {flat, normal, {"Elevation", 1, {0.0}}},
       EntityKind::kPoint,
       ""},
      {"no flag", {normal}, EntityKind::kText, "its source does not say that it is planar"},
      {"flag cleared",
       {{"Text.Planar", 1, {0.0}}},
       EntityKind::kText,
       "its source does not say that it is planar"},
      {"a two-value flag leaves the earlier one",
       {flat, {"Kalvenor.Planar", 1, {0.0, 0.0}}},
       EntityKind::kPoint,
       ""},
      {"a point off the plane",
       {flat, {"Kalvenor.CurveCenter", 3, {1, 2, 0, 3, 4, 0.5}}},
       EntityKind::kCurve,
       offPlane},
      // A text and a curve with its frame are written in the plane their source names.
      {"raised text", {{"Elevation", 1, {2.5}}, {"Thickness", 1, {1.0}}}, EntityKind::kText, ""},
      {"mirrored text", {{"Normal", 3, {0, 0, -1}}}, EntityKind::kText, ""},
      {"tilted curve", {flat, curve, {"Normal", 3, {0, 1, 1}}}, EntityKind::kCurve, ""},
      {"edge-on text", {{"Normal", 3, {0, 1, 0}}}, EntityKind::kText, edgeOn},
      {"curve without its frame", {flat, {"Normal", 3, {0, 0, -1}}}, EntityKind::kCurve, ownPlane},
      {"raised point", {flat, {"Elevation", 1, {2.5}}}, EntityKind::kPoint, raised},
      {"thick line", {flat, {"Thickness", 1, {1.0}}}, EntityKind::kLine, raised},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dxfSpatialSourceProblem(*spatial(c.fields), c.kind), c.problem);
  }
  EXPECT_EQ(dxfSpatialSourceProblem(*makeCadEntitySource(), EntityKind::kText),
            "its source holds no named fields");
}

std::shared_ptr<CadEntitySource> olePayload(std::size_t size, std::uint32_t nameLength,
                                            std::uint32_t dataLength) {
  CadPayload payload(size);
  const auto store = [&payload](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4 && at + i < payload.size(); ++i)
      payload[at + i] = static_cast<std::byte>(value >> (8 * i));
  };
  store(57, nameLength);
  store(61 + nameLength, dataLength);
  auto source = makeCadEntitySource();
  source->kind = CadSourceKind::kOleObject;
  source->payload = std::make_shared<const CadPayload>(std::move(payload));
  return source;
}

TEST(DxfExportChecks, SourcesTheFileCannotCarryAreRefused) {
  auto region = makeCadEntitySource();
  region->kind = CadSourceKind::kAcisRegion;
  auto missing = makeCadEntitySource();
  missing->kind = CadSourceKind::kFace3d;
  auto shortFace = payloadSource(CadSourceKind::kFace3d, {}, 103);
  auto raised = spatial({{"Kalvenor.Planar", 1, {1.0}}, {"Elevation", 1, {2.5}}});
  struct Case {
    const char* name;
    std::shared_ptr<CadEntitySource> source;
    std::string message;
  };
  const Case cases[] = {
      {"REGION", region,
       "REGION ACIS writing is unavailable; save KVBIN to retain the exact source."},
      {"raised spatial source", raised,
       "DXF cannot hold the 3D source of POINT entity 1: it has an elevation or a thickness, "
       "which this kind has not; save KVBIN."},
      {"no payload", missing, "CAD export source payload is missing"},
      {"103-byte face", shortFace, "CAD export source payload size is invalid"},
      {"64-byte OLE", olePayload(64, 0, 0), "OLE export source is truncated"},
      {"OLE name past the end", olePayload(70, 6, 0), "OLE source app is truncated"},
      {"OLE data length 1", olePayload(65, 0, 1), "OLE export source data is truncated"},
      {"OLE of 65 bytes", olePayload(65, 0, 0), "<accepted>"},
      {"OLE with name and data", olePayload(70, 2, 3), "<accepted>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    Vec2 at{0, 0};
    const std::uint64_t id = document.store.addPoint(at, EntityStyle{});
    document.store.setCadSource(id, c.source);
    EXPECT_EQ(thrownBy([&] { document.checkDxfExportSources(); }), c.message);
  }
}

TEST(DxfExportChecks, DimensionSnapshotsAndLineBreaks) {
  const auto withHeight = [](double height) {
    DimensionMetadata metadata;
    metadata.textHeight = height;
    return metadata;
  };
  DimensionMetadata rotated = withHeight(2.5);
  rotated.hasTextRotation = 1;
  rotated.textRotation = 1.0;
  DimensionMetadata narrow = withHeight(2.5);
  narrow.auxScale = 0.8;
  DimensionMetadata arrowed = withHeight(2.5);
  arrowed.arrowBlockName = "_DOT";
  DimensionMetadata archTick = withHeight(2.5);
  archTick.arrowBlockName = "_ArchTick";
  DimensionMetadata closedFilled = withHeight(2.5);
  closedFilled.arrowBlockName = "_ClosedFilled";
  DimensionMetadata prefixed;
  prefixed.textPrefix = "a\rb";
  struct Case {
    const char* name;
    std::vector<DimensionMetadata> metadata;
    std::string message;
  };
  const Case cases[] = {
      {"a default snapshot yields",
       {DimensionMetadata{}, withHeight(2.5), DimensionMetadata{}},
       "<accepted>"},
      {"only the text rotation differs", {withHeight(2.5), rotated}, "<accepted>"},
      {"2.5 against 3.5, which the second's overrides carry",
       {withHeight(2.5), withHeight(3.5)},
       "<accepted>"},
      {"text width factors 1 and 0.8, which no override carries",
       {withHeight(2.5), narrow},
       "Conflicting DIMSTYLE snapshots for Standard; refusing lossy export"},
      {"an arrow block the file does not hold, which no override carries",
       {arrowed, withHeight(2.5)},
       "Conflicting DIMSTYLE snapshots for Standard; refusing lossy export"},
      {"a block the file holds and the closed filled arrowhead, which overrides carry",
       {archTick, closedFilled},
       "<accepted>"},
      {"a line break in the prefix",
       {prefixed},
       "DIMENSION contains a newline in a DXF group value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    Vec2 start{0, 0};
    Vec2 end{1, 0};
    document.blocks.createDefinitionWithMembers(
        "_ARCHTICK", {document.store.addLine(start, end, EntityStyle{})});
    for (const DimensionMetadata& metadata : c.metadata) {
      Vec2 a{0, 0};
      Vec2 b{10, 0};
      Vec2 p{5, 2};
      document.store.addDimension(a, b, p, EntityStyle{}, 0, 0.0, "Standard", "", metadata);
    }
    EXPECT_EQ(thrownBy([&] { document.collectDxfDimStyles(document.dimStyleTable); }), c.message);
  }
}

TEST(DxfInsertFrame, SpatialSourcesGiveThePlaneAndZScale) {
  const DxfInsertFrame none = insertFrameForDxf(nullptr, "B");
  EXPECT_EQ(none.plane.elevation(), 0.0);
  EXPECT_TRUE(none.plane.isWorldExtrusion());
  EXPECT_EQ(none.zScale, 1.0);
  const DxfInsertFrame lifted = insertFrameForDxf(
      spatial({{"Normal", 3, {0, 0, -1}}, {"InsertPoint", 3, {1, 2, 3}}, {"ZScale", 1, {0}}}), "B");
  EXPECT_EQ(lifted.plane.elevation(), 3.0);
  EXPECT_FALSE(lifted.plane.isWorldExtrusion());
  // A Z scale of 0 has no effect on a drawing without depth: it is written as it came.
  EXPECT_EQ(lifted.zScale, 0.0);

  struct Case {
    const char* name;
    std::shared_ptr<const CadEntitySource> source;
    const char* message;
  };
  const Case cases[] = {
      {"thickness", spatial({{"Thickness", 1, {1}}}),
       "INSERT of block B has a thickness, which a DXF INSERT cannot hold"},
      {"a ray source", payloadSource(CadSourceKind::kRay, {}, 52),
       "INSERT of block B has a source that is no spatial record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(thrownBy([&] { insertFrameForDxf(c.source, "B"); }), c.message);
  }
}

// An INSERT seen edge-on shows the drawing a line, whose placement has lost the INSERT's groups:
// the source's groups are written while the placement is still the one they make.
TEST(DxfInsertFrame, AnInsertSeenEdgeOnKeepsTheGroupsItWasReadWith) {
  BlockDefinition block;
  block.name = "B";
  block.basePoint = {1, 0};
  const DxfInsertFrame frame = insertFrameForDxf(spatial({{"InsertPoint", 3, {2, 3, 4}},
                                                          {"Normal", 3, {0, 1, 0}},
                                                          {"ZScale", 1, {1}},
                                                          {"XScale", 1, {2}},
                                                          {"YScale", 1, {0.5}},
                                                          {"Rotation", 1, {0.25}}}),
                                                 "B");
  ASSERT_TRUE(frame.asRead.has_value());
  const DxfOcsAxes& axes = frame.plane.axes();
  const AffineFunction2D placement =
      composeInsertPlacement(ocsToWorldXY(axes, 2, 3, 4), block.basePoint, 2, 0.5, 0.25, {},
                             {axes.ax.x, axes.ax.y}, {axes.ay.x, axes.ay.y});
  const std::optional<DxfInsertPlacement> values = dxfInsertValues(placement, block, frame);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->x, 2.0);
  EXPECT_EQ(values->y, 3.0);
  EXPECT_EQ(values->scaleX, 2.0);
  EXPECT_EQ(values->scaleY, 0.5);
  EXPECT_DOUBLE_EQ(values->rotationDegrees, 0.25 * kDxfDegreesPerRadian);

  AffineFunction2D moved = placement;
  moved.tx += 1.0;
  EXPECT_FALSE(dxfInsertValues(moved, block, frame).has_value());
  EXPECT_EQ(dxfInsertRefusal(block, frame, "other"),
            "INSERT of block B stands in a plane seen edge-on from above and was changed in the "
            "drawing, which shows it as a line: its placement is lost");
  EXPECT_EQ(dxfInsertRefusal(block, insertFrameForDxf(nullptr, "B"), "other"), "other");
}

}  // namespace
}  // namespace kv::test
