// LEADER and MULTILEADER runs: the lines, arrowheads and texts they are drawn from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/text/text_block_lines.h"
#include "dwg/dwg_import_options.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/drawing_units.h"
#include "dxf/internal/sections/section_readers.h"
#include "tests/dxf/decode/decode_test_records.h"

namespace kv {
namespace {

using test::decodeOne;
using test::dxfRecord;
using test::fillModelSpace;
using test::geometryOf;

using Groups = std::vector<std::pair<std::int32_t, std::string>>;

// Groups are copied one by one in the order given. That order is part of the input here: codes
// such as 10, 20, 290 and 340 come several times in one record, and only their place among the
// others tells what they belong to.
DxfRecord recordOf(std::string type, const Groups& groups) {
  DxfRecord record{std::move(type), {}};
  for (const auto& [code, value] : groups)
    record.groups.push_back({code, value});
  return record;
}

// The decode of one record in a drawing of the units insunits names, with the dimension styles
// "ARROWS" (DIMASZ 2.5 at a DIMSCALE of 2) and "FLAT" (no arrows), read as the import reads its
// DIMSTYLE table, the text style "NOTES" and the block record 270 of block "Pin", whose
// attribute definition ED6 has the tag LABEL.
DecodedDxfEntity decodeInDrawing(DxfRecord record, std::int32_t insunits = 4) {
  // Everything the record may refer to is entered before the decode runs, because the decoder
  // looks up styles, blocks and attribute tags in this one ParsedDxf. A record decoded with
  // decodeOne instead has none of these tables to look in.
  ParsedDxf parsed;
  parsed.insunits = insunits;
  // "FLAT" gives no group 40, so an arrow size that overrides its zero is used at a scale of 1.
  // The styles are named in capitals while the leaders say "Arrows" and "Flat", so the tests also
  // depend on names matching whatever their case.
  for (const DxfRecord& style : {dxfRecord("DIMSTYLE", {{2, "ARROWS"}, {41, "2.5"}, {40, "2"}}),
                                 dxfRecord("DIMSTYLE", {{2, "FLAT"}, {41, "0"}})})
    dxf_internal::readDimStyle(DxfRecordView(style.type, style.groups), parsed);
  // This runs once, after both styles have been read and before the decode that uses them.
  dxf_internal::finishDimStyles(parsed);
  parsed.stylesByHandle["2A"] = DxfTextStyle{.name = "Notes", .font = "notes.shx"};
  const std::vector<DxfGroup> blockRecord{{0, "BLOCK_RECORD"}, {5, "270"}, {2, "Pin"}};
  // The block is stored as "Pin" under handle 270, and the block content tests expect the name
  // back as "PIN".
  dxf_internal::readTableRecord(blockRecord, 0, parsed);
  parsed.attributeTagsByHandle["ED6"] = "LABEL";
  std::vector<DxfRecord> records;
  records.push_back(std::move(record));
  fillModelSpace(parsed, std::move(records));
  DwgImportOptions options;
  options.parallelDecode = false;
  // The units are given twice and must agree: as the insunits of the drawing and as the factor to
  // millimetres. With insunits 5 a coordinate of 30 comes out as 300.
  DxfGeometryDecoder::decodeParallel(parsed, insunitsToMillimetres(insunits), options, nullptr);
  // The entity is returned by value because parsed ends with this function. If nothing was
  // decoded, at(0) throws and the test fails there instead of reading past the end.
  return parsed.decodedEntities.at(0);
}

// Picks the pieces of one type out of a composite and keeps their order, so callers can check
// paths by index. It asks for a DxfCompositeGeometry, so it does not suit an entity decoded as an
// insert, whose pieces lie in DxfInsertGeometry.
template <typename Piece>
std::vector<Piece> piecesOf(const DecodedDxfEntity& entity) {
  std::vector<Piece> found;
  for (const DxfCompositePiece& piece : geometryOf<DxfCompositeGeometry>(entity).pieces)
    if (const Piece* match = std::get_if<Piece>(&piece)) found.push_back(*match);
  return found;
}

void expectPoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected) {
  // A differing size ends only this helper, not the test that called it. That is enough to keep
  // the loop below from indexing past the shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << "point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << "point " << i;
  }
}

