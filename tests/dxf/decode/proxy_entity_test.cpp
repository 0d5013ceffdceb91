// ACAD_PROXY_ENTITY records: their graphics from groups 92 (or 160) and 310, decoded into the
// picture they draw, and imported as plain entities of the proxy's layer and colour.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/hash/hex.h"
#include "core/layers/layer_table.h"
#include "core/store/geometry_store.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/decode/internal/entities/proxy_graphics.h"
#include "dxf/import/dxf_import.h"
#include "tests/dxf/decode/decode_test_records.h"
#include "tests/dxf/decode/proxy_stream.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::ProxyData;
using test::ProxyStream;
using namespace test::proxy_record;

// A wall of two lines, a grid bubble and its letter.
std::string wallStream() {
  // Each point holds three doubles, so a line record takes 60 bytes: 8 of header, 4 of count and
  // 48 of coordinates. The messages expected further down count on that size.
  ProxyData wall;
  wall.u32(2).point(0, 0).point(10, 0);
  // The colour record makes no piece, so the wall lines, the circle and the letter become pieces 0
  // to 3 in that order. The tests index them by it.
  return ProxyStream()
      .record(kColor, ProxyData().u32(1))
      .record(kPolyline, wall)
      .record(kPolyline, ProxyData().u32(2).point(0, 1).point(10, 1))
      .record(kCircle, ProxyData().point(5, 5).number(1).point(0, 0, 1))
      .record(
          kText,
          ProxyData().point(4.5, 4.5).point(0, 0, 1).point(1, 0).number(1).number(1).number(0).text(
              "A"))
      .bytes();
}

