// The checks before a DXF export: CAD sources the file cannot carry, planar spatial sources,
// dimension style snapshots, and the Z values an INSERT's spatial source adds.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "document/document.h"
#include "dxf/writer/dxf_export_checks.h"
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

TEST(DxfExportChecks, PlanarSpatialSources) {
  const SpatialSourceField flat{"Kalvenor.Planar", 1, {1.0}};
  const SpatialSourceField normal{"Normal", 3, {0, 0, 1}};
  struct Case {
    const char* name;
    std::vector<SpatialSourceField> fields;
    bool planar;
  };
  const Case cases[] = {
      {"flag, normal and zero elevation", {flat, normal, {"Elevation", 1, {0.0}}}, true},
      {"elevation 2.5", {flat, normal, {"Elevation", 1, {2.5}}}, false},
      {"no flag", {normal}, false},
      {"flag cleared", {{"Text.Planar", 1, {0.0}}}, false},
      {"a two-value flag leaves the earlier one", {flat, {"Kalvenor.Planar", 1, {0.0, 0.0}}}, true},
      {"tilted normal", {flat, {"Normal", 3, {0, 1, 0}}}, false},
      {"a point off the plane", {flat, {"Kalvenor.CurveCenter", 3, {1, 2, 0, 3, 4, 0.5}}}, false},
      {"thickness", {flat, {"Thickness", 1, {1.0}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hasPlanarTextExtension(*spatial(c.fields)), c.planar);
  }
  EXPECT_FALSE(hasPlanarTextExtension(*makeCadEntitySource()));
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
       "Lossless 3D source export is unavailable: entity=1 type=6; save KVBIN."},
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

TEST(DxfInsertZ, SpatialSourcesGiveZAndZScale) {
  const DxfInsertZ none = insertPlacementForDxf(nullptr);
  EXPECT_EQ(none.z, 0.0);
  EXPECT_EQ(none.zScale, 1.0);
  const DxfInsertZ lifted = insertPlacementForDxf(spatial({{"Normal", 3, {0, 0, 1}},
                                                           {"InsertPoint", 3, {1, 2, 3}},
                                                           {"ZScale", 1, {2}},
                                                           {"Elevation", 1, {0}}}));
  EXPECT_EQ(lifted.z, 3.0);
  EXPECT_EQ(lifted.zScale, 2.0);

  struct Case {
    const char* name;
    std::shared_ptr<const CadEntitySource> source;
    const char* message;
  };
  const Case cases[] = {
      {"inverted normal", spatial({{"Normal", 3, {0, 0, -1}}}),
       "INSERT tilted/inverted OCS export is not implemented; source retained"},
      {"thickness", spatial({{"Thickness", 1, {1}}}),
       "INSERT has unsupported elevation/thickness metadata"},
      {"zero Z scale", spatial({{"ZScale", 1, {0}}}), "INSERT invalid Z/scale"},
      {"a ray source", payloadSource(CadSourceKind::kRay, {}, 52),
       "INSERT has unsupported spatial payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(thrownBy([&] { insertPlacementForDxf(c.source); }), c.message);
  }
}

}  // namespace
}  // namespace kv::test
