// Random drawings for the spatial index tests and the plain scan they are checked against.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/store/geometry_store.h"

namespace kv::test {

struct DrawingShape {
  std::size_t entities = 0;
  double side = 100000.0;    // the drawing fills [0, side] on both axes
  double maxReach = 200.0;   // largest coordinate difference of an ordinary line
  double longShare = 0.005;  // share of lines that reach across much of the drawing
};

inline std::uint64_t addRandomEntity(GeometryStore& store, std::mt19937_64& random,
                                     const DrawingShape& shape) {
  std::uniform_real_distribution<double> coordinate(0.0, shape.side);
  std::uniform_real_distribution<double> reach(-shape.maxReach, shape.maxReach);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double pick = unit(random);
  Vec2 a{coordinate(random), coordinate(random)};
  if (pick < 0.05) return store.addPoint(a, {});
  Vec2 b = pick < 0.05 + shape.longShare ? Vec2{coordinate(random), coordinate(random)}
                                         : Vec2{a.x + reach(random), a.y + reach(random)};
  return store.addLine(a, b, {});
}

inline void fillDrawing(GeometryStore& store, std::uint64_t seed, const DrawingShape& shape) {
  std::mt19937_64 random(seed);
  for (std::size_t i = 0; i < shape.entities; ++i)
    addRandomEntity(store, random, shape);
}

// Every live id with its current bounds, for scanning.
struct ScannedEntity {
  std::uint64_t id;
  Aabb2 bounds;
};

inline std::vector<ScannedEntity> snapshotBounds(GeometryStore& store) {
  const std::span<const std::uint64_t> ids = store.entityIds();
  std::vector<ScannedEntity> all;
  all.reserve(ids.size());
  for (const std::uint64_t id : ids)
    all.push_back({id, store.entityBounds(id)});
  return all;
}

inline std::vector<std::uint64_t> scan(const std::vector<ScannedEntity>& all, const Aabb2& box) {
  std::vector<std::uint64_t> ids;
  for (const ScannedEntity& e : all) {
    if (e.bounds.intersects(box)) ids.push_back(e.id);
  }
  return ids;
}

inline std::vector<std::uint64_t> scanWithin(const std::vector<ScannedEntity>& all,
                                             const Aabb2& box) {
  std::vector<std::uint64_t> ids;
  for (const ScannedEntity& e : all) {
    if (e.bounds.liesWithin(box)) ids.push_back(e.id);
  }
  return ids;
}

inline std::vector<std::uint64_t> entitiesWithinBounds(GeometryStore& store, const Aabb2& box) {
  std::vector<std::uint64_t> ids;
  store.queryEntitiesWithinBounds(box, ids);
  return ids;
}

// Boxes of every size: inside one cell, a few cells, wide, the whole drawing and beyond,
// degenerate to a point or a line, and outside the drawing.
inline std::vector<Aabb2> randomBoxes(std::uint64_t seed, double side, std::size_t count) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> coordinate(-0.05 * side, 1.05 * side);
  const double sizes[] = {0.0,         side * 0.002, side * 0.02, side * 0.1,
                          side * 0.55, side * 0.8,   side * 1.2};
  std::vector<Aabb2> boxes;
  for (std::size_t i = 0; i < count; ++i) {
    const double w = sizes[i % std::size(sizes)];
    const double h = sizes[(i / 2) % std::size(sizes)];
    const double x = coordinate(random);
    const double y = coordinate(random);
    boxes.push_back({x - w / 2, y - h / 2, x + w / 2, y + h / 2});
  }
  boxes.push_back({-10 * side, -10 * side, -9 * side, -9 * side});
  return boxes;
}

}  // namespace kv::test
