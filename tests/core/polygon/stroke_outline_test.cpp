// Stroke outlines of wide polylines, the width test and the face edge flags.
#include "core/polygon/stroke_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/cad_source/cad_entity_source.h"
#include "core/codec/little_endian.h"
#include "core/curve/bulge_polyline.h"
#include "core/polygon/face_edge_mask.h"

namespace kv {
namespace {

PolylineVertex vertex(double x, double y, double startWidth = 0, double endWidth = 0,
                      double bulge = 0) {
  // The bulge sits before the widths in PolylineVertex, unlike the parameters here, where it comes
  // last so that straight segments can leave it out.
  return {{x, y}, bulge, startWidth, endWidth};
}

TEST(BuildPolylineStrokeOutline, OpenSegmentWithWidthIsOneQuad) {
  // A segment takes both its widths from its first vertex, so the last vertex of an open line can
  // have none.
  const std::vector<PolylineVertex> line{vertex(0, 0, 2, 2), vertex(10, 0)};
  const StrokeOutline outline = buildPolylineStrokeOutline(line, false);
  ASSERT_EQ(outline.quads.size(), 1u);
  EXPECT_TRUE(outline.lines.empty());
  // Width 2 puts each side 1 from the centre line. Corners run left start, left end, right end,
  // right start.
  const std::array<Vec2, 4> expected{Vec2{0, 1}, Vec2{10, 1}, Vec2{10, -1}, Vec2{0, -1}};
  EXPECT_EQ(outline.quads[0], expected);
}

TEST(BuildPolylineStrokeOutline, ZeroWidthSegmentIsALine) {
  const std::vector<PolylineVertex> line{vertex(0, 0), vertex(10, 0)};
  const StrokeOutline outline = buildPolylineStrokeOutline(line, false);
  EXPECT_TRUE(outline.quads.empty());
  ASSERT_EQ(outline.lines.size(), 1u);
  EXPECT_EQ(outline.lines[0][1], (Vec2{10, 0}));
}

TEST(BuildPolylineStrokeOutline, ClosedSquareIsMitredWithoutGaps) {
  const std::vector<PolylineVertex> square{vertex(0, 0, 1, 1), vertex(10, 0, 1, 1),
                                           vertex(10, 10, 1, 1), vertex(0, 10, 1, 1)};
  const StrokeOutline outline = buildPolylineStrokeOutline(square, true);
  ASSERT_EQ(outline.quads.size(), 4u);
  // The first piece runs along the bottom; its outer corners meet the sides' at the mitres.
  const std::array<Vec2, 4>& bottom = outline.quads[0];
  // With half width 0.5 and a counter-clockwise square, the left side is the inner one: corner 0
  // is the inner mitre at (0.5, 0.5), corner 2 the outer one at (10.5, -0.5).
  EXPECT_NEAR(bottom[0].x, 0.5, 1e-12);
  EXPECT_NEAR(bottom[0].y, 0.5, 1e-12);
  EXPECT_NEAR(bottom[2].x, 10.5, 1e-12);
  EXPECT_NEAR(bottom[2].y, -0.5, 1e-12);
  // A join triangle is stored as a quad whose last corner repeats the first, so different corners
  // mean a real piece.
  for (const auto& quad : outline.quads)
    EXPECT_NE(quad[0], quad[3]) << "no join triangles expected";
}

TEST(BuildPolylineStrokeOutline, RepeatedClosingVertexGivesTheSameOutline) {
  const std::vector<PolylineVertex> square{vertex(0, 0, 1, 1), vertex(10, 0, 1, 1),
                                           vertex(10, 10, 1, 1), vertex(0, 10, 1, 1)};
  std::vector<PolylineVertex> repeated = square;
  // With the first vertex repeated, the closing segment has zero length; it must add neither a
  // quad nor a line.
  repeated.push_back(vertex(0, 0, 1, 1));
  const StrokeOutline expected = buildPolylineStrokeOutline(square, true);
  const StrokeOutline outline = buildPolylineStrokeOutline(repeated, true);
  EXPECT_EQ(outline.quads, expected.quads);
  EXPECT_TRUE(outline.lines.empty());
}

TEST(BuildPolylineStrokeOutline, WidthStepAddsGapTriangles) {
  // The width jumps at the corner, so there is no mitre and the outer gap is filled.
  const std::vector<PolylineVertex> corner{vertex(0, 0, 2, 2), vertex(10, 0, 4, 4), vertex(10, 10)};
  const StrokeOutline outline = buildPolylineStrokeOutline(corner, false);
  // Two quads for the segments plus two for the gap triangles, the last of which starts at the
  // corner vertex.
  ASSERT_EQ(outline.quads.size(), 4u);
  EXPECT_EQ(outline.quads[2][0], outline.quads[2][3]);
  EXPECT_EQ(outline.quads[3][0], (Vec2{10, 0}));
}

TEST(BuildPolylineStrokeOutline, HalfCircleBulgeIsSampledIn144Steps) {
  // A bulge is the tangent of a quarter of the arc's angle, so 1.0 is a half circle; the chord of
  // 10 gives radius 5, and 144 steps are 1.25 degrees each.
  const std::vector<PolylineVertex> arc{vertex(0, 0, 1, 1, 1.0), vertex(10, 0)};
  const StrokeOutline outline = buildPolylineStrokeOutline(arc, false);
  // Constant width: every join is mitred, so each quad is one sampled piece.
  EXPECT_EQ(outline.quads.size(), 144u);
  // Samples lie on the circle of radius 5 about (5, 0).
  for (const auto& quad : outline.quads) {
    // Corners 0 and 3 lie on opposite sides of the piece's start, so their midpoint is the sampled
    // point on the centre line.
    const Vec2 mid = (quad[0] + quad[3]) * 0.5;
    EXPECT_NEAR(distance(mid, {5, 0}), 5.0, 1e-9);
  }
}

TEST(BuildPolylineStrokeOutline, TooFewVerticesGiveNothing) {
  const std::vector<PolylineVertex> one{vertex(0, 0, 1, 1)};
  EXPECT_TRUE(buildPolylineStrokeOutline(one, false).quads.empty());
  const std::vector<PolylineVertex> same{vertex(0, 0, 1, 1), vertex(0, 0, 1, 1)};
  const StrokeOutline outline = buildPolylineStrokeOutline(same, true);
  EXPECT_TRUE(outline.quads.empty());
  EXPECT_TRUE(outline.lines.empty());
}

TEST(PolylineHasWidth, AnyPositiveWidthCounts) {
  EXPECT_FALSE(polylineHasWidth(std::vector<PolylineVertex>{vertex(0, 0), vertex(1, 0)}));
  EXPECT_TRUE(polylineHasWidth(std::vector<PolylineVertex>{vertex(0, 0), vertex(1, 0, 0, 0.5)}));
}

TEST(FaceInvisibleEdgeMask, ReadsLowFourBitsOfAFaceOnly) {
  auto payload = std::make_shared<CadPayload>(kFace3dSourceBytes);
  // 0xF5 is 1111 0101 in binary; the low four bits give 0101, which is 5, and the upper ones must
  // be dropped.
  storeU32Le(payload->data() + 100, 0xF5u);
  CadEntitySource face;
  face.kind = CadSourceKind::kFace3d;
  face.payload = payload;
  EXPECT_EQ(faceInvisibleEdgeMask(&face), 0x5u);
  EXPECT_EQ(faceInvisibleEdgeMask(nullptr), 0u);
  // The copy shares the payload, so the kind alone makes the difference.
  CadEntitySource ray = face;
  ray.kind = CadSourceKind::kRay;
  EXPECT_EQ(faceInvisibleEdgeMask(&ray), 0u);
  CadEntitySource longer = face;
  longer.payload = std::make_shared<CadPayload>(kFace3dSourceBytes + 1);
  EXPECT_EQ(faceInvisibleEdgeMask(&longer), 0u);
}

}  // namespace
}  // namespace kv
