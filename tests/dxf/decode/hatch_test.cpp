// Decoding HATCH records built in code: boundary paths, pattern lines, placement and refusals.
#include "dxf/decode/internal/entities/hatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dxf/decoded_dxf_entity.h"
#include "dxf/dxf_group.h"

namespace kv {
namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::string>>;

// Appends in order. Group codes repeat within a HATCH and get their meaning from their position,
// so the pairs are kept as a sequence and never sorted or keyed by code.
void add(Pairs& pairs, const Pairs& more) {
  pairs.insert(pairs.end(), more.begin(), more.end());
}

// Wraps the pairs as a HATCH record without checking them, so tests can also build incomplete or
// contradictory ones.
DxfRecord record(const Pairs& pairs) {
  DxfRecord result;
  result.type = "HATCH";
  for (const auto& [code, value] : pairs)
    result.groups.push_back({code, value});
  return result;
}

// Seventeen significant digits bring a double back unchanged from text, which is why many tests
// can compare points with ==. Whole numbers print without a decimal point, so counts go through
// here too: num(4) gives "4". An infinity prints as "inf", which the tests for values that are not
// finite use.
std::string num(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The head every HATCH starts with: elevation point, extrusion, name, solid flag, path count.
Pairs head(bool solid, int paths, const std::string& extrusionZ = "1") {
  return {{10, "0"},
          {20, "0"},
          {30, "0"},
          {210, "0"},
          {220, "0"},
          {230, extrusionZ},
          {2, solid ? "SOLID" : "ANSI31"},
          {70, solid ? "1" : "0"},
          {71, "0"},
          {91, num(paths)}};
}

// Writes one polyline boundary path: type flag, bulge flag, closed flag, vertex count, vertices,
// and a count of 0 source objects. A negative declared value writes the true vertex count; any
// other value is written as it stands, to make a count that does not match. If bulges is not empty
// it needs one value per point, since it is indexed alongside points.
Pairs polylinePath(const std::vector<Vec2>& points, int declared = -1,
                   const std::vector<double>& bulges = {}) {
  Pairs pairs{{92, "2"},
              {72, bulges.empty() ? "0" : "1"},
              {73, "1"},
              {93, num(declared < 0 ? static_cast<double>(points.size()) : declared)}};
  for (std::size_t i = 0; i < points.size(); ++i) {
    add(pairs, {{10, num(points[i].x)}, {20, num(points[i].y)}});
    if (!bulges.empty()) add(pairs, {{42, num(bulges[i])}});
  }
  add(pairs, {{97, "0"}});
  return pairs;
}

// Edge type 1, a line. Start and end are written as given, so a caller can store an edge against
// the direction of the loop.
Pairs lineEdge(Vec2 a, Vec2 b) {
  return {{72, "1"}, {10, num(a.x)}, {20, num(a.y)}, {11, num(b.x)}, {21, num(b.y)}};
}

// Edge type 2, a circular arc with its angles in degrees. They are not converted for a clockwise
// arc: with ccw false the caller must pass them as the file holds them, measured clockwise.
Pairs arcEdge(Vec2 centre, double radius, double start, double end, bool ccw = true) {
  return {{72, "2"},        {10, num(centre.x)}, {20, num(centre.y)},  {40, num(radius)},
          {50, num(start)}, {51, num(end)},      {73, ccw ? "1" : "0"}};
}

// Writes an edge boundary path whose edge count always matches its list. Paths with a wrong or
// absent count are therefore spelled out by hand in MalformedEdgePaths.
Pairs edgePath(const std::vector<Pairs>& edges) {
  Pairs pairs{{92, "1"}, {93, num(static_cast<double>(edges.size()))}};
  for (const Pairs& edge : edges)
    add(pairs, edge);
  add(pairs, {{97, "0"}});
  return pairs;
}

// One line family of a pattern as the file stores it: angle in degrees, lengths before unit
// scaling, and negative dash values for gaps. The decoder gives the angle in radians and the
// lengths scaled.
struct Family {
  double angle;
  Vec2 base;
  Vec2 offset;
  std::vector<double> dashes;
};

// Writes the groups that follow the boundary paths: style, pattern type, angle, scale, double flag
// and the families. The counts in 78 and 79 come from the lists, so they match unless a test adds
// groups afterwards.
Pairs patternTail(const std::vector<Family>& families) {
  Pairs pairs{{75, "1"}, {76, "1"}, {52, "0"},
              {41, "1"}, {77, "0"}, {78, num(static_cast<double>(families.size()))}};
  for (const Family& f : families) {
    add(pairs, {{53, num(f.angle)},
                {43, num(f.base.x)},
                {44, num(f.base.y)},
                {45, num(f.offset.x)},
                {46, num(f.offset.y)},
                {79, num(static_cast<double>(f.dashes.size()))}});
    for (const double dash : f.dashes)
      add(pairs, {{49, num(dash)}});
  }
  add(pairs, {{98, "0"}});
  return pairs;
}

// Counter-clockwise and without a repeated closing point, which is the form decoded loops are
// compared in.
const std::vector<Vec2> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

DecodedDxfEntity decode(const Pairs& pairs, double unitScale = 1.0) {
  DecodedDxfEntity result;
  decodeHatchEntity(record(pairs), unitScale, result);
  return result;
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failure the caller gets an empty geometry, so the test goes on to report it without
// reading a missing variant member.
DxfAreaGeometry area(const DecodedDxfEntity& entity) {
  EXPECT_EQ(entity.status, DecodedDxfStatus::kGeometry) << entity.message;
  const DxfAreaGeometry* geometry = std::get_if<DxfAreaGeometry>(&entity.geometry);
  return geometry != nullptr ? *geometry : DxfAreaGeometry{};
}

void expectRefused(const DecodedDxfEntity& entity, const char* message) {
  EXPECT_EQ(entity.status, DecodedDxfStatus::kUnsupported);
  EXPECT_EQ(entity.message, message);
  // Index 0 means that the variant still holds its first alternative, so a refused hatch leaves no
  // half-built area behind.
  EXPECT_EQ(entity.geometry.index(), 0u);
}

TEST(HatchDecode, SolidPolylinePath) {
  Pairs pairs = head(true, 1);
  add(pairs, polylinePath(kSquare));
  const DecodedDxfEntity entity = decode(pairs, 2.0);
  const DxfAreaGeometry geometry = area(entity);
  EXPECT_EQ(geometry.material.kind, kMaterialSolidFill);
  EXPECT_EQ(geometry.material.patternName, "SOLID");
  EXPECT_TRUE(geometry.material.patternLines.empty());
  // The record carries no colour group, so this is the colour the material has without one.
  EXPECT_EQ(geometry.material.color, 0xD8DED9u);
  ASSERT_EQ(geometry.loops.size(), 1u);
  // Unit scale 2 doubles every coordinate: (10, 10) becomes (20, 20).
  EXPECT_EQ(geometry.loops[0], (std::vector<Vec2>{{0, 0}, {20, 0}, {20, 20}, {0, 20}}));
}

TEST(HatchDecode, PolylinePathRules) {
  // The same vector is passed to several calls and its size is 1 after each success, so a
  // successful decode replaces the earlier loops instead of adding to them.
  std::vector<std::vector<Vec2>> loops;
  // A closing vertex repeating the first is dropped.
  std::vector<Vec2> repeated = kSquare;
  repeated.push_back(kSquare[0]);
  // The count written is 5, the repeated vertex included, while the loop ends up with 4 points.
  // The count must thus be compared with the vertices as written, before the repeat is dropped.
  ASSERT_TRUE(decodeHatchBoundary(record(polylinePath(repeated)), 1.0, loops));
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0], kSquare);

  // A declared count that differs from the vertices, and too few vertices, fail.
  EXPECT_FALSE(decodeHatchBoundary(record(polylinePath(kSquare, 5)), 1.0, loops));
  EXPECT_FALSE(decodeHatchBoundary(record(polylinePath({{0, 0}, {1, 0}})), 1.0, loops));
  Pairs five = head(true, 1);
  add(five, polylinePath(kSquare, 5));
  // The same failure seen through the whole decoder, where a false from the boundary step becomes
  // a refusal with a message.
  expectRefused(decode(five), "HATCH boundary could not be reconstructed");

  // A bulge of 1 on every vertex turns each side into a half circle.
  ASSERT_TRUE(decodeHatchBoundary(record(polylinePath(kSquare, -1, {1, 1, 1, 1})), 1.0, loops));
  ASSERT_EQ(loops.size(), 1u);
  // A lower bound of more than 8 points per side, so the test does not fix the exact number of
  // segments.
  EXPECT_GT(loops[0].size(), 4u * 8u);
  // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees. On a side of
  // length 10 that is a radius of 5, bulging outwards from this counter-clockwise square: no point
  // may lie above 10 + 5.
  for (const Vec2 point : loops[0])
    EXPECT_LE(point.y, 10.0 + 5.0 + 1e-9);

  // Two vertices with a bulge of 1 each are a full circle, as drawings write round boundaries;
  // two straight vertices and a single one enclose nothing.
  ASSERT_TRUE(decodeHatchBoundary(record(polylinePath({{-4, 0}, {4, 0}}, -1, {1, 1})), 1.0, loops));
  ASSERT_EQ(loops.size(), 1u);
  // The points (-4, 0) and (4, 0) are the ends of a diameter, so each half circle has radius 4
  // around the origin.
  EXPECT_GT(loops[0].size(), 2u * 8u);
  for (const Vec2 point : loops[0])
    EXPECT_NEAR(std::hypot(point.x, point.y), 4.0, 1e-9);
  EXPECT_FALSE(decodeHatchBoundary(record(polylinePath({{-4, 0}}, -1, {1})), 1.0, loops));

  // No path at all fails.
  EXPECT_FALSE(decodeHatchBoundary(record(head(true, 0)), 1.0, loops));
  // A value that is not finite fails the boundary.
  EXPECT_FALSE(
      decodeHatchBoundary(record(polylinePath({{0, 0}, {INFINITY, 0}, {1, 1}})), 1.0, loops));
}

TEST(HatchDecode, LineEdgesInAlternatingDirections) {
  std::vector<std::vector<Vec2>> loops;
  // The second and fourth edges are stored backwards. After the first edge the chain stands at
  // (10, 0), which is the end of the second, so that edge has to be reversed to lead on to (10,
  // 10). The fourth is turned in the same way and closes the loop at (0, 0), giving the square in
  // its usual order.
  const Pairs path = edgePath({lineEdge({0, 0}, {10, 0}), lineEdge({10, 10}, {10, 0}),
                               lineEdge({10, 10}, {0, 10}), lineEdge({0, 0}, {0, 10})});
  ASSERT_TRUE(decodeHatchBoundary(record(path), 1.0, loops));
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0], kSquare);
}

