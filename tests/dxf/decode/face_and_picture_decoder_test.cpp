// The 3DFACE and TRACE kinds, and the records drawn as instances of their blocks: ACAD_TABLE and
// the dimensions the import cannot rebuild.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/dxf/decode/decode_test_records.h"

namespace kv {
namespace {

using test::decodeOne;
using test::dxfRecord;
using test::geometryOf;

using Paths = std::vector<std::vector<Vec2>>;

// A face with corners (0, 0), (4, 0), (4, 3) and a fourth given, at heights that do not matter
// from above.
DxfRecord face(const std::string& hiddenEdges, const std::string& x4, const std::string& y4) {
  // Group 70 is a bit mask of hidden edges: 1 hides the edge from corner 10 to 11, 2 the one from
  // 11 to 12, 4 the one from 12 to 13, and 8 the one from 13 back to 10.
  return dxfRecord("3DFACE", {{8, "0"},
                              {10, "0"},
                              {20, "0"},
                              {30, "1"},
                              {11, "4"},
                              {21, "0"},
                              {31, "2"},
                              {12, "4"},
                              {22, "3"},
                              {32, "3"},
                              {13, x4},
                              {23, y4},
                              {33, "4"},
                              {70, hiddenEdges}});
}

// Visible edges that follow one another are joined into one path, and a hidden edge starts a new
// one. Only a face whose outline is shown whole is closed; its path does not repeat the first
// point, because the closed flag stands for the last edge.
TEST(DecodeDxf3dFace, DrawsTheVisibleEdgesSeenFromAbove) {
  struct Case {
    const char* name;
    DxfRecord record;
    Paths paths;
    bool closed;
  };
  // Standing upright on the x axis: from above it folds to the segment it stands on.
  const DxfRecord upright = dxfRecord("3DFACE", {{10, "0"},
                                                 {20, "0"},
                                                 {30, "0"},
                                                 {11, "4"},
                                                 {21, "0"},
                                                 {31, "0"},
                                                 {12, "4"},
                                                 {22, "0"},
                                                 {32, "3"},
                                                 {13, "0"},
                                                 {23, "0"},
                                                 {33, "3"}});
  // A mask of 5 is 1 + 4 and leaves the second and fourth edges, which do not touch, as two paths.
  // A mask of 6 is 2 + 4 and leaves the fourth and first, which meet at (0, 0) and become one path
  // of three points. The upright face runs from (0, 0) to (4, 0) and back over the same line; the
  // way back is not drawn again.
  const Case cases[] = {
      {"all edges visible", face("0", "0", "3"), {{{0, 0}, {4, 0}, {4, 3}, {0, 3}}}, true},
      {"fourth corner repeats the third", face("0", "4", "3"), {{{0, 0}, {4, 0}, {4, 3}}}, true},
      // The triangle's edge that hides is the repeated corner's: it has no length to show.
      {"triangle hiding its empty edge", face("4", "4", "3"), {{{0, 0}, {4, 0}, {4, 3}}}, true},
      {"first and third edges hidden",
       face("5", "0", "3"),
       {{{4, 0}, {4, 3}}, {{0, 3}, {0, 0}}},
       false},
      {"second and third hidden: the run goes past the last edge to the first",
       face("6", "0", "3"),
       {{{0, 3}, {0, 0}, {4, 0}}},
       false},
      {"triangle without its closing edge", face("8", "4", "3"), {{{0, 0}, {4, 0}, {4, 3}}}, false},
      {"standing upright", upright, {{{0, 0}, {4, 0}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result = decodeOne(c.record);
    ASSERT_EQ(result.status, DecodedDxfStatus::kGeometry) << result.message;
    const DxfMultilineGeometry& edges = geometryOf<DxfMultilineGeometry>(result);
    EXPECT_EQ(edges.paths, c.paths);
    // One flag covers all paths of the entity, so a face split into several runs has to be open.
    EXPECT_EQ(edges.closed != 0, c.closed);
    EXPECT_EQ(edges.kind, 2);
  }
}

// The two messages tell apart why nothing shows: either the edges that have a length are hidden,
// or the corners all fall on one point and no edge has a length at all.
TEST(DecodeDxf3dFace, RefusesAFaceThatShowsNothing) {
  struct Case {
    const char* name;
    DxfRecord record;
    const char* message;
  };
  // A mask of 15 hides all four edges. A mask of 11 is 1 + 2 + 8 and leaves only the third, which
  // runs from (4, 3) to the repeated corner (4, 3) and has no length.
  const Case cases[] = {
      {"every edge hidden", face("15", "0", "3"), "3DFACE has no visible edge"},
      {"the only edges with a length hidden", face("11", "4", "3"), "3DFACE has no visible edge"},
      {"one corner four times",
       dxfRecord("3DFACE", {{10, "2"},
                            {20, "2"},
                            {11, "2"},
                            {21, "2"},
                            {12, "2"},
                            {22, "2"},
                            {13, "2"},
                            {23, "2"}}),
       "3DFACE is degenerate to a point seen from above"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result = decodeOne(c.record);
    EXPECT_EQ(result.status, DecodedDxfStatus::kUnsupported);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.geometry.index(), 0u);
  }
}

// A TRACE is a SOLID by another name: the same corner order, object coordinates and refusals.
TEST(DecodeDxfTrace, IsDecodedAsTheSolidOfTheSameGroups) {
  // All four heights are 2. A face may lie off the zero plane as long as its corners share one
  // height, so this one is not refused as nonplanar.
  const std::initializer_list<std::pair<std::int32_t, std::string>> groups = {
      {10, "0"}, {20, "0"}, {30, "2"}, {11, "4"}, {21, "0"},  {31, "2"},  {12, "0"},  {22, "3"},
      {32, "2"}, {13, "4"}, {23, "3"}, {33, "2"}, {210, "0"}, {220, "0"}, {230, "-1"}};
  const DecodedDxfEntity solid = decodeOne(dxfRecord("SOLID", groups));
  const DecodedDxfEntity trace = decodeOne(dxfRecord("TRACE", groups));
  ASSERT_EQ(trace.status, DecodedDxfStatus::kGeometry) << trace.message;
  // The corners go round as 10, 11, 13, 12, and the normal (0, 0, -1) turns each x over, so corner
  // 13 at (4, 3) becomes (-4, 3).
  const DxfAreaGeometry& area = geometryOf<DxfAreaGeometry>(trace);
  // Seen from below, x is mirrored.
  EXPECT_EQ(area.loops, (std::vector<std::vector<Vec2>>{{{0, 0}, {-4, 0}, {-4, 3}, {0, 3}}}));
  EXPECT_EQ(area.loops, geometryOf<DxfAreaGeometry>(solid).loops);
  EXPECT_EQ(area.material.kind, geometryOf<DxfAreaGeometry>(solid).material.kind);

  DxfRecord thick = dxfRecord("TRACE", groups);
  thick.groups.push_back({39, "1"});
  // The message names the record's own type, although the rule is the one for a SOLID.
  EXPECT_EQ(decodeOne(thick).message, "extruded TRACE is unsupported");
}

// The table's placement groups come before its subclass marker; the cell data after it reuses
// the codes of a placement, and must not move, scale, turn or repeat the table.
TEST(DecodeDxfAcadTable, IsAnInstanceOfItsBlockAtTheInsertionPoint) {
  // The last argument is a unit scale of 2, so that the expected position also shows the scaling.
  const DecodedDxfEntity table = decodeOne(dxfRecord("ACAD_TABLE", {{100, "AcDbEntity"},
                                                                    {8, "0"},
                                                                    {100, "AcDbBlockReference"},
                                                                    {2, "*T1"},
                                                                    {10, "105"},
                                                                    {20, "145"},
                                                                    {30, "0"},
                                                                    {100, "AcDbTable"},
                                                                    {342, "6B"},
                                                                    {2, "*T9"},
                                                                    {10, "7"},
                                                                    {11, "1"},
                                                                    {41, "3"},
                                                                    {42, "5"},
                                                                    {50, "30"},
                                                                    {70, "4"},
                                                                    {71, "6"},
                                                                    {210, "0"},
                                                                    {230, "-1"}}),
                                           2.0);
  ASSERT_EQ(table.status, DecodedDxfStatus::kInsert) << table.message;
  const DxfInsertGeometry& insert = geometryOf<DxfInsertGeometry>(table);
  // Both names are in the record, and the one before the AcDbTable marker wins over the later *T9.
  EXPECT_EQ(insert.blockName, "*T1");
  // The insertion point (105, 145) is doubled by the unit scale. Had the cell's group 10 of 7 been
  // taken, x would be 14.
  EXPECT_EQ(insert.position, (Vec2{210, 290}));
  // The unit scale goes into the position only; the block's own scale stays 1. Reading on past the
  // marker would give 3 here and 5 for y.
  EXPECT_EQ(insert.xScale, 1.0);
  EXPECT_EQ(insert.yScale, 1.0);
  EXPECT_EQ(insert.rotation, 0.0);
  EXPECT_EQ(insert.axisX, (Vec2{1, 0}));
  EXPECT_EQ(insert.columnCount, 1);
  EXPECT_EQ(insert.rowCount, 1);

  // The name *T2 comes after the marker and so does not count. With no block to draw from, the
  // table is refused instead of becoming an insert with an empty name.
  const DecodedDxfEntity blockless = decodeOne(dxfRecord(
      "ACAD_TABLE", {{100, "AcDbBlockReference"}, {10, "1"}, {100, "AcDbTable"}, {2, "*T2"}}));
  EXPECT_EQ(blockless.status, DecodedDxfStatus::kUnsupported);
  EXPECT_EQ(blockless.message, "ACAD_TABLE names no block to draw it from");
}

// The result is an insert of the block that already holds the dimension's drawn lines and text, so
// the picture is kept though the dimension can no longer be edited as one.
TEST(DecodeDxfDimension, WhatItCannotRebuildIsDrawnAsItsBlock) {
  struct Case {
    const char* name;
    DxfRecord record;
    std::string block;
    Vec2 position;
  };
  // The low bits of group 70 give the kind of dimension and the higher ones are flags, so 37 is 32
  // + 5, angular by three points. The first case writes its block as *d3 and expects *D3, since
  // block names are upper-cased. Its point in groups 13 and 23 must not move the picture.
  const Case cases[] = {
      {"angular",
       dxfRecord("DIMENSION", {{2, "*d3"}, {70, "2"}, {13, "1"}, {23, "1"}}),
       "*D3",
       {0, 0}},
      {"angular by three points", dxfRecord("DIMENSION", {{2, "*D4"}, {70, "37"}}), "*D4", {0, 0}},
      // The block holds world coordinates whatever the dimension's own plane.
      {"ordinate seen from below",
       dxfRecord("DIMENSION", {{2, "*D5"}, {70, "6"}, {210, "0"}, {230, "-1"}}),
       "*D5",
       {0, 0}},
      {"a copy moved by its group 12",
       dxfRecord("DIMENSION", {{2, "*D6"}, {70, "5"}, {12, "3"}, {22, "4"}, {230, "-1"}}),
       "*D6",
       {-3, 4}},
      {"arc length", dxfRecord("ARC_DIMENSION", {{2, "*D7"}, {70, "5"}}), "*D7", {0, 0}},
      {"jogged radius",
       dxfRecord("LARGE_RADIAL_DIMENSION", {{2, "*D8"}, {70, "9"}}),
       "*D8",
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result = decodeOne(c.record);
    ASSERT_EQ(result.status, DecodedDxfStatus::kInsert) << result.message;
    const DxfInsertGeometry& picture = geometryOf<DxfInsertGeometry>(result);
    EXPECT_EQ(picture.blockName, c.block);
    // Only group 12 moves the picture, and it is given in the dimension's own plane: with the
    // normal pointing down, (3, 4) becomes (-3, 4). Without that group the block sits at the
    // origin.
    EXPECT_EQ(picture.position, c.position);
    // The axes stay those of the world even where the normal is (0, 0, -1). Turning them too would
    // mirror a block that is already in world coordinates.
    EXPECT_EQ(picture.axisX, (Vec2{1, 0}));
    EXPECT_EQ(picture.axisY, (Vec2{0, 1}));
    // The message comes with a successful status here. It is a notice of what was lost, so a
    // message alone does not mean that an entity failed.
    EXPECT_EQ(result.message,
              "kept as the picture of its block " + c.block + ", not as an editable dimension");
  }

  // Without a group 2 there is no block to fall back on, and the record is refused like any
  // unsupported type.
  const DecodedDxfEntity arc = decodeOne(dxfRecord("ARC_DIMENSION", {{70, "5"}}));
  EXPECT_EQ(arc.status, DecodedDxfStatus::kUnsupported);
  EXPECT_EQ(arc.message, "Unsupported DXF entity: ARC_DIMENSION");
}

}  // namespace
}  // namespace kv