// The groups of an ACAD_PROXY_ENTITY on layer WALLS in green whose graphics, given after the
// size group, are split into 310 chunks of at most 20 bytes, the first in upper case.
std::vector<std::pair<std::int32_t, std::string>> proxyGroups(const std::string& stream,
                                                              std::int32_t sizeCode = 92) {
  // The positions in this list matter: a test overwrites index 7, the size group, and index 8, the
  // first graphics chunk. A group added before them would shift both.
  std::vector<std::pair<std::int32_t, std::string>> groups{
      {5, "2A"},
      {100, "AcDbEntity"},
      {8, "WALLS"},
      {62, "3"},
      {100, "AcDbProxyEntity"},
      {90, "498"},
      {91, "500"},
      {sizeCode, std::to_string(stream.size())}};
  // The last chunk may be shorter, since substr stops at the end of the stream. A stream of 45
  // bytes gives chunks of 20, 20 and 5.
  for (std::size_t at = 0; at < stream.size(); at += 20) {
    std::string chunk = hexEncodeLower(std::string_view(stream).substr(at, 20));
    // One chunk in upper case and the rest in lower case make the decoder accept both kinds of
    // hexadecimal digit within one entity.
    if (at == 0) {
      for (char& c : chunk)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    groups.push_back({310, chunk});
  }
  // The entity's own data follows, also in 310 groups: not graphics.
  for (const auto& group : std::vector<std::pair<std::int32_t, std::string>>{
           {93, "32"}, {310, "DEADBEEF"}, {94, "0"}, {95, "1"}, {70, "0"}})
    groups.push_back(group);
  // DEADBEEF adds four bytes that the size group does not count. A reader that gathered every
  // group 310 would end up with more than the announced size.
  return groups;
}

// Keeps the groups in the given order, which carries meaning here: a 310 is graphics or other data
// depending on what stands before it.
DxfRecord proxyRecord(const std::vector<std::pair<std::int32_t, std::string>>& groups) {
  DxfRecord record{"ACAD_PROXY_ENTITY", {}};
  for (const auto& [code, value] : groups)
    record.groups.push_back({code, value});
  return record;
}

TEST(ProxyEntity, DecodesIntoWhatItsGraphicsDraw) {
  // The size may come in either group code, and the result has to be the same for both.
  for (const std::int32_t sizeCode : {92, 160}) {
    SCOPED_TRACE(sizeCode);
    const DecodedDxfEntity entity =
        test::decodeOne(proxyRecord(proxyGroups(wallStream(), sizeCode)), 25.4);
    ASSERT_EQ(entity.status, DecodedDxfStatus::kGeometry) << entity.message;
    EXPECT_EQ(entity.message, "kept as what its proxy graphics draw");
    EXPECT_EQ(entity.properties.layer, "WALLS");
    const auto& pieces = test::geometryOf<DxfCompositeGeometry>(entity).pieces;
    // Stops the test on a wrong count, because pieces 1 and 3 are read by index below.
    ASSERT_EQ(pieces.size(), 4u);
    // The second wall line runs from (0, 1) to (10, 1) in the stream, and the factor 25.4 takes it
    // to y = 25.4 and x = 254.
    EXPECT_EQ(std::get<DxfPathGeometry>(pieces[1]).points,
              (std::vector<Vec2>{{0, 25.4}, {254, 25.4}}));
    EXPECT_EQ(std::get<DxfTextGeometry>(pieces[3]).text, "A");
  }
}

TEST(ProxyEntity, SaysWhereItsPictureEndsOrWhyItHasNone) {
  const std::string unknown = ProxyStream()
                                  .record(kPolyline, ProxyData().u32(2).point(0, 0).point(1, 0))
                                  .record(99, ProxyData().u32(0))
                                  .bytes();
  const DecodedDxfEntity cut = test::decodeOne(proxyRecord(proxyGroups(unknown)));
  // One line was drawn before the unknown record, which is enough for the entity to count as
  // geometry. The message then carries the reason for the stop.
  ASSERT_EQ(cut.status, DecodedDxfStatus::kGeometry);
  EXPECT_EQ(cut.message,
            "kept as what its proxy graphics draw; the picture ends at record 2 at byte 68 is of "
            "type 99, which is not read");

  auto badHex = proxyGroups(wallStream());
  badHex[8].second = "ZZ";
  auto huge = proxyGroups(wallStream());
  // Only the announced size changes, to one more than 16777216. The chunks stay small, so the
  // refusal has to come from the number in the size group.
  huge[7].second = "16777217";
  // The last case keeps 30 bytes: the header, the 12-byte colour record and 10 bytes of a line.
  // With nothing drawn before the cut, the entity is refused instead of kept in part.
  const struct {
    const char* what;
    std::vector<std::pair<std::int32_t, std::string>> groups;
    std::string refusal;
  } cases[] = {
      {"no graphics",
       {{8, "WALLS"}, {100, "AcDbProxyEntity"}, {90, "498"}, {93, "0"}},
       "ACAD_PROXY_ENTITY carries no proxy graphics to draw it by"},
      {"graphics that are not hexadecimal", badHex,
       "ACAD_PROXY_ENTITY proxy graphics hold a group 310 that is not hexadecimal"},
      {"graphics past the limit", huge,
       "ACAD_PROXY_ENTITY proxy graphics of 16777217 bytes are not read (limit 16777216)"},
      {"graphics that draw nothing",
       proxyGroups(ProxyStream().record(kColor, ProxyData().u32(1)).bytes()),
       "ACAD_PROXY_ENTITY proxy graphics draw nothing"},
      {"graphics cut short", proxyGroups(wallStream().substr(0, 30)),
       "ACAD_PROXY_ENTITY proxy graphics draw nothing; the picture ends at record 2 at byte 20: "
       "its size of 60 bytes does not fit the stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedDxfEntity entity = test::decodeOne(proxyRecord(c.groups));
    EXPECT_EQ(entity.status, DecodedDxfStatus::kUnsupported);
    EXPECT_EQ(entity.message, c.refusal);
  }
}

TEST(ProxyEntity, ImportsAsPlainEntitiesOfItsLayerAndColour) {
  // The layer has colour 5, the entity colour 3 and the stream colour 1. As all three differ, the
  // colour of the imported entities shows which one won.
  std::string dxf =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nWALLS\n70\n0\n62\n5\n"
      "6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\n"
      "ACAD_PROXY_ENTITY\n";
  for (const auto& [code, value] : proxyGroups(wallStream()))
    dxf += std::to_string(code) + "\n" + value + "\n";
  dxf += "0\nENDSEC\n0\nEOF\n";
  const test::TempDir dir;
  test::writeFileBytes(dir / "proxy.dxf", dxf);
  Document document;
  DwgValidationReport report;
  std::string error;
  ASSERT_TRUE(
      importCanonicalDxf(document, dir / "proxy.dxf", DwgImportOptions{}, {}, &report, &error))
      << error;
  // The four entities made from one proxy share a single warning.
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0],
            "Approximate ACAD_PROXY_ENTITY row 0: kept as what its proxy graphics draw");
  const std::optional<std::uint32_t> walls = document.layers.findIdByName("WALLS");
  ASSERT_TRUE(walls.has_value());
  // Counted so that the loop cannot pass by running over an empty store.
  std::size_t made = 0;
  for (const std::uint64_t id : document.store.entityIds()) {
    const EntityStyle style = document.store.entityStyleOrDefault(id);
    EXPECT_EQ(style.layerId, static_cast<std::int32_t>(*walls));
    // The mask drops the top byte and leaves the 24 bits of the colour itself.
    EXPECT_EQ(style.color & 0xFFFFFF, 0x00FF00u);  // the proxy's green, not the stream's red
    ++made;
  }
  EXPECT_EQ(made, 4u);
}

}  // namespace
}  // namespace kv
