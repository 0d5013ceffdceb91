// The visible edges of a face seen from above, shared by 3DFACE and the faces of meshes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv::dxf_internal {

struct FaceEdge {
  Vec2 start;
  Vec2 end;
  bool visible = true;
};

// A corner of a face and whether the edge from it to the next corner is hidden.
struct FaceCorner {
  Vec2 point;
  bool hidesEdge = false;
};

// The edges that have a length from above, in order: edge i runs from corner i to corner i + 1
// (the last to the first). A repeated corner leaves no edge behind.
std::vector<FaceEdge> faceEdges(std::span<const FaceCorner> corners);

// What a face shows of its edges: one closed path through its corners when every edge shows
// (the segment it folds to when fewer than three edges are left), otherwise one open path per
// run of visible edges. Empty for a face of no visible edge.
struct FaceEdgePicture {
  std::vector<std::vector<Vec2>> paths;
  bool closed = false;
};
FaceEdgePicture visibleFaceEdges(const std::vector<FaceEdge>& edges);

}  // namespace kv::dxf_internal
