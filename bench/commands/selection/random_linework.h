// The drawing the selection benchmarks share: lines and open polylines spread over a square.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "document/document.h"

namespace kv::bench {

// Three in ten entities are open polylines of 3 to 6 points, each step up to half the reach on
// both axes; the rest are lines reaching up to the reach from a start in [0, side).
inline constexpr double kPolylineShare = 0.3;

// Adds count entities and hands each new id with its stored (quantised) points to added.
template <typename Added>
void addRandomLinework(Document& document, std::mt19937_64& random, std::size_t count, double side,
                       double maxReach, Added&& added) {
  std::uniform_real_distribution<double> coordinate(0.0, side);
  std::uniform_real_distribution<double> reach(-maxReach, maxReach);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  GeometryStore& store = document.store;
  const EntityStyle style = document.defaultEntityStyle();
  std::vector<Vec2> points;
  for (std::size_t i = 0; i < count; ++i) {
    Vec2 a{coordinate(random), coordinate(random)};
    std::uint64_t id = 0;
    if (unit(random) < kPolylineShare) {
      const std::size_t vertexCount = 3 + static_cast<std::size_t>(unit(random) * 4.0);
      std::vector<PolylineVertex> vertices{{a, 0.0, 0.0, 0.0}};
      for (std::size_t k = 1; k < vertexCount; ++k) {
        const Vec2 last = vertices.back().point;
        vertices.push_back(
            {{last.x + reach(random) / 2, last.y + reach(random) / 2}, 0.0, 0.0, 0.0});
      }
      id = store.addPolyline(vertices, false, style);
      const std::span<const Vec2> stored = store.pathPoints(id);
      points.assign(stored.begin(), stored.end());
    } else {
      Vec2 b{a.x + reach(random), a.y + reach(random)};
      // The store quantises the end points in place.
      id = store.addLine(a, b, style);
      points = {a, b};
    }
    added(id, std::span<const Vec2>(points));
  }
}

// The block the selection benchmarks place: ten lines, line i from (10 i, 0) to (10 i + 5, 50),
// shown only through instances. Returns the definition; members receives the line ids.
inline std::uint32_t addTenLineBlock(Document& document, std::vector<std::uint64_t>& members) {
  EntityStyle content = document.defaultEntityStyle();
  content.flags |= kStyleNotShownAlone;
  members.clear();
  for (int i = 0; i < 10; ++i) {
    Vec2 a{i * 10.0, 0.0};
    Vec2 b{i * 10.0 + 5.0, 50.0};
    members.push_back(document.store.addLine(a, b, content));
  }
  return document.blocks.createDefinitionWithMembers("TEN", members);
}

}  // namespace kv::bench
