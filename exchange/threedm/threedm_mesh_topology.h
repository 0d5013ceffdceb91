// Mesh topology the bridge's library does not hand over: vertices merged where their
// coordinates are identical, and the edges between them with their faces, in the order the
// faces first use them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "exchange/threedm/threedm_model.h"

namespace kv {

struct ThreeDmMeshTopology {
  // The faces along an edge: how many face sides lie on it, and the first two of those faces,
  // which is all a crease test reads. Kept inline, since a large mesh has millions of edges.
  struct EdgeFaces {
    std::uint32_t count = 0;
    std::array<std::uint32_t, 2> first{0, 0};

    std::size_t size() const { return count; }
    // Only the first two are kept: index 0 or 1, below size().
    std::uint32_t operator[](std::size_t index) const { return first[index]; }
    void push_back(std::uint32_t face) {
      if (count < first.size()) first[count] = face;
      ++count;
    }
  };
  struct Edge {
    std::uint32_t from = 0;  // Topological vertex indices.
    std::uint32_t to = 0;
    EdgeFaces faces;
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
