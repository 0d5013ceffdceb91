#include "exchange/threedm/threedm_mesh_topology.h"

#include <bit>
#include <cmath>
#include <limits>
#include <utility>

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

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 31;
  h *= 0x7FB5D329728EA185ull;
  h ^= h >> 27;
  h *= 0x81DADEF4BC2DD44Dull;
  return h ^ (h >> 33);
}

std::uint64_t hashOf(const CoordinateKey& k) {
  return mix(k.x ^ mix(k.y ^ mix(k.z)));
}

std::uint64_t hashOf(std::uint64_t key) {
  return mix(key);
}

// Keys numbered 0, 1, ... in the order they are first added. An open-addressed table of those
// numbers over a flat key array: a node-based map would allocate once per vertex and per edge of
// meshes with millions of them.
template <typename Key>
class FirstUseNumbering {
 public:
  explicit FirstUseNumbering(std::size_t expected) {
    std::size_t slots = 16;
    while (slots < 2 * expected)
      slots *= 2;
    slots_.assign(slots, kEmpty);
    keys_.reserve(expected);
  }

  // Starts loading the slot where a lookup of key begins; the tables of a large mesh are far
  // larger than the caches, and lookups would otherwise wait on memory one at a time.
  void prefetch(const Key& key) const {
    __builtin_prefetch(&slots_[hashOf(key) & (slots_.size() - 1)]);
  }

  // The key's number, and whether this call gave it.
  std::pair<std::uint32_t, bool> add(const Key& key) {
    if (2 * (keys_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hashOf(key) & mask;; at = (at + 1) & mask) {
      const std::uint32_t number = slots_[at];
      if (number == kEmpty) {
        slots_[at] = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back(key);
        return {slots_[at], true};
      }
      if (keys_[number] == key) return {number, false};
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

  void grow() {
    slots_.assign(slots_.size() * 2, kEmpty);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t number = 0; number < keys_.size(); ++number) {
      std::size_t at = hashOf(keys_[number]) & mask;
      while (slots_[at] != kEmpty)
        at = (at + 1) & mask;
      slots_[at] = number;
    }
  }

  std::vector<std::uint32_t> slots_;
  std::vector<Key> keys_;
};

// How many vertices or faces ahead the tables are asked to load: about as many lookups as
// memory can have under way.
constexpr std::size_t kLookahead = 16;

}  // namespace

ThreeDmMeshTopology buildThreeDmMeshTopology(const ThreeDmMesh& mesh) {
  ThreeDmMeshTopology topology;
  const std::size_t vertexCount = mesh.vertices.size();
  for (const auto& face : mesh.faces) {
    for (std::uint32_t index : face) {
      if (index >= vertexCount) return topology;
    }
  }
  const auto keyOf = [](Vec3 p) { return CoordinateKey{bitsOf(p.x), bitsOf(p.y), bitsOf(p.z)}; };
  std::vector<std::uint32_t> merged(vertexCount);
  FirstUseNumbering<CoordinateKey> byCoordinates(vertexCount);
  for (std::size_t i = 0; i < vertexCount; ++i) {
    if (i + kLookahead < vertexCount) byCoordinates.prefetch(keyOf(mesh.vertices[i + kLookahead]));
    const Vec3 p = mesh.vertices[i];
    const auto [number, added] = byCoordinates.add(keyOf(p));
    if (added) topology.vertices.push_back(p);
    merged[i] = number;
  }
  // A surface-like mesh has about as many edges as vertices and faces together.
  const std::size_t expectedEdges = topology.vertices.size() + mesh.faces.size();
  FirstUseNumbering<std::uint64_t> edgeByEnds(expectedEdges);
  topology.edges.reserve(expectedEdges);
  // The sides of a face as edge keys, (smaller end << 32) | larger end; a collapsed side is no
  // edge and gives no key.
  const auto sideKeys = [&](const std::array<std::uint32_t, 4>& face,
                            std::array<std::uint64_t, 4>& keys) {
    const std::size_t sides = face[2] == face[3] ? 3 : 4;
    std::size_t count = 0;
    for (std::size_t s = 0; s < sides; ++s) {
      const std::uint32_t a = merged[face[s]];
      const std::uint32_t b = merged[face[(s + 1) % sides]];
      if (a == b) continue;
      keys[count++] = a < b ? (std::uint64_t{a} << 32) | b : (std::uint64_t{b} << 32) | a;
    }
    return count;
  };
  std::array<std::uint64_t, 4> keys;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (f + kLookahead < mesh.faces.size()) {
      const std::size_t ahead = sideKeys(mesh.faces[f + kLookahead], keys);
      for (std::size_t k = 0; k < ahead; ++k)
        edgeByEnds.prefetch(keys[k]);
    }
    const std::size_t count = sideKeys(mesh.faces[f], keys);
    for (std::size_t k = 0; k < count; ++k) {
      const auto [number, added] = edgeByEnds.add(keys[k]);
      if (added) {
        topology.edges.push_back(
            {static_cast<std::uint32_t>(keys[k] >> 32), static_cast<std::uint32_t>(keys[k]), {}});
      }
      topology.edges[number].faces.push_back(static_cast<std::uint32_t>(f));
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
