// A TOLERANCE comes in as its feature control frame: a row of boxes per line of its text, a box
// per "%%v" field, each framing its text at the dimension style's height and gap.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/dxf/decode/decode_test_records.h"
#include "tests/dxf/import/ezdxf_kind_drawing.h"

namespace kv {
namespace {

using test::dxfRecord;

struct Frame {
  std::vector<const DxfTextGeometry*> texts;
  std::vector<const DxfPathGeometry*> boxes;     // closed: one per row
  std::vector<const DxfPathGeometry*> dividers;  // open: between the boxes of a row
};

Frame frameOf(const DxfCompositeGeometry& composite) {
  Frame frame;
  for (const DxfCompositePiece& piece : composite.pieces) {
    if (const auto* text = std::get_if<DxfTextGeometry>(&piece)) frame.texts.push_back(text);
    if (const auto* path = std::get_if<DxfPathGeometry>(&piece))
      (path->closed != 0 ? frame.boxes : frame.dividers).push_back(path);
  }
  return frame;
}

// The fixture's frame stands turned a quarter: its rows run up the drawing from (10, 20) and each
// next row lies to the right, 2.5 + 2 * 0.5 across.
TEST(DxfTolerance, ComesInAsItsFrameAndTexts) {
  test::TempDir folder;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder.path(), "tolerance"));
  test::ImportedKind drawing = test::importKindDrawing(folder / "tolerance.dxf");
  ASSERT_TRUE(drawing.imported) << drawing.error;
  ASSERT_EQ(test::warningsWith(drawing.report, "not as an editable tolerance").size(), 1u);

  std::vector<const TextRecord*> texts;
  std::vector<std::pair<std::vector<Vec2>, bool>> paths;
  for (const std::uint64_t id : drawing.document.store.entityIds()) {
    if (const TextRecord* text = drawing.document.store.textRecord(id)) texts.push_back(text);
    if (const std::optional<PathRecord> path = drawing.document.store.findPath(id)) {
      const std::span<const Vec2> points = drawing.document.store.pathPoints(id);
      paths.push_back({{points.begin(), points.end()}, path->closed != 0});
    }
  }
  ASSERT_EQ(texts.size(), 4u);
  // The trailing empty field of the second line makes no box; the GDT symbol is its letter.
  EXPECT_EQ(texts[0]->text, "j");
  EXPECT_EQ(texts[1]->text, "0.05");
  EXPECT_EQ(texts[2]->text, "A");
  EXPECT_EQ(texts[3]->text, "B");
  for (const TextRecord* text : texts) {
    EXPECT_NEAR(text->height, 2.5, 1e-12);
    EXPECT_NEAR(text->rotation, std::numbers::pi / 2, 1e-12);
  }
  // A gap in from the frame's edge and above its bottom.
  test::expectNearPoint(texts[0]->position, {10 + 1.75 - 0.5, 20 + 0.5});
  test::expectNearPoint(texts[3]->position, {10 + 1.75 + 3.5 - 0.5, 20 + 0.5});
  // The fields follow each other up the row.
  EXPECT_LT(texts[0]->position.y, texts[1]->position.y);
  EXPECT_LT(texts[1]->position.y, texts[2]->position.y);

  ASSERT_EQ(paths.size(), 4u);
  const auto& [firstRow, firstClosed] = paths[0];
  ASSERT_TRUE(firstClosed);
  ASSERT_EQ(firstRow.size(), 4u);
  // The first row spans the insertion point's height, a half row each side.
  test::expectNearPoint(firstRow[0], {10 + 1.75, 20});
  test::expectNearPoint(firstRow[3], {10 - 1.75, 20});
  // Its two dividers stand between the fields they part, across the whole row.
  for (std::size_t d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    const auto& [divider, closed] = paths[1 + d];
    EXPECT_FALSE(closed);
    ASSERT_EQ(divider.size(), 2u);
    EXPECT_NEAR(divider[0].x, 10 + 1.75, 1e-9);
    EXPECT_NEAR(divider[1].x, 10 - 1.75, 1e-9);
    EXPECT_GT(divider[0].y, texts[d]->position.y);
    EXPECT_LT(divider[0].y, texts[d + 1]->position.y);
  }
  EXPECT_GT(firstRow[1].y, texts[2]->position.y);
  const auto& [secondRow, secondClosed] = paths[3];
  EXPECT_TRUE(secondClosed);
  test::expectNearPoint(secondRow[0], {10 + 1.75 + 3.5, 20});

  std::string error;
  ASSERT_TRUE(drawing.document.exportDxf(folder / "saved.dxf", &error)) << error;
  test::EzdxfReading reading;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::readWithEzdxf(folder / "saved.dxf", reading));
  EXPECT_EQ(reading.auditErrors, std::vector<std::string>{});
  EXPECT_EQ(reading.blockTypes["*Model_Space"],
            "TEXT TEXT TEXT LWPOLYLINE LWPOLYLINE LWPOLYLINE TEXT LWPOLYLINE");
}

TEST(DecodeDxfTolerance, FramesAtTheDefaultStyleAndRefusesNothingToFrame) {
  // No style of the name: the defaults, whose text is 0.18 high with a gap of 0.09.
  const DecodedDxfEntity fallback =
      test::decodeOne(dxfRecord("TOLERANCE", {{3, "NONE"}, {1, "A"}}));
  ASSERT_EQ(fallback.status, DecodedDxfStatus::kGeometry) << fallback.message;
  const Frame frame = frameOf(test::geometryOf<DxfCompositeGeometry>(fallback));
  ASSERT_EQ(frame.texts.size(), 1u);
  EXPECT_NEAR(frame.texts[0]->height, 0.18, 1e-12);
  EXPECT_NEAR(frame.boxes.at(0)->points[2].y - frame.boxes.at(0)->points[0].y, 0.18 + 0.18, 1e-12);
  EXPECT_TRUE(frame.dividers.empty());

  for (const char* empty : {"", "%%v", "^J%%v^J"}) {
    SCOPED_TRACE(empty);
    const DecodedDxfEntity refused = test::decodeOne(dxfRecord("TOLERANCE", {{1, empty}}));
    EXPECT_EQ(refused.status, DecodedDxfStatus::kUnsupported);
    EXPECT_EQ(refused.message, "TOLERANCE has no text to frame");
  }
  std::string many;
  for (int i = 0; i < 300; ++i)
    many += "x%%v";
  EXPECT_EQ(test::decodeOne(dxfRecord("TOLERANCE", {{1, many}})).message,
            "TOLERANCE of 300 boxes (limit 256)");
}

}  // namespace
}  // namespace kv