// The closed filled arrowhead that points along +x with its tip at tip.
std::vector<Vec2> arrowAlongX(Vec2 tip, double length) {
  // The corner on the left of the pointing direction comes before the one on the right, and the
  // base is a third as wide as the arrow is long. A length of 3 with its tip at (30, 0) gives (27,
  // 0.5) and then (27, -0.5).
  return {tip, {tip.x - length, tip.y + length / 6.0}, {tip.x - length, tip.y - length / 6.0}};
}

// A leader of the style whose arrow points along +x to (30, 0), from (10, 0) and on to (10, 8).
Groups leaderGroups(const Groups& extra, const std::string& style = "Arrows") {
  // The first vertex is the arrow's tip, so the first segment runs from x = 30 back to x = 10 and
  // is 20 long. The arrow size cases are chosen around that length.
  Groups groups{{8, "NOTES"}, {3, style}, {76, "3"}, {10, "30"}, {20, "0"}, {30, "0"},
                {10, "10"},   {20, "0"},  {30, "0"}, {10, "10"}, {20, "8"}, {30, "0"}};
  // The extra groups go after the vertices, which is where the XDATA made by dstyle has to stand:
  // behind the record's ordinary groups.
  groups.insert(groups.end(), extra.begin(), extra.end());
  return groups;
}

// Wraps the pairs as the override list that the ACAD application keeps in XDATA. Each override
// takes two groups: a 1070 with the number of the dimension variable, then its value, so {1070,
// 41} and {1040, 1.5} set the arrow size to 1.5.
Groups dstyle(const Groups& pairs) {
  Groups groups{{1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}};
  groups.insert(groups.end(), pairs.begin(), pairs.end());
  groups.push_back({1002, "}"});
  return groups;
}

TEST(DecodeDxfLeader, DrawsItsVerticesAndAnArrowSizedByItsStyle) {
  struct Case {
    const char* name;
    Groups extra;
    std::int32_t insunits;
    double arrowLength;  // 0: no arrowhead
    const char* style = "Arrows";
  };
  // Lengths are size times scale in millimetres: 2.5 x 2 = 5, and 1.5 x 2 = 3 once the size is
  // overridden. An override of 11 gives 22, more than the 20 of the first segment, so the arrow is
  // left out. The pair 77, 2 checks that the list is read two groups at a time, since its value is
  // a 1070 group as well.
  const Case cases[] = {
      {"style's size times its scale", {}, 4, 5.0},
      {"no arrowhead flag", {{71, "0"}}, 4, 0.0},
      {"arrow size override", dstyle({{1070, "41"}, {1040, "1.5"}}), 4, 3.0},
      // Centimetres: 0.5 of them at a DIMSCALE of 3 make 15 mm.
      {"both overridden, in centimetres",
       dstyle({{1070, "77"}, {1070, "2"}, {1070, "40"}, {1040, "3"}, {1070, "41"}, {1040, "0.5"}}),
       5, 15.0},
      {"other XDATA is no override",
       Groups{{1001, "OTHER"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "41"}, {1040, "1"}}, 4, 5.0},
      {"arrow longer than the first segment", dstyle({{1070, "41"}, {1040, "11"}}), 4, 0.0},
      {"style without arrows", {}, 4, 0.0, "Flat"},
      {"style override on a style without arrows", dstyle({{1070, "41"}, {1040, "2"}}), 4, 2.0,
       "Flat"},
      {"a style the drawing lacks: the default size", {}, 4, 0.18, "Missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result =
        decodeInDrawing(recordOf("LEADER", leaderGroups(c.extra, c.style)), c.insunits);
    ASSERT_EQ(result.status, DecodedDxfStatus::kGeometry) << result.message;
    EXPECT_EQ(result.properties.layer, "NOTES");
    const std::vector<DxfPathGeometry> paths = piecesOf<DxfPathGeometry>(result);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].kind, 2);
    EXPECT_FALSE(paths[0].nurbs);
    const double s = insunitsToMillimetres(static_cast<std::uint32_t>(c.insunits));
    // The vertices are scaled by the drawing's units, so in centimetres they lie at (300, 0),
    // (100, 0) and (100, 80).
    expectPoints(paths[0].points, {{30 * s, 0}, {10 * s, 0}, {10 * s, 8 * s}});
    const std::vector<DxfAreaGeometry> arrows = piecesOf<DxfAreaGeometry>(result);
    // Leaving the arrowhead out does not touch the path, which has been checked above for these
    // cases too.
    if (c.arrowLength == 0.0) {
      EXPECT_TRUE(arrows.empty());
      continue;
    }
    ASSERT_EQ(arrows.size(), 1u);
    ASSERT_EQ(arrows[0].loops.size(), 1u);
    // Only the tip is multiplied by s here. The lengths in the table already are millimetres, so
    // scaling them again would make the 15 of the centimetre case 150.
    expectPoints(arrows[0].loops[0], arrowAlongX({30 * s, 0}, c.arrowLength));
    EXPECT_EQ(arrows[0].material.kind, 5);
  }
}

