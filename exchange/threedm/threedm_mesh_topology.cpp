#include "exchange/threedm/threedm_mesh_topology.h"

#include <bit>
#include <cmath>
#include <unordered_map>

namespace kv {
namespace {

struct CoordinateKey {
  std::uint64_t x, y, z;
  friend bool operator==(const CoordinateKey&, const CoordinateKey&) = default;
};

// Coordinates compare by value, so 0.0 and -0.0 must share a key.
std::uint64_t bitsOf(double v) {
  return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v);
}

struct CoordinateHash {
  std::size_t operator()(const CoordinateKey& k) const {
    std::uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
    h ^= k.y + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= k.z + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

}  // namespace

ThreeDmMeshTopology buildThreeDmMeshTopology(const ThreeDmMesh& mesh) {
  ThreeDmMeshTopology topology;
  const std::size_t vertexCount = mesh.vertices.size();
  for (const auto& face : mesh.faces) {
    for (std::uint32_t index : face) {
      if (index >= vertexCount) return topology;
    }
  }
  std::vector<std::uint32_t> merged(vertexCount);
  std::unordered_map<CoordinateKey, std::uint32_t, CoordinateHash> byCoordinates;
  byCoordinates.reserve(vertexCount);
  for (std::size_t i = 0; i < vertexCount; ++i) {
    const Vec3 p = mesh.vertices[i];
    const CoordinateKey key{bitsOf(p.x), bitsOf(p.y), bitsOf(p.z)};
    const auto [it, added] =
        byCoordinates.try_emplace(key, static_cast<std::uint32_t>(topology.vertices.size()));
    if (added) topology.vertices.push_back(p);
    merged[i] = it->second;
  }
  std::unordered_map<std::uint64_t, std::uint32_t> edgeByEnds;
  edgeByEnds.reserve(mesh.faces.size() * 2);
  // A surface-like mesh has about as many edges as vertices and faces together.
  topology.edges.reserve(topology.vertices.size() + mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const auto& face = mesh.faces[f];
    const std::size_t sides = face[2] == face[3] ? 3 : 4;
    for (std::size_t s = 0; s < sides; ++s) {
      std::uint32_t a = merged[face[s]];
      std::uint32_t b = merged[face[(s + 1) % sides]];
      if (a == b) continue;  // A collapsed side is no edge.
      if (a > b) std::swap(a, b);
      const std::uint64_t key = (std::uint64_t{a} << 32) | b;
      const auto [it, added] =
          edgeByEnds.try_emplace(key, static_cast<std::uint32_t>(topology.edges.size()));
      if (added) topology.edges.push_back({a, b, {}});
      topology.edges[it->second].faces.push_back(static_cast<std::uint32_t>(f));
    }
  }
  topology.valid = true;
  return topology;
}

Vec3 meshFaceNormal(const ThreeDmMesh& mesh, std::size_t face) {
  if (face >= mesh.faces.size()) return {};
  const auto& vi = mesh.faces[face];
  for (int k = 0; k < 3; ++k) {
    if (vi[k] >= mesh.vertices.size()) return {};
  }
  const Vec3 a = mesh.vertices[vi[0]];
  const Vec3 n = cross(mesh.vertices[vi[1]] - a, mesh.vertices[vi[2]] - a);
  const double length = std::sqrt(dot(n, n));
  if (!(length > 0.0) || !std::isfinite(length)) return {};
  const Vec3 unit = n * (1.0 / length);
  return isFinite(unit) ? unit : Vec3{};
}

}  // namespace kv
