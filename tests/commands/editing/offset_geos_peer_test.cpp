// Peer check against GEOS: mitred offsets of convex polygons, open and closed, and the area and
// centroid of a surface with a hole.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "commands/editing/measurement.h"
#include "commands/editing/offset.h"
#include "document/document.h"

namespace kv {
namespace {

// Feeds random convex polygons to this program's offset, area and section functions and to GEOS,
// and compares the results. The fixture holds the GEOS context that every call needs, and its
// helpers turn point lists into GEOS geometries. Offsets are compared as curves by Hausdorff
// distance, so the start vertex and direction of either result do not matter. The surface test
// compares area and centroid within a relative tolerance. Each test draws from one generator with
// a fixed seed, so an extra draw changes all the polygons after it.
constexpr int kPolygons = 40;

class GeosPeer : public ::testing::Test {
 protected:
  void SetUp() override { context_ = GEOS_init_r(); }
  void TearDown() override { GEOS_finish_r(context_); }

  // The caller gets a sequence it must hand on, since the GEOS create functions take ownership of
  // it. With closeRing the first point is repeated at the end, as GEOS requires of a ring; points
  // must then not be empty, because the index is taken modulo its size.
  GEOSCoordSequence* sequence(const std::vector<Vec2>& points, bool closeRing) {
    const unsigned size = static_cast<unsigned>(points.size() + (closeRing ? 1 : 0));
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(context_, size, 2);
    for (unsigned i = 0; i < size; ++i) {
      const Vec2 p = points[i % points.size()];
      GEOSCoordSeq_setXY_r(context_, s, i, p.x, p.y);
    }
    return s;
  }
  GEOSGeometry* lineString(const std::vector<Vec2>& points, bool closeRing = false) {
    return GEOSGeom_createLineString_r(context_, sequence(points, closeRing));
  }
  GEOSGeometry* ring(const std::vector<Vec2>& points) {
    return GEOSGeom_createLinearRing_r(context_, sequence(points, true));
  }
  double hausdorff(const GEOSGeometry* a, const GEOSGeometry* b) {
    // Stays -1 if GEOS fails, which would pass an upper bound check; the test of the return code
    // catches that.
    double d = -1.0;
    EXPECT_EQ(GEOSHausdorffDistance_r(context_, a, b, &d), 1);
    return d;
  }

