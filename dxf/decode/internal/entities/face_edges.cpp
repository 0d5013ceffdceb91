// Face edges from above: lengths, visibility and the runs of visible edges.
#include "dxf/decode/internal/entities/face_edges.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kv::dxf_internal {
namespace {

constexpr double kCoincident = 1e-12;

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

std::vector<FaceEdge> faceEdges(std::span<const FaceCorner> corners) {
  std::vector<FaceEdge> edges;
  const std::size_t count = corners.size();
  for (std::size_t i = 0; i < count; ++i) {
    const FaceEdge edge{corners[i].point, corners[(i + 1) % count].point, !corners[i].hidesEdge};
    if (distance(edge.start, edge.end) > kCoincident) edges.push_back(edge);
  }
  return edges;
}

FaceEdgePicture visibleFaceEdges(const std::vector<FaceEdge>& edges) {
  FaceEdgePicture picture;
  const bool allVisible =
      std::all_of(edges.begin(), edges.end(), [](const FaceEdge& edge) { return edge.visible; });
  if (edges.empty() ||
      std::none_of(edges.begin(), edges.end(), [](const FaceEdge& edge) { return edge.visible; }))
    return picture;
  if (!allVisible) {
    picture.paths = visibleRuns(edges);
    return picture;
  }
  // A closed path needs three corners; a face seen edge-on is the segment it folds to.
  if (edges.size() < 3) {
    picture.paths.push_back({edges.front().start, edges.front().end});
    return picture;
  }
  std::vector<Vec2> loop;
  loop.reserve(edges.size());
  for (const FaceEdge& edge : edges)
    loop.push_back(edge.start);
  picture.paths.push_back(std::move(loop));
  picture.closed = true;
  return picture;
}

}  // namespace kv::dxf_internal