TEST(HatchDecode, ArcEdgePointCounts) {
  // Arcs are cut into steps of 2.5 degrees: 90 degrees make 36 segments and 37 points. At that
  // step 10 degrees would make 4 segments, but the expected 9 points mean 8, so short arcs get a
  // finer cut. Equal start and end angles, as in 30 to 30, stand for a full turn of 144 segments.
  const struct {
    double start;
    double end;
    std::size_t points;
  } cases[] = {{0, 90, 37}, {0, 10, 9}, {30, 30, 144}, {0, 360, 144}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    std::vector<std::vector<Vec2>> loops;
    // The arc joined to a line back to its start makes the loop.
    const double a = c.end * std::numbers::pi / 180;
    const Vec2 end{5 * std::cos(a), 5 * std::sin(a)};
    std::vector<Pairs> edges{arcEdge({0, 0}, 5, c.start, c.end)};
    // A count of 144 marks the full circles, which close by themselves. The other arcs need the
    // line from their end back to (5, 0), where they start.
    if (c.points != 144) edges.push_back(lineEdge(end, {5, 0}));
    ASSERT_TRUE(decodeHatchBoundary(record(edgePath(edges)), 1.0, loops));
    ASSERT_EQ(loops.size(), 1u);
    // A full circle gives 145 points and loses the closing duplicate.
    EXPECT_EQ(loops[0].size(), c.points);
  }
  // A clockwise arc runs the other way round, and the file keeps its angles measured clockwise:
  // the quarter from 90 to 0 degrees is stored as 270 to 360.
  std::vector<std::vector<Vec2>> loops;
  // Negating the stored angles gives the real ones: 270 becomes -270, which is 90 degrees, and 360
  // becomes 0. The arc therefore starts at (0, 1) and ends at (1, 0), where the line takes over.
  ASSERT_TRUE(decodeHatchBoundary(
      record(edgePath({arcEdge({0, 0}, 1, 270, 360, false), lineEdge({1, 0}, {0, 1})})), 1.0,
      loops));
  EXPECT_EQ(loops[0].size(), 37u);
  EXPECT_NEAR(loops[0][0].x, 0.0, 1e-12);
  EXPECT_NEAR(loops[0][0].y, 1.0, 1e-12);
  // One step of 2.5 degrees, or pi/72, below 90 degrees. This checks the direction as well as the
  // start point: a counter-clockwise arc would have a negative x here.
  EXPECT_NEAR(loops[0][1].x, std::cos(std::numbers::pi / 2 - std::numbers::pi / 72), 1e-12);
  EXPECT_NEAR(loops[0][1].y, std::sin(std::numbers::pi / 2 - std::numbers::pi / 72), 1e-12);

  // So is a clockwise elliptic quarter from 90 to 0 degrees.
  const Pairs clockwise{{72, "3"},   {10, "0"},   {20, "0"},   {11, "4"}, {21, "0"},
                        {40, "0.5"}, {50, "270"}, {51, "360"}, {73, "0"}};
  ASSERT_TRUE(
      decodeHatchBoundary(record(edgePath({clockwise, lineEdge({4, 0}, {0, 2})})), 1.0, loops));
  ASSERT_EQ(loops.back().size(), 37u);
  EXPECT_NEAR(loops.back()[0].x, 0.0, 1e-12);
  EXPECT_NEAR(loops.back()[0].y, 2.0, 1e-12);
  // Point 18 of 36 segments is half way, at 45 degrees. The angle is the ellipse parameter and not
  // the direction from the centre, so x is 4 cos 45 and y is 2 sin 45, about (2.83, 1.41), rather
  // than two equal values.
  EXPECT_NEAR(loops.back()[18].x, 4 * std::cos(std::numbers::pi / 4), 1e-12);
  EXPECT_NEAR(loops.back()[18].y, 2 * std::sin(std::numbers::pi / 4), 1e-12);
}

