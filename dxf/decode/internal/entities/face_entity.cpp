// 3DFACE: the visible edges of a face of three or four world corners, seen from above.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decode/internal/dxf_group_values.h"
#include "dxf/dxf_geometry.h"

namespace kv::dxf_internal {
namespace {

constexpr std::size_t kFaceCorners = 4;
constexpr std::int32_t kFaceCornerCodes[kFaceCorners] = {10, 11, 12, 13};
constexpr double kCoincident = 1e-12;

struct FaceEdge {
  Vec2 start;
  Vec2 end;
  bool visible = true;
};

// The edges that have a length from above, in order; edge i runs from corner i to corner i + 1
// and group 70 bit i hides it. A repeated corner (a triangle's fourth) leaves no edge behind.
std::vector<FaceEdge> faceEdges(const DxfRecordView& record, double scale) {
  std::array<Vec2, kFaceCorners> corners;
  for (std::size_t i = 0; i < kFaceCorners; ++i) {
    const std::int32_t x = kFaceCornerCodes[i];
    corners[i] = readDxfPoint(record, x, x + 10, scale);
  }
  const std::int32_t hidden = dxfInteger(record, 70, 0, 0);
  std::vector<FaceEdge> edges;
  for (std::size_t i = 0; i < kFaceCorners; ++i) {
    const FaceEdge edge{corners[i], corners[(i + 1) % kFaceCorners], (hidden & (1 << i)) == 0};
    if (distance(edge.start, edge.end) > kCoincident) edges.push_back(edge);
  }
  return edges;
}

// The runs of consecutive visible edges as open paths; a run may pass the last edge to the first.
// At least one edge is hidden, and the walk starts at it, so no run is cut at the list's end.
std::vector<std::vector<Vec2>> visibleRuns(const std::vector<FaceEdge>& edges) {
  std::size_t start = 0;
  while (edges[start].visible)
    ++start;
  std::vector<std::vector<Vec2>> paths;
  for (std::size_t k = 1; k <= edges.size(); ++k) {
    const FaceEdge& edge = edges[(start + k) % edges.size()];
    if (!edge.visible) continue;
    // The edges left are joined end to start, so a run goes on while no hidden edge parts it.
    if (!edges[(start + k - 1) % edges.size()].visible) paths.push_back({edge.start});
    paths.back().push_back(edge.end);
  }
  return paths;
}

}  // namespace

void decodeDxf3dFace(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const std::vector<FaceEdge> edges = faceEdges(run.record(), run.unitScale);
  if (edges.empty()) {
    refuseDxfEntity(result, "3DFACE is degenerate to a point seen from above");
    return;
  }
  bool allVisible = true;
  bool anyVisible = false;
  for (const FaceEdge& edge : edges) {
    allVisible = allVisible && edge.visible;
    anyVisible = anyVisible || edge.visible;
  }
  if (!anyVisible) {
    refuseDxfEntity(result, "3DFACE has no visible edge");
    return;
  }
  DxfMultilineGeometry& face = emplaceDxfGeometry<DxfMultilineGeometry>(result);
  // A closed path needs three corners; a face seen edge-on is the segment it folds to.
  if (allVisible && edges.size() >= 3) {
    std::vector<Vec2> loop;
    for (const FaceEdge& edge : edges)
      loop.push_back(edge.start);
    face.paths.push_back(std::move(loop));
    face.closed = 1;
    return;
  }
  if (allVisible) {
    face.paths.push_back({edges.front().start, edges.front().end});
    return;
  }
  face.paths = visibleRuns(edges);
}

}  // namespace kv::dxf_internal
