// The closed regions drawn on a layer and their areas: closed native paths and surfaces, and
// loops stitched from loose linework meeting end to end, for the area report.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

class Document;

struct AreaCsvOptions {
  std::uint32_t layerId = 0;
  bool filterByLayer = true;
  bool useSelection = false;
  bool stitchLinework = true;
  double stitchTolerance = 0.0001;
};

inline constexpr std::uint8_t kAreaRegionStitchedLoop = 1;

struct AreaRegion {
  // The closed entity, or for a stitched loop the smallest of its source ids.
  std::uint64_t entityId = 0;
  std::uint32_t layerId = 0;
  // 1 stitched loop, else the entity's kind: 2 polyline, 3 curve, 5 surface.
  std::uint8_t typeCode = 0;
  double area = 0.0;
  // Ascending without repeats.
  std::vector<std::uint64_t> sourceIds;
};

struct AreaReport {
  std::vector<AreaRegion> regions;
  double totalArea = 0.0;
  std::uint64_t segmentsAnalysed = 0;
  std::uint64_t unmatchedEdges = 0;
};

// "SURFACE", "POLYLINE", "CURVE", else "STITCHED_LOOP".
std::string_view areaRegionTypeName(std::uint8_t typeCode);

// Snaps points to vertices within a tolerance on a grid of tolerance-sized cells: the first
// vertex near enough in the 3 by 3 cells around the point's cell, else a new one.
class GridVertexSnap {
 public:
  explicit GridVertexSnap(double tolerance) : tolerance_(tolerance) {}

  // The vertex's number; none for a non-finite point, a cell beyond 2^61, or a full table.
  std::optional<std::uint32_t> findOrAdd(Vec2 point);
  const std::vector<Vec2>& vertices() const { return vertices_; }

 private:
  double tolerance_;
  std::vector<Vec2> vertices_;
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::uint32_t>> cells_;
};

// The regions of the document's selectable entities, sorted by entity id then type code. The
// document is only read (the store's id list is brought up to date).
AreaReport collectClosedRegions(Document& document, const AreaCsvOptions& options);

}  // namespace kv
