// Small drawings for the editing kernel tests, and the check that a refusal changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/store/geometry_store.h"
#include "tests/core/cad_source/payload_builder.h"

namespace kv::test {

// The bulge of a quarter circle arc: tan(22.5 degrees).
inline constexpr double kQuarterBulge = 0.41421356237309503;

inline std::uint64_t addLine(GeometryStore& store, Vec2 a, Vec2 b, EntityStyle style = {}) {
  return store.addLine(a, b, style);
}

// A line record that is in no store, for the crossing queries.
inline LineRecord lineRecord(Vec2 a, Vec2 b) {
  LineRecord line;
  line.a = a;
  line.b = b;
  return line;
}

// An ARC: an open two-vertex polyline whose first vertex carries the bulge.
inline std::uint64_t addArc(GeometryStore& store, Vec2 p0, double bulge, Vec2 p1,
                            EntityStyle style = {}) {
  const PolylineVertex vertices[] = {{p0, bulge, 0.0, 0.0}, {p1, 0.0, 0.0, 0.0}};
  return store.addPolyline(vertices, false, style);
}

inline std::uint64_t addPolyline(GeometryStore& store, const std::vector<PolylineVertex>& vertices,
                                 bool closed = false, EntityStyle style = {}) {
  return store.addPolyline(vertices, closed, style);
}

// A polyline of straight segments through the points.
inline std::uint64_t addPolyline(GeometryStore& store, const std::vector<Vec2>& points,
                                 bool closed = false, EntityStyle style = {}) {
  std::vector<PolylineVertex> vertices;
  for (const Vec2 p : points)
    vertices.push_back({p, 0.0, 0.0, 0.0});
  return store.addPolyline(vertices, closed, style);
}

// The points of a polyline's vertex list.
inline std::vector<Vec2> vertexPoints(const PathRecord& path) {
  std::vector<Vec2> points;
  for (const PolylineVertex& v : path.vertices)
    points.push_back(v.point);
  return points;
}

inline void expectPoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected,
                         double tolerance = 1e-6) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << "point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << "point " << i;
  }
}

// Points, bulges and widths of a vertex list, within 1e-6.
inline void expectVertices(const std::vector<PolylineVertex>& actual,
                           const std::vector<PolylineVertex>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].point.x, expected[i].point.x, 1e-6) << "vertex " << i;
    EXPECT_NEAR(actual[i].point.y, expected[i].point.y, 1e-6) << "vertex " << i;
    EXPECT_NEAR(actual[i].bulge, expected[i].bulge, 1e-6) << "vertex " << i;
    EXPECT_NEAR(actual[i].startWidth, expected[i].startWidth, 1e-6) << "vertex " << i;
    EXPECT_NEAR(actual[i].endWidth, expected[i].endWidth, 1e-6) << "vertex " << i;
  }
}

inline std::uint64_t addRay(GeometryStore& store, Vec2 base, Vec2 direction) {
  const std::uint64_t id = addLine(store, {0, 0}, {1, 0});
  store.setCadSource(
      id, rayPayload(base.x, base.y, direction.x, direction.y).source(CadSourceKind::kRay));
  return id;
}

inline EntityStyle styleWithColor(std::uint32_t color) {
  EntityStyle style;
  style.color = color;
  return style;
}

inline std::vector<std::uint64_t> liveIds(GeometryStore& store) {
  const auto ids = store.entityIds();
  return {ids.begin(), ids.end()};
}

// What a refused edit must leave exactly as it was.
struct StoreSnapshot {
  std::uint64_t revision = 0;
  std::uint64_t nextEntityId = 0;
  std::vector<std::uint64_t> ids;
};

inline StoreSnapshot snapshot(GeometryStore& store) {
  return {store.revision, store.nextEntityId, liveIds(store)};
}

inline void expectUnchanged(GeometryStore& store, const StoreSnapshot& before) {
  EXPECT_EQ(store.revision, before.revision);
  EXPECT_EQ(store.nextEntityId, before.nextEntityId);
  EXPECT_EQ(liveIds(store), before.ids);
}

// The next addition takes the last id the store hands out; the one after it throws.
inline void leaveOneId(GeometryStore& store) {
  store.nextEntityId = std::numeric_limits<std::uint64_t>::max() - 1;
}

inline void expectNear(Vec2 actual, Vec2 expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

inline double degrees(double d) {
  return d * 3.141592653589793 / 180.0;
}

}  // namespace kv::test