  GEOSContextHandle_t context_ = nullptr;
};

// A convex polygon, counter-clockwise, with its vertices on a circle about c, turned by a random
// phase; every gap, the closing one too, lies between 10 and 90 degrees.
std::vector<Vec2> convexPolygon(std::mt19937& random, Vec2 c, double radius) {
  std::uniform_real_distribution<double> gap(10.0, 80.0);
  std::uniform_real_distribution<double> phase(0.0, 360.0);
  const double start = phase(random);
  std::vector<Vec2> points;
  // The loop ends with a last angle above 270 and at most 350, because a step is less than 80.
  // That keeps the closing gap between 10 and 90 degrees and gives at least five vertices.
  for (double angle = 0.0; angle <= 350.0; angle += gap(random)) {
    const double a = (start + angle) * std::numbers::pi / 180.0;
    points.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
  }
  return points;
}

double shortestEdge(const std::vector<Vec2>& points, bool closed) {
  double shortest = std::numeric_limits<double>::infinity();
  // An open line has one edge fewer than vertices and needs at least one point, or the unsigned
  // subtraction wraps around.
  const std::size_t edges = closed ? points.size() : points.size() - 1;
  for (std::size_t i = 0; i < edges; ++i)
    shortest = std::fmin(shortest, distance(points[i], points[(i + 1) % points.size()]));
  return shortest;
}

TEST_F(GeosPeer, MitredOffsetsOfConvexPolygons) {
  std::mt19937 random(20261217);
  GEOSBufferParams* params = GEOSBufferParams_create_r(context_);
  GEOSBufferParams_setJoinStyle_r(context_, params, GEOSBUF_JOIN_MITRE);
  // The limit is set far above the mitre ratio of these corners, so GEOS does not bevel them.
  GEOSBufferParams_setMitreLimit_r(context_, params, 1e6);
  GEOSBufferParams_setEndCapStyle_r(context_, params, GEOSBUF_CAP_FLAT);
  for (int n = 0; n < kPolygons; ++n) {
    const std::vector<Vec2> polygon = convexPolygon(random, {0, 0}, 100.0);
    for (const bool closed : {false, true}) {
      std::uniform_real_distribution<double> fraction(0.01, 0.1);
      // The outline turns by less than 90 degrees at each corner, so an inward offset takes less
      // than 2d from an edge. With d at most a tenth of the shortest edge, that is under a fifth
      // of it, and no edge vanishes.
      const double d = fraction(random) * shortestEdge(polygon, closed);
      for (const double side : {1.0, -1.0}) {
        const std::vector<Vec2> ours = offsetPolylinePoints(polygon, closed, side * d);
        GEOSGeometry* mine = lineString(ours, closed);
        GEOSGeometry* peer = nullptr;
        if (closed) {
          // The polygon takes ownership of the ring, so only shape is destroyed below.
          GEOSGeometry* shape = GEOSGeom_createPolygon_r(context_, ring(polygon), nullptr, 0);
          // Left of a counter-clockwise outline is inside: +d shrinks, which buffer does with -d.
          GEOSGeometry* buffered = GEOSBufferWithParams_r(context_, shape, params, -side * d);
          // The boundary turns the buffered area back into a curve that can be compared with the
          // offset outline.
          peer = GEOSBoundary_r(context_, buffered);
          GEOSGeom_destroy_r(context_, buffered);
          GEOSGeom_destroy_r(context_, shape);
        } else {
          GEOSGeometry* source = lineString(polygon);
          // A positive distance lies to the left in GEOS as well, so the sign is passed on
          // unchanged here, unlike in the closed branch.
          peer = GEOSOffsetCurve_r(context_, source, side * d, 8, GEOSBUF_JOIN_MITRE, 1e6);
          GEOSGeom_destroy_r(context_, source);
        }
        ASSERT_NE(peer, nullptr);
        EXPECT_LE(hausdorff(mine, peer), 1e-7)
            << "polygon " << n << (closed ? " closed" : " open") << " side " << side;
        GEOSGeom_destroy_r(context_, mine);
        GEOSGeom_destroy_r(context_, peer);
      }
    }
  }
  GEOSBufferParams_destroy_r(context_, params);
}

TEST_F(GeosPeer, AreaAndCentroidOfASurfaceWithAHole) {
  std::mt19937 random(7);
  for (int n = 0; n < kPolygons; ++n) {
    Document doc;
    const std::vector<Vec2> outer = convexPolygon(random, {10, -20}, 100.0);
    // The hole always fits. Gaps of at most 90 degrees keep the outer edges at least 100 * cos(45)
    // = 70.7 from their centre, while the inner vertices reach at most 14.2 + 40 = 54.2 from it.
    const std::vector<Vec2> inner = convexPolygon(random, {20, -10}, 40.0);
    const std::uint64_t id = doc.store.addSurface({outer, inner}, {}, {});
    // The stored loops are quantised; GEOS measures exactly what the store holds.
    const std::vector<std::vector<Vec2>> loops = doc.store.surfaceLoops(id);
    GEOSGeometry* holes[] = {ring(loops[1])};
    // The polygon takes over both rings, but not the holes array, which stays on the stack.
    GEOSGeometry* shape = GEOSGeom_createPolygon_r(context_, ring(loops[0]), holes, 1);
    double area = 0.0;
    ASSERT_EQ(GEOSArea_r(context_, shape, &area), 1);
    GEOSGeometry* centroid = GEOSGetCentroid_r(context_, shape);
    double cx = 0.0;
    double cy = 0.0;
    GEOSGeomGetX_r(context_, centroid, &cx);
    GEOSGeomGetY_r(context_, centroid, &cy);
    const std::optional<double> ourArea = closedObjectArea(doc, id);
    const std::optional<SectionProperties> section = sectionProperties(doc, id);
    ASSERT_TRUE(ourArea);
    ASSERT_TRUE(section);
    EXPECT_NEAR(*ourArea, area, area * 1e-9) << n;
    EXPECT_NEAR(section->area, area, area * 1e-9) << n;
    // The distance of the centroid from the origin sets the tolerance for both coordinates, so a
    // coordinate near zero does not get a needlessly tight bound.
    const double scale = std::hypot(cx, cy);
    EXPECT_NEAR(section->centroidX, cx, scale * 1e-9) << n;
    EXPECT_NEAR(section->centroidY, cy, scale * 1e-9) << n;
    GEOSGeom_destroy_r(context_, centroid);
    GEOSGeom_destroy_r(context_, shape);
  }
}

}  // namespace
}  // namespace kv
