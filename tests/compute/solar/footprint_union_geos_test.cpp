// The union kernel's area against GEOS's unary union on random integer rectangles and L-shapes.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "compute/solar/footprint_union.h"
#include "tests/compute/solar/solar_geometry_fixtures.h"

namespace kv {
namespace {

// Owns one reentrant GEOS handle from construction to destruction. Geometries made with it have to
// be destroyed while it is still alive.
class GeosContext {
 public:
  GeosContext() : handle_(GEOS_init_r()) {}
  ~GeosContext() { GEOS_finish_r(handle_); }
  GEOSContextHandle_t get() const { return handle_; }

 private:
  GEOSContextHandle_t handle_;
};

// Builds a polygon that the caller must free or hand on. GEOS wants closed rings, so one extra
// point repeats the first: a ring of 4 writes indexes 0 to 4, and 4 % 4 leads back to point 0. The
// ring must not be empty.
GEOSGeometry* geosPolygon(GEOSContextHandle_t h, const std::vector<Vec2>& ring) {
  GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(h, static_cast<unsigned>(ring.size() + 1), 2);
  for (std::size_t i = 0; i <= ring.size(); ++i) {
    const Vec2 p = ring[i % ring.size()];
    GEOSCoordSeq_setXY_r(h, sequence, static_cast<unsigned>(i), p.x, p.y);
  }
  // Ownership moves upwards: the ring takes the sequence and the polygon takes the ring, leaving
  // the polygon as the one thing to free.
  return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, sequence), nullptr, 0);
}

// Reads just the first loop of each footprint, which is enough here because the test builds
// footprints without holes.
double geosUnionArea(GEOSContextHandle_t h, const std::vector<SolarFootprint>& footprints) {
  std::vector<GEOSGeometry*> parts;
  for (const SolarFootprint& footprint : footprints)
    parts.push_back(geosPolygon(h, footprint.loops[0]));
  // The collection takes over the polygons but not the vector's array, so destroying the
  // collection below frees them too.
  GEOSGeometry* collection = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                         static_cast<unsigned>(parts.size()));
  GEOSGeometry* unioned = GEOSUnaryUnion_r(h, collection);
  // If no area is written, the -1 also makes the caller's tolerance negative, and EXPECT_NEAR then
  // fails.
  double area = -1.0;
  GEOSArea_r(h, unioned, &area);
  GEOSGeom_destroy_r(h, unioned);
  GEOSGeom_destroy_r(h, collection);
  return area;
}

// An L of the given arm widths, counter-clockwise from its corner.
std::vector<Vec2> lShape(double x, double y, double width, double height, double arm) {
  // The arm must be thinner than both width and height; the test uses arm 1 with sizes from 2. A 4
  // by 3 L with arm 1 has area 4 + 3 - 1 = 6.
  return {{x, y},
          {x + width, y},
          {x + width, y + arm},
          {x + arm, y + arm},
          {x + arm, y + height},
          {x, y + height}};
}

TEST(FootprintUnionGeosTest, AreaMatchesGeosUnaryUnion) {
  const GeosContext geos;
  std::mt19937 random(9001);
  std::uniform_int_distribution<int> position(0, 40);
  std::uniform_int_distribution<int> size(2, 12);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<SolarFootprint> footprints;
    const int count = 2 + trial % 12;
    for (int i = 0; i < count; ++i) {
      const double x = position(random);
      const double y = position(random);
      const double w = size(random);
      const double hgt = size(random);
      if (i % 3 == 2) {
        footprints.push_back({{lShape(x, y, w, hgt, 1.0)}, 1.0});
      } else {
        footprints.push_back({{solar_test::squareRing(x, y, x + w, y + hgt)}, 1.0});
      }
    }
    const FootprintUnionResult result = unionFootprintBoundary(footprints, 65535);
    ASSERT_TRUE(result.ok) << result.message;
    const double expected = geosUnionArea(geos.get(), footprints);
    EXPECT_NEAR(solar_test::boundaryArea(result.edges), expected, expected * 1e-9);
  }
}

}  // namespace
}  // namespace kv
