// DXF HATCH records through the bridge's conversion: boundary edges stay exact, patterns and seed
// points are kept, and what R2000 cannot carry or a malformed record is refused by name.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "dwg/writer/dxf_to_dwg.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::dwg {
namespace {

// A DXF file of one HATCH whose groups are given as "code value" pairs, one a line.
std::string dxfWithHatch(const std::vector<std::string>& groups) {
  std::string text = "0\nSECTION\n2\nENTITIES\n0\nHATCH\n8\nHatches\n";
  for (const std::string& group : groups) {
    // The split is at the first space, so "2 ANSI31" becomes code 2 and value ANSI31, and a value
    // may hold more spaces. Each entry needs that space: with none, npos + 1 wraps to 0 and the
    // whole entry would be written as both the code and the value.
    const std::size_t space = group.find(' ');
    text += group.substr(0, space) + "\n" + group.substr(space + 1) + "\n";
  }
  return text + "0\nENDSEC\n0\nEOF\n";
}

// A pattern hatch bounded by a line, a clockwise arc, an elliptic arc and a rational spline with
// the fit data newer files add; two pattern lines and one seed point.
const std::vector<std::string> kEdgeHatch = {
    "10 0", "20 0", "30 1.5", "210 0", "220 0", "230 1", "2 ANSI31", "70 0", "71 0", "91 1", "92 1",
    "93 4",
    // Line.
    "72 1", "10 0", "20 0", "11 10", "21 0",
    // Circular arc, clockwise, 90 to 0 degrees.
    "72 2", "10 10", "20 5", "40 5", "50 270", "51 90", "73 0",
    // Elliptic arc, major axis (4, 0), ratio 0.5.
    "72 3", "10 6", "20 10", "11 4", "21 0", "40 0.5", "50 0", "51 180", "73 1",
    // Spline of degree 2 through three weighted control points.
    "72 4", "94 2", "73 1", "74 0", "95 6", "96 3", "40 0", "40 0", "40 0", "40 1", "40 1", "40 1",
    "10 2", "20 10", "42 1", "10 1", "20 5", "42 0.5", "10 0", "20 0", "42 1", "97 2", "11 2",
    "21 10", "11 0", "21 0", "12 -1", "22 0", "13 0", "23 -1",
    // Its source objects, which the DWG does not keep.
    "97 1", "330 2F",
    // Pattern.
    "75 1", "76 1", "52 15", "41 2", "77 0", "78 2", "53 45", "43 0", "44 0", "45 -1", "46 1",
    "79 0", "53 45", "43 0.5", "44 0", "45 -1", "46 1", "79 2", "49 1", "49 -0.5", "47 0.1", "98 1",
    "10 5", "20 2"};

// The file is read into a Drawing first, so the fields can be checked one by one, and is then
// converted from the same DXF for an outside reader to open.
TEST(DxfHatchConversion, EdgesPatternAndSeedsAreKeptExactly) {
  test::TempDir dir;
  test::writeFileBytes(dir / "edges.dxf", dxfWithHatch(kEdgeHatch));
  Drawing drawing;
  std::string error;
  ASSERT_TRUE(readDxfForDwg(dir / "edges.dxf", drawing, &error)) << error;
  ASSERT_EQ(drawing.modelSpace.size(), 1u);
  const Entity& hatch = drawing.modelSpace[0];
  EXPECT_EQ(hatch.kind, EntityKind::kHatch);
  EXPECT_EQ(hatch.layer, "Hatches");
  EXPECT_EQ(hatch.elevation, 1.5);
  EXPECT_EQ(hatch.patternName, "ANSI31");
  EXPECT_FALSE(hatch.solidFill);
  EXPECT_EQ(hatch.hatchStyle, 1);
  // Group 52 is in degrees and the entity holds radians, so 15 becomes pi / 12.
  EXPECT_DOUBLE_EQ(hatch.patternAngle, 15 * std::numbers::pi / 180);
  EXPECT_EQ(hatch.patternScale, 2.0);
  ASSERT_EQ(hatch.paths.size(), 1u);
  const std::vector<HatchEdge>& edges = hatch.paths[0].edges;
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_EQ(edges[0].kind, HatchEdgeKind::kLine);
  // For a line edge the second point is the end point, taken from groups 11 and 21.
  EXPECT_EQ(edges[0].second.x, 10.0);
  EXPECT_EQ(edges[1].kind, HatchEdgeKind::kCircularArc);
  EXPECT_EQ(edges[1].radius, 5.0);
  // The start angle is the recorded 270 degrees turned into radians, 1.5 pi. It is not mirrored
  // for a clockwise arc; the direction is carried by the flag from group 73 alone.
  EXPECT_DOUBLE_EQ(edges[1].startAngle, 1.5 * std::numbers::pi);
  EXPECT_FALSE(edges[1].counterClockwise);
  EXPECT_EQ(edges[2].kind, HatchEdgeKind::kEllipticArc);
  // An elliptic edge reuses the fields of the other kinds: second holds the major axis vector (4,
  // 0), and radius holds the axis ratio 0.5, not a length.
  EXPECT_EQ(edges[2].second.x, 4.0);
  EXPECT_EQ(edges[2].radius, 0.5);
  EXPECT_EQ(edges[3].kind, HatchEdgeKind::kSpline);
  EXPECT_EQ(edges[3].degree, 2);
  // A spline needs one knot for each control point plus degree + 1 more: 3 + 2 + 1 = 6.
  EXPECT_EQ(edges[3].knots.size(), 6u);
  ASSERT_EQ(edges[3].controlPoints.size(), 3u);
  EXPECT_EQ(edges[3].controlPoints[1].y, 5.0);
  // The weights arrive as a group 42 after each control point and must stay in step with the
  // points. The middle 0.5 would show a shift.
  EXPECT_EQ(edges[3].weights, (std::vector<double>{1.0, 0.5, 1.0}));
  // The pattern comes after two different group 97 counts, the spline's 2 fit points and the
  // path's 1 source object. Finding both pattern lines here means the reader got past both lists
  // without losing its place.
  ASSERT_EQ(hatch.patternLines.size(), 2u);
  EXPECT_EQ(hatch.patternLines[1].base.x, 0.5);
  // The sign of a dash is part of the pattern: 1 is drawn and -0.5 is a gap, so it must not be
  // dropped.
  EXPECT_EQ(hatch.patternLines[1].dashes, (std::vector<double>{1.0, -0.5}));
  ASSERT_EQ(hatch.seeds.size(), 1u);
  // Groups 10 and 20 also give the elevation point and edge points in this record. Only their
  // place after the count in group 98 makes this pair a seed.
  EXPECT_EQ(hatch.seeds[0].y, 2.0);

  // A second DWG reader finds the hatch with its spline edge whole.
  ASSERT_TRUE(convertDxfToDwg(dir / "edges.dxf", dir / "edges.dwg", &error)) << error;
  const test::ToolResult read = test::runTool(
      {"node", KV_SOURCE_DIR "/tests/dwg/second_reader/read_dwg.mjs", (dir / "edges.dwg").string()},
      60);
  // The exit code is asserted first, with the tool's output as the message, since searching the
  // output of a failed run would say little.
  ASSERT_EQ(read.exitCode, 0) << read.output;
  EXPECT_NE(read.output.find("read ok"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find("count HATCH 1"), std::string::npos) << read.output;
}

TEST(DxfHatchConversion, PolylinePathsKeepTheirBulges) {
  test::TempDir dir;
  // Path flags 7 include bit 2, which marks a polyline path, so group 93 counts vertices here and
  // not edges as in the edge hatch. Group 72 set to 1 announces a bulge with each vertex, and
  // group 73 set to 1 closes the path.
  test::writeFileBytes(dir / "solid.dxf",
                       dxfWithHatch({"2 SOLID", "70 1", "91 1", "92 7", "72 1", "73 1", "93 3",
                                     "10 0", "20 0", "42 0", "10 10", "20 0", "42 1", "10 10",
                                     "20 10", "42 0", "75 0", "76 1", "98 0"}));
  Drawing drawing;
  std::string error;
  ASSERT_TRUE(readDxfForDwg(dir / "solid.dxf", drawing, &error)) << error;
  ASSERT_EQ(drawing.modelSpace.size(), 1u);
  const HatchPath& path = drawing.modelSpace[0].paths.at(0);
  EXPECT_TRUE(drawing.modelSpace[0].solidFill);
  EXPECT_EQ(path.flags, 7);
  EXPECT_TRUE(path.closed);
  ASSERT_EQ(path.vertices.size(), 3u);
  // A bulge is the tangent of a quarter of the arc's angle, so 1 means 4 * 45 = 180 degrees. It
  // belongs to the segment that starts at this vertex, making a half circle from (10, 0) to (10,
  // 10).
  EXPECT_EQ(path.vertices[1].bulge, 1.0);
  EXPECT_EQ(path.vertices[2].point.y, 10.0);
  ASSERT_TRUE(convertDxfToDwg(dir / "solid.dxf", dir / "solid.dwg", &error)) << error;
}

TEST(DxfHatchConversion, WhatCannotBeCarriedIsRefusedBeforeWriting) {
  // Each record breaks one rule: 400 edges are promised and one is begun, the arc ends before
  // group 73, and a spline of degree 3 has 2 control points where it needs at least 4. The
  // gradient record has a sound boundary, so group 450 alone is the cause of its refusal.
  const struct {
    const char* name;
    std::vector<std::string> groups;
    const char* reason;
  } cases[] = {
      {"edge count beyond the record",
       {"91 1", "92 1", "93 400", "72 1", "10 0", "20 0"},
       "DWG export: malformed HATCH record"},
      {"unknown edge type",
       {"91 1", "92 1", "93 1", "72 9", "10 0", "20 0"},
       "DWG export: malformed HATCH record"},
      {"arc without its direction",
       {"91 1", "92 1", "93 1", "72 2", "10 0", "20 0", "40 1", "50 0", "51 90"},
       "DWG export: malformed HATCH record"},
      {"spline of too few points",
       {"91 1", "92 1", "93 1", "72 4", "94 3", "73 0", "74 0", "95 0", "96 2", "10 0", "20 0",
        "10 1", "20 1"},
       "DWG export: malformed HATCH record"},
      {"no boundary path", {"2 SOLID", "70 1", "91 0"}, "DWG export: malformed HATCH record"},
      {"gradient fill",
       {"2 SOLID", "70 1", "91 1", "92 2", "72 0", "73 1", "93 3", "10 0", "20 0", "10 1", "20 0",
        "10 1", "20 1", "450 1"},
       "DWG export cannot carry gradient HATCH fills"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so the check that no DWG exists cannot be upset by a file
    // from an earlier case.
    test::TempDir dir;
    test::writeFileBytes(dir / "bad.dxf", dxfWithHatch(c.groups));
    std::string error;
    EXPECT_FALSE(convertDxfToDwg(dir / "bad.dxf", dir / "bad.dwg", &error));
    // The reason is looked for inside the message, so the converter may add context around it.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // A refusal must leave no output, not even a partial file that could be taken for a finished
    // drawing.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.dwg"));
  }
}

}  // namespace
}  // namespace kv::dwg