TEST(DecodeDxfLeader, SplinePathGoesSmoothlyThroughItsVertices) {
  // Group 72 set to 1 turns the same three vertices into a smooth path. The kind then becomes 3
  // where the straight leader has 2, and the path carries NURBS data.
  const DecodedDxfEntity result = decodeOne(recordOf("LEADER", leaderGroups({{72, "1"}})));
  ASSERT_EQ(result.status, DecodedDxfStatus::kGeometry) << result.message;
  const std::vector<DxfPathGeometry> paths = piecesOf<DxfPathGeometry>(result);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].kind, 3);
  ASSERT_TRUE(paths[0].nurbs);
  // Sampled through the middle vertex, not cut across the corner.
  bool nearCorner = false;
  // The straight line from the first to the last vertex passes (10, 0) at a distance of about 7.4.
  // A quadratic curve that took the vertices as control points would have its middle at (15, 2),
  // also well outside 0.5. Only a curve through the vertex itself comes this near.
  for (const Vec2 point : paths[0].points)
    nearCorner = nearCorner || distance(point, {10, 0}) < 0.5;
  EXPECT_TRUE(nearCorner);
  EXPECT_GT(paths[0].points.size(), 3u);
}

// The direction of a segment whose length overflows is not a number: no arrowhead there.
TEST(DecodeDxfLeader, DrawsNoArrowheadAlongAnOverflowingSegment) {
  // Each coordinate is finite, but their difference of 2e308 exceeds the largest double and
  // becomes infinite. Dividing it by an infinite length gives NaN. The path needs no such
  // difference, so it is still drawn.
  const DecodedDxfEntity result =
      decodeOne(dxfRecord("LEADER", {{10, "1e308"}, {20, "0"}, {10, "-1e308"}, {20, "0"}}));
  ASSERT_EQ(result.status, DecodedDxfStatus::kGeometry) << result.message;
  EXPECT_EQ(piecesOf<DxfPathGeometry>(result).size(), 1u);
  EXPECT_TRUE(piecesOf<DxfAreaGeometry>(result).empty());
}

TEST(DecodeDxfLeader, RefusesFewerThanTwoVertices) {
  // Group 76 announces two vertices while only one follows. The refusal shows that the vertices
  // present decide, not the announced count.
  const DecodedDxfEntity result =
      decodeOne(dxfRecord("LEADER", {{76, "2"}, {10, "1"}, {20, "2"}, {30, "0"}}));
  EXPECT_EQ(result.status, DecodedDxfStatus::kUnsupported);
  EXPECT_EQ(result.message, "LEADER has fewer than two vertices");
  EXPECT_EQ(result.geometry.index(), 0u);
}

