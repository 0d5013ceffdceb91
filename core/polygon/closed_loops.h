// Closed loops of an unordered edge graph: each component that is one simple cycle.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "core/geometry/vec2.h"

namespace kv {

struct LoopEdge {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

struct ClosedLoop {
  std::uint64_t firstEdge = 0;
  std::uint64_t edgeCount = 0;
  double area = 0.0;
};

// Both arrays come from the plain heap (std::malloc family); the caller releases them with
// std::free whether or not loops were found.
struct ClosedLoopSet {
  ClosedLoop* loops = nullptr;
  std::uint64_t loopCount = 0;
  std::uint32_t* loopEdges = nullptr;
  std::uint64_t edgesInLoops = 0;
  std::uint64_t edgesOutsideLoops = 0;
};

// A ClosedLoopSet released with the C allocator its arrays came from.
class OwnedClosedLoops {
 public:
  OwnedClosedLoops() = default;
  OwnedClosedLoops(const OwnedClosedLoops&) = delete;
  OwnedClosedLoops& operator=(const OwnedClosedLoops&) = delete;
  ~OwnedClosedLoops() {
    std::free(set.loops);
    std::free(set.loopEdges);
  }
  ClosedLoopSet set;
};

inline constexpr int kClosedLoopsBadArgument = -1;
inline constexpr int kClosedLoopsOutOfMemory = -2;

// Edge counts are u32 indices in the output.
inline constexpr std::uint64_t kMaxLoopEdgeCount = 4294967295ull;
// Keeps the per-vertex offset array (point count + 1 u64 entries) within the address space.
inline constexpr std::uint64_t kMaxLoopPointCount = (1ull << 61) - 2;

// 0 on success, kClosedLoopsBadArgument for bad arguments or a bad edge (index out of range,
// equal ends, a non-finite end point), kClosedLoopsOutOfMemory when allocation fails. On
// failure the output stays zeroed and nothing is left allocated.
int extractClosedLoops(const Vec2* points, std::uint64_t pointCount, const LoopEdge* edges,
                       std::uint64_t edgeCount, ClosedLoopSet* out);

}  // namespace kv
