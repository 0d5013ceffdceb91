// Mesh topology the bridge's library does not hand over: vertices merged where their
// coordinates are identical, and the edges between them with their faces, in the order the
// faces first use them.
#pragma once

#include <cstdint>
#include <vector>

#include "exchange/threedm/threedm_model.h"

namespace kv {

struct ThreeDmMeshTopology {
  struct Edge {
    std::uint32_t from = 0;  // Topological vertex indices.
    std::uint32_t to = 0;
    std::vector<std::uint32_t> faces;
  };
  // False when a face names a vertex the mesh does not have.
  bool valid = false;
  std::vector<Vec3> vertices;
  std::vector<Edge> edges;
};

ThreeDmMeshTopology buildThreeDmMeshTopology(const ThreeDmMesh& mesh);

// The unit normal (B - A) x (C - A) of a face's first three vertices; the zero vector for a face
// out of range or a degenerate one.
Vec3 meshFaceNormal(const ThreeDmMesh& mesh, std::size_t face);

}  // namespace kv