// A multileader with one leader of two lines meeting at (40, 20), landing 8 along +x, and the
// text "ONE\PTWO" placed by its top-left corner at (50, 22).
Groups multileaderGroups(const Groups& text, const Groups& record) {
  // The record is put together in the order its reader meets it: the context's own values, the
  // text or block content, the leaders up to the closing 301, then the record's groups. Codes such
  // as 290, 291, 292, 302 and 340 occur on both sides of that 301 with different meanings, so
  // moving a part across it changes what is tested. Here 41 is the text height and 140 the arrow
  // size.
  Groups groups{{8, "NOTES"},
                {100, "AcDbMLeader"},
                {300, "CONTEXT_DATA{"},
                {40, "1.0"},
                {10, "48"},
                {20, "20"},
                {41, "2.5"},
                {140, "4"}};
  groups.insert(groups.end(), text.begin(), text.end());
  // Both lines leave out the point where they meet: it is the leader's own 10 and 20, and the
  // decoder adds it to each line. The landing starts there and runs 8 along the direction (1, 0),
  // so it ends at (48, 20). The 340 and 170 after the 301 belong to the record itself.
  const Groups leaders{{296, "0"},
                       {302, "LEADER{"},
                       {290, "1"},
                       {291, "1"},
                       {10, "40"},
                       {20, "20"},
                       {11, "1"},
                       {21, "0"},
                       {90, "0"},
                       {40, "8"},
                       {304, "LEADER_LINE{"},
                       {10, "10"},
                       {20, "20"},
                       {10, "20"},
                       {20, "20"},
                       {91, "0"},
                       {305, "}"},
                       {304, "LEADER_LINE{"},
                       {10, "40"},
                       {20, "0"},
                       {91, "1"},
                       {305, "}"},
                       {271, "0"},
                       {303, "}"},
                       {301, "}"},
                       {340, "12E"},
                       {170, "1"}};
  groups.insert(groups.end(), leaders.begin(), leaders.end());
  groups.insert(groups.end(), record.begin(), record.end());
  return groups;
}

Groups textGroups(const std::string& content, const std::string& alignment) {
  // In this part 304 holds the text, while the same code opens each leader line later on, and 340
  // is the handle of the style "Notes" that decodeInDrawing defines. The anchor is in 12 and 22,
  // the direction in 13 and 23, the width in 43, the spacing factor in 45 and the attachment in
  // 171.
  return {{290, "1"},  {304, content}, {11, "0"},        {21, "0"},  {31, "1"}, {340, "2A"},
          {12, "50"},  {22, "22"},     {13, "1"},        {23, "0"},  {42, "0"}, {43, "0"},
          {45, "1.5"}, {170, "1"},     {171, alignment}, {291, "1"}, {292, "0"}};
}

TEST(DecodeDxfMultileader, DrawsEachLeaderLineWithItsArrowTheLandingAndTheText) {
  // Both spellings of the entity type have to give the same result.
  for (const char* type : {"MULTILEADER", "MLEADER"}) {
    SCOPED_TRACE(type);
    const DecodedDxfEntity result =
        decodeInDrawing(recordOf(type, multileaderGroups(textGroups("ONE\\PTWO", "1"), {})));
    ASSERT_EQ(result.status, DecodedDxfStatus::kGeometry) << result.message;
    EXPECT_EQ(result.properties.layer, "NOTES");
    const std::vector<DxfPathGeometry> paths = piecesOf<DxfPathGeometry>(result);
    ASSERT_EQ(paths.size(), 3u);
    // The third point is the shared one at (40, 20), taken from the leader. The paths come as
    // line, line, landing, and the indices below depend on that.
    expectPoints(paths[0].points, {{10, 20}, {20, 20}, {40, 20}});
    expectPoints(paths[1].points, {{40, 0}, {40, 20}});
    expectPoints(paths[2].points, {{40, 20}, {48, 20}});
    const std::vector<DxfAreaGeometry> arrows = piecesOf<DxfAreaGeometry>(result);
    ASSERT_EQ(arrows.size(), 2u);
    // An arrowhead sits on the first point of its line and points away from the next one. This one
    // points along -x, so its base lies at x = 14, and the corner on its left is now the lower
    // one. The second points along -y, so its left corner is the one with the larger x.
    expectPoints(arrows[0].loops.at(0), {{10, 20}, {14, 20 - 4.0 / 6}, {14, 20 + 4.0 / 6}});
    expectPoints(arrows[1].loops.at(0), {{40, 0}, {40 + 4.0 / 6, 4}, {40 - 4.0 / 6, 4}});
    const std::vector<DxfTextGeometry> texts = piecesOf<DxfTextGeometry>(result);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "ONE\nTWO");
    EXPECT_TRUE(texts[0].isMText);
    EXPECT_EQ(texts[0].height, 2.5);
    EXPECT_EQ(texts[0].style, "NOTES");
    // The spacing is a multiple of the text height: 1.5 x 5/3 = 2.5. With a height of 2.5 the
    // lines are 6.25 apart, and the frame test below builds on that pitch.
    EXPECT_NEAR(texts[0].lineSpacing, 1.5 * 5.0 / 3.0, 1e-12);
    expectPoints({texts[0].position}, {{50, 22}});
  }
}

