// Walks degree-2 chains of a compressed adjacency; components that are not one cycle are dropped.
#include "core/polygon/closed_loops.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace kv {

namespace {

// Loops enclosing no more than this (twice-area) are degenerate back-and-forth walks.
constexpr double kMinLoopTwiceArea = 1e-12;

// The working arrays of one run; released together whatever the outcome.
struct Workspace {
  std::uint64_t* degree = nullptr;
  // Running sums of degree: the edges at vertex v fill adjacency from offset[v] up to, but not
  // including, offset[v + 1].
  std::uint64_t* offset = nullptr;
  std::uint64_t* fill = nullptr;
  std::uint32_t* adjacency = nullptr;
  unsigned char* visited = nullptr;
  std::uint32_t* path = nullptr;
  // Room for edgeCount entries is enough, since an edge is queued at most once per component.
  std::uint32_t* queue = nullptr;
  ClosedLoop* loops = nullptr;
  std::uint32_t* loopEdges = nullptr;

  ~Workspace() {
    std::free(degree);
    std::free(offset);
    std::free(fill);
    std::free(adjacency);
    std::free(visited);
    std::free(path);
    std::free(queue);
    std::free(loops);
    std::free(loopEdges);
  }
};

// The zeroed memory is relied on: degree, fill, visited and offset[0] are never initialised
// elsewhere. Asking for at least one element lets a null result mean only failure.
template <typename T>
T* allocate(std::uint64_t count) {
  return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

std::uint32_t otherEnd(const LoopEdge& edge, std::uint32_t vertex) {
  return edge.a == vertex ? edge.b : edge.a;
}

}  // namespace

// Counts the edges at each vertex, builds the adjacency lists, then walks from each unvisited
// edge. An error return leaves out empty, because it is cleared first and filled only at the end.
int extractClosedLoops(const Vec2* points, std::uint64_t pointCount, const LoopEdge* edges,
                       std::uint64_t edgeCount, ClosedLoopSet* out) {
  if (out == nullptr) return kClosedLoopsBadArgument;
  *out = ClosedLoopSet{};
  if (edgeCount == 0) return 0;
  if (points == nullptr || edges == nullptr || pointCount == 0 || edgeCount > kMaxLoopEdgeCount ||
      pointCount > kMaxLoopPointCount)
    return kClosedLoopsBadArgument;

  Workspace w;
  w.degree = allocate<std::uint64_t>(pointCount);
  w.offset = allocate<std::uint64_t>(pointCount + 1);
  w.fill = allocate<std::uint64_t>(pointCount);
  w.adjacency = allocate<std::uint32_t>(2 * edgeCount);
  w.visited = allocate<unsigned char>(edgeCount);
  w.path = allocate<std::uint32_t>(edgeCount);
  w.queue = allocate<std::uint32_t>(edgeCount);
  w.loops = allocate<ClosedLoop>(edgeCount);
  w.loopEdges = allocate<std::uint32_t>(edgeCount);
  if (!w.degree || !w.offset || !w.fill || !w.adjacency || !w.visited || !w.path || !w.queue ||
      !w.loops || !w.loopEdges)
    return kClosedLoopsOutOfMemory;

  for (std::uint64_t i = 0; i < edgeCount; ++i) {
    const LoopEdge& e = edges[i];
    if (e.a >= pointCount || e.b >= pointCount || e.a == e.b || !isFinite(points[e.a]) ||
        !isFinite(points[e.b]))
      return kClosedLoopsBadArgument;
    ++w.degree[e.a];
    ++w.degree[e.b];
  }
  // Three vertices of degree 2 give the offsets 0, 2, 4 and 6.
  for (std::uint64_t v = 0; v < pointCount; ++v)
    w.offset[v + 1] = w.offset[v] + w.degree[v];
  for (std::uint64_t i = 0; i < edgeCount; ++i) {
    const LoopEdge& e = edges[i];
    w.adjacency[w.offset[e.a] + w.fill[e.a]++] = static_cast<std::uint32_t>(i);
    w.adjacency[w.offset[e.b] + w.fill[e.b]++] = static_cast<std::uint32_t>(i);
  }

  std::uint64_t loopCount = 0;
  std::uint64_t edgesInLoops = 0;
  for (std::uint64_t i = 0; i < edgeCount; ++i) {
    if (w.visited[i]) continue;
    const std::uint32_t start = edges[i].a;
    const Vec2 s = points[start];
    std::uint32_t current = start;
    std::uint64_t pathLength = 0;
    std::uint64_t lastEdge = edgeCount;  // none yet
    double sum = 0.0;
    double compensation = 0.0;
    bool found = false;
    // A vertex with any other number of edges ends the walk, so returning to start proves that the
    // whole component is one cycle.
    while (w.degree[current] == 2) {
      const std::uint32_t* listed = w.adjacency + w.offset[current];
      // Compares edge indexes rather than vertices, so two edges joining the same pair of points
      // are told apart; such a pair closes after two edges and is rejected below.
      const std::uint32_t edge = listed[0] == lastEdge ? listed[1] : listed[0];
      if (w.visited[edge]) break;
      w.visited[edge] = 1;
      w.path[pathLength++] = edge;
      const std::uint32_t next = otherEnd(edges[edge], current);
      // Coordinates are taken relative to the start point, which limits the loss of precision for
      // loops far from the origin.
      const Vec2 c = points[current] - s;
      const Vec2 nx = points[next] - s;
      const double term = c.x * nx.y - c.y * nx.x;
      // Compensated summation: the rounding error of each addition is carried into the next. For a
      // unit square the terms are 0, 1, 1 and 0, so sum ends at 2, twice the area.
      const double y = term - compensation;
      const double t = sum + y;
      compensation = (t - sum) - y;
      sum = t;
      lastEdge = edge;
      current = next;
      if (current == start) {
        found = pathLength > 2 && std::isfinite(sum) && std::fabs(sum) > kMinLoopTwiceArea;
        break;
      }
      if (pathLength == edgeCount) break;
    }
    if (found) {
      ClosedLoop& loop = w.loops[loopCount++];
      loop.firstEdge = edgesInLoops;
      loop.edgeCount = pathLength;
      // The sign of sum only tells the direction of the walk, so clockwise and counter-clockwise
      // loops both get a positive area.
      loop.area = std::fabs(sum) * 0.5;
      for (std::uint64_t k = 0; k < pathLength; ++k)
        w.loopEdges[edgesInLoops++] = w.path[k];
      continue;
    }
    // Not a simple cycle: retire the whole component so that no part of it becomes a loop.
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    // The walk took no step because start does not have exactly two edges, so the edge itself has
    // to seed the queue.
    if (pathLength == 0) {
      w.visited[i] = 1;
      w.queue[tail++] = static_cast<std::uint32_t>(i);
    }
    for (std::uint64_t k = 0; k < pathLength; ++k)
      w.queue[tail++] = w.path[k];
    // Spreads over shared vertices to every edge still connected. A square with a tail attached to
    // one corner therefore yields no loop, wherever the walk began.
    while (head < tail) {
      const LoopEdge& e = edges[w.queue[head++]];
      for (std::uint32_t vertex : {e.a, e.b}) {
        for (std::uint64_t k = w.offset[vertex]; k < w.offset[vertex + 1]; ++k) {
          const std::uint32_t neighbour = w.adjacency[k];
          if (w.visited[neighbour]) continue;
          w.visited[neighbour] = 1;
          w.queue[tail++] = neighbour;
        }
      }
    }
  }

  out->loops = w.loops;
  out->loopCount = loopCount;
  out->loopEdges = w.loopEdges;
  out->edgesInLoops = edgesInLoops;
  out->edgesOutsideLoops = edgeCount - edgesInLoops;
  // Ownership of both arrays has passed to out; clearing the pointers keeps the Workspace
  // destructor from freeing them.
  w.loops = nullptr;
  w.loopEdges = nullptr;
  return 0;
}

}  // namespace kv