TEST(HatchDecode, EllipseAndSplineEdges) {
  std::vector<std::vector<Vec2>> loops;
  // Groups 11 and 21 give the end of the major axis relative to the centre, here 4 along x. The
  // ratio of 0.5 makes the minor half axis 2, so the top of the half ellipse is (0, 2).
  const Pairs ellipse{{72, "3"},   {10, "0"}, {20, "0"},   {11, "4"}, {21, "0"},
                      {40, "0.5"}, {50, "0"}, {51, "180"}, {73, "1"}};
  ASSERT_TRUE(
      decodeHatchBoundary(record(edgePath({ellipse, lineEdge({-4, 0}, {4, 0})})), 1.0, loops));
  ASSERT_EQ(loops[0].size(), 73u);  // 72 segments over half a turn
  EXPECT_NEAR(loops[0][36].x, 0.0, 1e-12);
  EXPECT_NEAR(loops[0][36].y, 2.0, 1e-12);

  // Without group 40 the ratio reads as 0 and the boundary fails.
  const Pairs noRatio{{72, "3"}, {10, "0"}, {20, "0"},  {11, "4"},
                      {21, "0"}, {50, "0"}, {51, "180"}};
  EXPECT_FALSE(
      decodeHatchBoundary(record(edgePath({noRatio, lineEdge({-4, 0}, {4, 0})})), 1.0, loops));

  // A cubic with 8 knots and 4 control points. With four knots at 0 and four at 1 it is a single
  // Bezier curve, which makes its middle easy to work out by hand.
  const Pairs spline{{72, "4"}, {94, "3"}, {73, "0"}, {74, "0"}, {95, "8"}, {96, "4"},
                     {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"},
                     {40, "1"}, {40, "1"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "2"},
                     {10, "3"}, {20, "2"}, {10, "4"}, {20, "0"}};
  ASSERT_TRUE(
      decodeHatchBoundary(record(edgePath({spline, lineEdge({4, 0}, {0, 0})})), 1.0, loops));
  // 96 segments of the spline; the line back adds nothing new.
  EXPECT_EQ(loops[0].size(), 97u);
  // At the middle parameter the control points weigh 1, 3, 3 and 1 eighths: x is (0 + 3 + 9 + 4) /
  // 8 = 2 and y is (0 + 6 + 6 + 0) / 8 = 1.5. Point 48 of 96 segments lies there.
  EXPECT_NEAR(loops[0][48].x, 2.0, 1e-12);
  EXPECT_NEAR(loops[0][48].y, 1.5, 1e-12);
}

TEST(HatchDecode, MalformedEdgePaths) {
  const struct {
    const char* what;
    Pairs path;
  } cases[] = {
      {"no edge count", {{92, "1"}, {72, "1"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}},
      {"zero edges", {{92, "1"}, {93, "0"}}},
      {"92 before the count", {{92, "1"}, {92, "1"}, {93, "1"}}},
      {"missing edge type",
       {{92, "1"}, {93, "2"}, {72, "1"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}},
      {"unknown edge type", edgePath({{{72, "7"}, {10, "0"}}})},
      {"zero radius", edgePath({arcEdge({0, 0}, 0, 0, 360)})},
      {"arc angle -inf", edgePath({arcEdge({0, 0}, 1, 0, -INFINITY)})},
      {"arc start -inf", edgePath({arcEdge({0, 0}, 1, -INFINITY, 0)})},
      {"spline degree 257",
       edgePath({{{72, "4"}, {94, "257"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}}})},
      {"spline too few points", edgePath({{{72, "4"}, {94, "3"}, {10, "0"}, {20, "0"}}})},
      {"spline NaN knot",
       edgePath({{{72, "4"}, {94, "1"}, {40, "nan"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}}})},
      {"two points only", edgePath({lineEdge({0, 0}, {1, 0})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with a loop of one point, which no successful decode could return because a loop
    // needs at least three. Both a cleared and an overwritten output can then be told from an
    // untouched one.
    std::vector<std::vector<Vec2>> loops{{{9, 9}}};
    EXPECT_FALSE(decodeHatchBoundary(record(c.path), 1.0, loops));
    // Outputs stay untouched on failure.
    EXPECT_EQ(loops, (std::vector<std::vector<Vec2>>{{{9, 9}}}));
  }
  // A huge finite sweep is reduced in one step rather than by repeated turns.
  std::vector<std::vector<Vec2>> loops;
  // Adding 360 to -1e300 does not change the double at all, so a loop that added turns until the
  // angle was in range would never end.
  EXPECT_TRUE(decodeHatchBoundary(record(edgePath({arcEdge({0, 0}, 1, 0, -1e300)})), 1.0, loops));
}

TEST(HatchDecode, PatternFamilies) {
  Pairs pairs = head(false, 1);
  add(pairs, polylinePath(kSquare));
  // Group 78 says 2 here, and both families are complete. The test then adds a further, incomplete
  // one behind them.
  add(pairs, patternTail({{45, {0, 0}, {-2.2450640303996, 2.2450640303996}, {}},
                          {135, {1, 2}, {0, 3}, {2, -1}}}));
  // A third family without group 46 is dropped.
  add(pairs, {{53, "0"}, {43, "0"}, {44, "0"}, {45, "1"}, {79, "0"}});
  // Extra dashes beyond the declared count of 2 are cut.
  std::string name;
  // Set to true beforehand, so the false expected below has to come from the decoder reading group
  // 70.
  bool solid = true;
  std::vector<HatchLineFamily> families;
  ASSERT_TRUE(decodeHatchPattern(record(pairs), 2.0, name, solid, families));
  EXPECT_EQ(name, "ANSI31");
  EXPECT_FALSE(solid);
  ASSERT_EQ(families.size(), 2u);
  EXPECT_NEAR(families[0].angle, std::numbers::pi / 4, 1e-15);
  // Unit scale 2 acts on offsets, base points and dashes alike: 2.245 becomes 4.490, the base (1,
  // 2) becomes (2, 4) and the dashes 2 and -1 become 4 and -2. The angle is converted to radians
  // but not scaled.
  EXPECT_NEAR(families[0].offset.y, 4.4901280607992, 1e-12);
  EXPECT_EQ(families[1].base, Vec2(2, 4));
  EXPECT_EQ(families[1].dashes, (std::vector<double>{4, -2}));

  // This record has no group 2, so the name falls back to "HATCH". Group 79 declares 2 dashes and
  // three follow, of which the first two are kept.
  Pairs cut{{78, "1"}, {53, "0"}, {43, "0"}, {44, "0"},  {45, "0"},
            {46, "1"}, {79, "2"}, {49, "1"}, {49, "-1"}, {49, "5"}};
  ASSERT_TRUE(decodeHatchPattern(record(cut), 1.0, name, solid, families));
  EXPECT_EQ(name, "HATCH");
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].dashes, (std::vector<double>{1, -1}));

  // No 78, or no complete family: no pattern.
  EXPECT_FALSE(decodeHatchPattern(record({{53, "0"}, {43, "0"}, {44, "0"}, {45, "0"}, {46, "1"}}),
                                  1.0, name, solid, families));
  EXPECT_FALSE(
      decodeHatchPattern(record({{78, "1"}, {53, "0"}, {43, "0"}}), 1.0, name, solid, families));
}

TEST(HatchDecode, PatternHatchIsPlacedAndCanonicalised) {
  Pairs pairs = head(false, 1);
  add(pairs, polylinePath(kSquare));
  add(pairs, patternTail({{45, {1, 0}, {-2, 2}, {3, -1}}}));
  const DxfAreaGeometry plain = area(decode(pairs));
  EXPECT_EQ(plain.material.kind, kMaterialPatternHatch);
  EXPECT_EQ(plain.material.patternName, "ANSI31");
  ASSERT_EQ(plain.material.patternLines.size(), 1u);
  const HatchLineFamily& family = plain.material.patternLines[0];
  EXPECT_NEAR(family.angle, std::numbers::pi / 4, 1e-12);
  EXPECT_NEAR(family.base.x, 1.0, 1e-12);
  EXPECT_NEAR(family.offset.x, -2.0, 1e-12);
  EXPECT_NEAR(family.dashes[0], 3.0, 1e-12);

  // Extrusion (0, 0, -1) mirrors loops and families in x.
  Pairs mirrored = head(false, 1, "-1");
  add(mirrored, polylinePath(kSquare));
  add(mirrored, patternTail({{45, {1, 0}, {-2, 2}, {3, -1}}}));
  const DxfAreaGeometry flipped = area(decode(mirrored));
  ASSERT_EQ(flipped.loops.size(), 1u);
  // The order of the points is kept, so the mirrored loop runs clockwise. Negating an x of 0 gives
  // -0.0, which compares equal to 0.
  EXPECT_EQ(flipped.loops[0], (std::vector<Vec2>{{-0.0, 0}, {-10, 0}, {-10, 10}, {-0.0, 10}}));
  ASSERT_EQ(flipped.material.patternLines.size(), 1u);
  const HatchLineFamily& image = flipped.material.patternLines[0];
  // Mirroring in x turns an angle of 45 degrees into 180 - 45 = 135. The base (1, 0) moves to (-1,
  // 0) and the offset (-2, 2) becomes (2, 2), while dash lengths do not change.
  EXPECT_NEAR(image.angle, 3 * std::numbers::pi / 4, 1e-12);
  EXPECT_NEAR(image.base.x, -1.0, 1e-12);
  EXPECT_NEAR(image.offset.x, 2.0, 1e-12);
  EXPECT_NEAR(image.offset.y, 2.0, 1e-12);
  EXPECT_NEAR(image.dashes[1], -1.0, 1e-12);
}

TEST(HatchDecode, UnusablePatternsKeepTheBoundaryAndSayWhy) {
  // Puts the given tail behind a sound boundary, so that whatever the decoder reports comes from
  // the pattern alone.
  const auto patterned = [](const Pairs& tail) {
    Pairs pairs = head(false, 1);
    add(pairs, polylinePath(kSquare));
    add(pairs, tail);
    return decode(pairs);
  };
  // In the case with 65 dashes the first family is usable and the second is not, yet no line is
  // expected to remain: one bad family drops the whole pattern, since drawing the rest would show
  // a different pattern. The line numbers in the notes count from 1.
  const struct {
    const char* what;
    Pairs tail;
    const char* note;
  } cases[] = {
      {"no definition lines", {}, "pattern ANSI31 has no complete definition line"},
      {"65 dashes",
       patternTail({{0, {0, 0}, {0, 1}, {}}, {0, {0, 0}, {0, 1}, std::vector<double>(65, 1.0)}}),
       "pattern ANSI31 line 2: 65 dash values (limit 64)"},
      {"NaN base",
       {{78, "1"}, {53, "0"}, {43, "nan"}, {44, "0"}, {45, "0"}, {46, "1"}},
       "pattern ANSI31 line 1: angle, base point or offset is not a finite number"},
      {"offset of no length", patternTail({{0, {0, 0}, {0, 0}, {}}}),
       "pattern ANSI31 line 1: offset of no length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedDxfEntity entity = patterned(c.tail);
    // The status is still geometry, as area checks, so the message on such an entity is a note and
    // not a refusal. Code that reads an entity must not take a message that is not empty for a
    // failure.
    const DxfAreaGeometry geometry = area(entity);
    ASSERT_EQ(geometry.loops.size(), 1u);
    EXPECT_EQ(geometry.loops[0], kSquare);
    EXPECT_EQ(geometry.material.kind, kMaterialPatternHatch);
    EXPECT_EQ(geometry.material.patternName, "ANSI31");
    EXPECT_TRUE(geometry.material.patternLines.empty());
    EXPECT_EQ(entity.message, std::string(c.note) + "; kept as its boundary");
  }
  // Patterns of many lines, as shipped patterns of 69, 78 and 232 lines are, keep them all.
  for (const std::size_t lines : {65u, 232u}) {
    SCOPED_TRACE(lines);
    const DecodedDxfEntity entity =
        patterned(patternTail(std::vector<Family>(lines, {30, {0, 0}, {0, 1}, {1, -0.5}})));
    EXPECT_EQ(area(entity).material.patternLines.size(), lines);
    EXPECT_EQ(entity.message, "");
  }
  // A broken boundary is the one refusal.
  Pairs both = head(false, 1);
  add(both, polylinePath(kSquare, 5));
  expectRefused(decode(both), "HATCH boundary could not be reconstructed");
}

TEST(HatchDecode, PatternScaleAndAngleAreKeptAsRead) {
  // Varies only the pattern's own angle and scale, groups 52 and 41, around one fixed family at 30
  // degrees with an offset of 2. The unit scale is 10.
  const auto withTail = [](const std::string& angle, const std::string& scale) {
    Pairs pairs = head(false, 1);
    add(pairs, polylinePath(kSquare));
    add(pairs, {{75, "1"},
                {76, "1"},
                {52, angle},
                {41, scale},
                {77, "0"},
                {78, "1"},
                {53, "30"},
                {43, "0"},
                {44, "0"},
                {45, "0"},
                {46, "2"},
                {79, "0"}});
    return area(decode(pairs, 10.0)).material;
  };
  const SurfaceMaterial read = withTail("30", "2.5");
  EXPECT_EQ(read.patternAngle, 30.0);
  // The unit scale of 10 does not touch the pattern scale, which is a plain factor and not a
  // length.
  EXPECT_EQ(read.patternScale, 2.5);
  // The lines come as the file places them; the scale and angle do not act on them again.
  ASSERT_EQ(read.patternLines.size(), 1u);
  // Had the pattern angle been added again, this would be 60 degrees, and had the scale been
  // applied again, the offset would be 50. Instead the angle stays 30 and the offset is 2 times
  // the unit scale, 20.
  EXPECT_NEAR(read.patternLines[0].angle, std::numbers::pi / 6, 1e-12);
  EXPECT_NEAR(std::hypot(read.patternLines[0].offset.x, read.patternLines[0].offset.y), 20.0, 1e-9);
  // A scale that is no scale reads as 1, an angle that is no number as 0.
  const SurfaceMaterial odd = withTail("nan", "-3");
  EXPECT_EQ(odd.patternAngle, 0.0);
  EXPECT_EQ(odd.patternScale, 1.0);
}

TEST(HatchDecode, FitPointSplineEdgeRunsThroughItsPoints) {
  // A spline edge with no knots or control points, only three fit points in groups 11 and 21. The
  // 97 inside this edge counts fit points, whereas the 97 that edgePath writes at the end counts
  // source objects, so the decoder has to tell them apart by position.
  const auto fitEdge = [](const Pairs& tangents) {
    Pairs edge{{72, "4"}, {94, "3"}, {73, "0"}, {74, "0"}, {95, "0"}, {96, "0"}, {97, "3"},
               {11, "0"}, {21, "0"}, {11, "2"}, {21, "2"}, {11, "4"}, {21, "0"}};
    add(edge, tangents);
    return edge;
  };
  std::vector<std::vector<Vec2>> loops;
  ASSERT_TRUE(
      decodeHatchBoundary(record(edgePath({fitEdge({}), lineEdge({4, 0}, {0, 0})})), 1.0, loops));
  ASSERT_EQ(loops.size(), 1u);
  // 96 segments; the line back adds nothing new. The middle fit point lies half way along.
  ASSERT_EQ(loops[0].size(), 97u);
  // The curve must pass through its fit points, unlike control points, which it may only approach.
  // Start, middle and end are checked at points 0, 48 and 96.
  EXPECT_EQ(loops[0][0], Vec2(0, 0));
  EXPECT_NEAR(loops[0][48].x, 2.0, 1e-9);
  EXPECT_NEAR(loops[0][48].y, 2.0, 1e-9);
  EXPECT_NEAR(loops[0][96].x, 4.0, 1e-9);
  EXPECT_NEAR(loops[0][96].y, 0.0, 1e-9);
  // Given end tangents, the curve leaves its first point along the start tangent.
  ASSERT_TRUE(
      decodeHatchBoundary(record(edgePath({fitEdge({{12, "0"}, {22, "1"}, {13, "0"}, {23, "-1"}}),
                                           lineEdge({4, 0}, {0, 0})})),
                          2.0, loops));
  // The start tangent is (0, 1), straight up, so the first short step should gain almost no x
  // compared with y.
  const Vec2 leaving = loops[0][1] - loops[0][0];
  EXPECT_LT(std::fabs(leaving.x), 0.05 * leaving.y);  // within 3 degrees of upright
  // Five conditions make a cubic of five control points, sampled 120 times; the middle fit point,
  // (4, 4) at unit scale 2, is again half way along.
  ASSERT_EQ(loops[0].size(), 121u);
  EXPECT_NEAR(loops[0][60].x, 4.0, 1e-9);
  EXPECT_NEAR(loops[0][60].y, 4.0, 1e-9);
  // One fit point is no curve.
  EXPECT_FALSE(decodeHatchBoundary(
      record(edgePath({{{72, "4"}, {94, "3"}, {96, "0"}, {97, "1"}, {11, "0"}, {21, "0"}},
                       lineEdge({4, 0}, {0, 0})})),
      1.0, loops));
}

TEST(HatchDecode, APatternTooCostlyToDrawWholeIsKeptWithANote) {
  // A comb of 100 teeth under lines 0.0004 apart across them: each line tests 200 edges.
  std::vector<Vec2> comb{{0, -1}, {199, -1}};
  // Runs along the comb from right to left. For i = 99 it adds the top of the last tooth, (199,
  // 10) and (198, 10), then goes down to (198, 0) and across the gap to (197, 0). The first tooth
  // has no gap to its left, so i = 0 stops at (0, 10) and the loop closes down to (0, -1).
  for (int i = 99; i >= 0; --i) {
    comb.push_back({2.0 * i + 1, 10});
    comb.push_back({2.0 * i, 10});
    if (i > 0) {
      comb.push_back({2.0 * i, 0});
      comb.push_back({2.0 * i - 1, 0});
    }
  }
  // Only the spacing of the lines varies. Over the teeth, 10 high, 0.0004 makes 25,000 lines of
  // 200 edges, or 5,000,000 steps, above the limit of 4,194,304. A spacing of 0.001 makes 10,000
  // lines and about 2,000,000 steps, which stays below it.
  const auto hatch = [&](double spacing) {
    Pairs pairs = head(false, 1);
    add(pairs, polylinePath(comb));
    add(pairs, patternTail({{0, {0, 0}, {0, spacing}, {}}}));
    return decode(pairs);
  };
  const DecodedDxfEntity costly = hatch(0.0004);
  // Unlike a pattern that cannot be used, a costly one keeps its family, because it can still be
  // drawn when the view shows little of it.
  EXPECT_EQ(area(costly).material.patternLines.size(), 1u);
  // Start and end of the message are checked apart, which leaves the estimated number of steps
  // between them open.
  EXPECT_TRUE(costly.message.starts_with("pattern ANSI31 needs at least ")) << costly.message;
  EXPECT_TRUE(costly.message.ends_with(
      " steps of lines by boundary edges to draw whole (limit 4194304); drawn as its boundary "
      "when the view holds that much of it"))
      << costly.message;
  EXPECT_EQ(hatch(0.001).message, "");
}

}  // namespace
}  // namespace kv