// The text stands where an MTEXT record with the same content, box and attachment stands.
TEST(DecodeDxfMultileader, PlacesItsTextLikeAnMTextOfTheSameAttachment) {
  struct Case {
    const char* alignment;
    const char* content;
    const char* direction;  // group 23
    const char* width;      // group 43
  };
  const Case cases[] = {{"1", "A\\PB", "0", "0"},
                        {"2", "{\\fArial|b1;WIDE} TEXT", "0", "0"},
                        {"3", "LONGER LINE\\PX", "1", "12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    Groups text = textGroups(c.content, c.alignment);
    // Codes 23 and 43 occur once each in the text groups, so they can be replaced by code alone.
    // This must happen before the leaders are joined on. The third case gets the direction (1, 1),
    // an eighth of a turn and not of unit length.
    for (auto& [code, value] : text) {
      if (code == 23) value = c.direction;
      if (code == 43) value = c.width;
    }
    const DecodedDxfEntity leader =
        decodeInDrawing(recordOf("MULTILEADER", multileaderGroups(text, {})), 5);
    ASSERT_EQ(leader.status, DecodedDxfStatus::kGeometry) << leader.message;
    const std::vector<DxfTextGeometry> texts = piecesOf<DxfTextGeometry>(leader);
    ASSERT_EQ(texts.size(), 1u);
    // The same values under the codes MTEXT uses: 12 and 22 become 10 and 20, 43 becomes 41, 45
    // becomes 44, 171 becomes 71. The factor of 10 matches the centimetres of the multileader's
    // drawing. The style is not compared, since only the multileader is decoded in a drawing that
    // defines one.
    const DecodedDxfEntity mtext = decodeOne(dxfRecord("MTEXT", {{10, "50"},
                                                                 {20, "22"},
                                                                 {40, "2.5"},
                                                                 {41, c.width},
                                                                 {11, "1"},
                                                                 {21, c.direction},
                                                                 {44, "1.5"},
                                                                 {71, c.alignment},
                                                                 {1, c.content}}),
                                             10.0);
    const DxfTextGeometry& expected = geometryOf<DxfTextGeometry>(mtext);
    EXPECT_EQ(texts[0].text, expected.text);
    EXPECT_NEAR(texts[0].position.x, expected.position.x, 1e-9);
    EXPECT_NEAR(texts[0].position.y, expected.position.y, 1e-9);
    EXPECT_NEAR(texts[0].rotation, expected.rotation, 1e-12);
    EXPECT_NEAR(texts[0].width, expected.width, 1e-12);
    EXPECT_EQ(texts[0].height, expected.height);
  }
}

TEST(DecodeDxfMultileader, ReadsTheRecordsOwnSwitchesAfterItsContext) {
  struct Case {
    const char* name;
    Groups record;
    std::size_t paths;
    std::size_t arrows;
  };
  // The 291 groups inside the context (text background, leader's dogleg vector) are not the
  // record's landing switch.
  const Case cases[] = {
      {"defaults", {}, 3, 2},
      {"landing off", {{290, "1"}, {291, "0"}}, 2, 2},
      {"invisible leaders", {{170, "0"}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result =
        decodeOne(recordOf("MULTILEADER", multileaderGroups(textGroups("T", "1"), c.record)));
    ASSERT_EQ(result.status, DecodedDxfStatus::kGeometry) << result.message;
    // Two lines and the landing make three paths. Switching the landing off removes one path but
    // no arrowhead, and invisible leaders take away both kinds while the text checked below stays.
    EXPECT_EQ(piecesOf<DxfPathGeometry>(result).size(), c.paths);
    EXPECT_EQ(piecesOf<DxfAreaGeometry>(result).size(), c.arrows);
    const std::vector<DxfTextGeometry> texts = piecesOf<DxfTextGeometry>(result);
    ASSERT_EQ(texts.size(), 1u);
    // No drawing to name the style by its handle.
    EXPECT_EQ(texts[0].style, "STANDARD");
  }
}

// The record's own group 292 frames the text: its block (by the estimated width of its longest
// line and its lines' pitch) grown by the landing gap of 1, the side toward the leader meeting the
// landing's end at (48, 20). The 292 of the context (the text's background) frames nothing.
TEST(DecodeDxfMultileader, FramesItsTextWhereTheRecordSaysSo) {
  const double one = estimatedTextWidth("ONE", 2.5);
  const double t = estimatedTextWidth("T", 2.5);
  struct Case {
    const char* name;
    const char* content;
    const char* up;  // group 23 of the text's direction, group 13 its complement
    const char* contextFrame;
    Groups record;
    std::vector<Vec2> frame;  // none: no frame
  };
  // For two lines the block is 2.5 + 6.25 = 8.75 high. From y = 22 it grows by 1 to 23 and 12.25,
  // and its left side moves from 49 on to the landing at 48. The turned text reads upwards with
  // its lines stacked toward +x, so x runs from 49 to 53.5 and its starting side moves from y = 21
  // to the landing's 20.
  const Case cases[] = {
      {"two lines",
       "ONE\\PTWO",
       "0",
       "0",
       {{290, "1"}, {291, "1"}, {292, "1"}},
       {{48, 23}, {51 + one, 23}, {51 + one, 12.25}, {48, 12.25}}},
      {"turned a right angle",
       "T",
       "1",
       "0",
       {{292, "1"}},
       {{49, 20}, {49, 23 + t}, {53.5, 23 + t}, {53.5, 20}}},
      {"record says none", "T", "0", "1", {{292, "0"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Groups text = textGroups(c.content, "1");
    // Group 145 is the landing gap. It is added to the text groups so that it ends up inside the
    // context.
    text.push_back({145, "1"});
    for (auto& [code, value] : text) {
      if (code == 13) value = std::string(c.up) == "1" ? "0" : "1";
      if (code == 23) value = c.up;
      // This changes the context's 292 only, because the record's own is not joined on until
      // multileaderGroups runs. The last case sets the two against each other: 1 in the context, 0
      // in the record, and no frame.
      if (code == 292) value = c.contextFrame;
    }
    const DecodedDxfEntity result =
        decodeOne(recordOf("MULTILEADER", multileaderGroups(text, c.record)));
    ASSERT_EQ(result.status, DecodedDxfStatus::kGeometry) << result.message;
    const std::vector<DxfPathGeometry> paths = piecesOf<DxfPathGeometry>(result);
    ASSERT_EQ(paths.size(), c.frame.empty() ? 3u : 4u);
    if (c.frame.empty()) continue;
    // The frame comes first, before the leader lines.
    EXPECT_EQ(paths[0].closed, 1);
    expectPoints(paths[0].points, c.frame);
  }
}

// Block content of the block record the handle names, placed at (-44, -19), scaled 2 by 3 and
// turned by 0.5 radians; the record's own 344 names the block again.
Groups blockGroups(const std::string& handle) {
  // Group 290 at 0 says there is no text and 296 at 1 that there is a block, named by the handle
  // in 341. Position, scale and angle are in 15 and 25, 16 and 26, and 46.
  return {{290, "0"},  {296, "1"},          {341, handle}, {14, "0"}, {24, "0"}, {34, "1"},
          {15, "-44"}, {25, "-19"},         {35, "0"},     {16, "2"}, {26, "3"}, {36, "1"},
          {46, "0.5"}, {93, "-1056964608"}, {47, "2"},     {47, "0"}, {110, "0"}};
}

TEST(DecodeDxfMultileader, PlacesItsBlockContentBesideItsLeaders) {
  for (const std::int32_t insunits : {4, 5}) {
    SCOPED_TRACE(insunits);
    const double mm = insunits == 5 ? 10.0 : 1.0;
    // After the context each attribute is a 330 with the handle of its definition, followed by the
    // 302 with its value. The 177 between them must not break the pair, and the 302 that opens a
    // leader inside the context must not be taken for a value.
    const DecodedDxfEntity result = decodeInDrawing(
        recordOf("MULTILEADER",
                 multileaderGroups(blockGroups("270"), {{344, "270"},
                                                        {330, "ED6"},
                                                        {177, "0"},
                                                        {302, "Apples%%p"},
                                                        {330, "999"},
                                                        {302, "no such definition"}})),
        insunits);
    ASSERT_EQ(result.status, DecodedDxfStatus::kInsert) << result.message;
    const DxfInsertGeometry& block = geometryOf<DxfInsertGeometry>(result);
    EXPECT_EQ(block.blockName, "PIN");
    expectPoints({block.position}, {{-44 * mm, -19 * mm}});
    // Scale factors and the angle have no unit, so they stay the same in both drawings while the
    // position grows tenfold.
    EXPECT_EQ(block.xScale, 2.0);
    EXPECT_EQ(block.yScale, 3.0);
    EXPECT_EQ(block.rotation, 0.5);
    // The value of the attribute its definition's handle names; one naming none is dropped.
    ASSERT_EQ(block.attributes.size(), 1u);
    EXPECT_EQ(block.attributes[0].text.attributeTag, "LABEL");
    EXPECT_EQ(block.attributes[0].text.text, "Apples\u00B1");
    // The leader lines, the landing and the arrowheads come with it.
    std::size_t paths = 0;
    std::size_t arrows = 0;
    // The entity is an insert here, so its pieces are counted directly. The total of five checked
    // below shows that nothing else, such as a text, was added.
    for (const DxfCompositePiece& piece : block.pieces) {
      paths += std::holds_alternative<DxfPathGeometry>(piece) ? 1 : 0;
      arrows += std::holds_alternative<DxfAreaGeometry>(piece) ? 1 : 0;
    }
    EXPECT_EQ(paths, 3u);
    EXPECT_EQ(arrows, 2u);
    EXPECT_EQ(block.pieces.size(), 5u);
  }
  // Block content alone is the block alone.
  const DecodedDxfEntity alone = decodeInDrawing(dxfRecord("MULTILEADER", {{300, "CONTEXT_DATA{"},
                                                                           {290, "0"},
                                                                           {296, "1"},
                                                                           {341, "270"},
                                                                           {15, "3"},
                                                                           {25, "4"},
                                                                           {301, "}"}}));
  ASSERT_EQ(alone.status, DecodedDxfStatus::kInsert) << alone.message;
  EXPECT_EQ(geometryOf<DxfInsertGeometry>(alone).blockName, "PIN");
  expectPoints({geometryOf<DxfInsertGeometry>(alone).position}, {{3, 4}});
  EXPECT_TRUE(geometryOf<DxfInsertGeometry>(alone).pieces.empty());
}

TEST(DecodeDxfMultileader, SaysWhenItsBlockIsNotInTheDrawing) {
  const std::string missing =
      "MULTILEADER block content names block record 99, which the drawing does not define";
  // Its leaders are still drawn.
  const DecodedDxfEntity withLeaders =
      decodeInDrawing(recordOf("MULTILEADER", multileaderGroups(blockGroups("99"), {})));
  // The entity counts as decoded and still carries a message, so a caller that looks at the status
  // alone would not learn that the block is gone.
  ASSERT_EQ(withLeaders.status, DecodedDxfStatus::kGeometry);
  EXPECT_EQ(piecesOf<DxfPathGeometry>(withLeaders).size(), 3u);
  EXPECT_EQ(withLeaders.message, missing);
  // Without them nothing is left to draw.
  const DecodedDxfEntity alone = decodeInDrawing(dxfRecord(
      "MULTILEADER", {{300, "CONTEXT_DATA{"}, {290, "0"}, {296, "1"}, {341, "99"}, {301, "}"}}));
  EXPECT_EQ(alone.status, DecodedDxfStatus::kUnsupported);
  EXPECT_EQ(alone.message, missing);
  const DecodedDxfEntity nothing =
      decodeOne(dxfRecord("MULTILEADER", {{300, "CONTEXT_DATA{"}, {290, "0"}, {301, "}"}}));
  // With no text, no block and no leader there is nothing to name as absent, so the message is the
  // general one and not the one about a block record.
  EXPECT_EQ(nothing.status, DecodedDxfStatus::kUnsupported);
  EXPECT_EQ(nothing.message, "MULTILEADER shows no leader line and no text");
}

}  // namespace
}  // namespace kv
