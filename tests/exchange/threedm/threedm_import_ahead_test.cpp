// The work the XY import does ahead on worker threads hands out what doing it in place gives,
// in the order asked.
#include <gtest/gtest.h>

#include <vector>

#include "exchange/threedm/threedm_curve_sampler.h"
#include "exchange/threedm/threedm_mesh_topology_queue.h"
#include "exchange/threedm/threedm_wires.h"
#include "tests/exchange/threedm/threedm_fixtures.h"

namespace kv {
namespace {

// One curve, fewer than a worker's share, and more than two batches: circles of distinct radii,
// so samples handed to the wrong curve show.
TEST(ThreeDmCurveSampler, HandsOutEachCurvesSamplesInOrder) {
  ThreeDmOptions options;
  options.curveSamples = 8;
  for (const int count : {1, 700, 20000}) {
    SCOPED_TRACE(count);
    std::vector<ThreeDmCurve> curves;
    for (int i = 0; i < count; ++i)
      curves.push_back(test::circleCurve(1.0 + i));
    std::vector<const ThreeDmCurve*> order;
    for (const ThreeDmCurve& curve : curves)
      order.push_back(&curve);
    ThreeDmCurveSampler sampler(order, options);
    for (const ThreeDmCurve& curve : curves)
      ASSERT_EQ(sampler.next(), sampleThreeDmCurve(curve, options));
  }
}

void expectSameTopology(const ThreeDmMeshTopology& got, const ThreeDmMeshTopology& want) {
  EXPECT_EQ(got.valid, want.valid);
  EXPECT_EQ(got.vertices, want.vertices);
  ASSERT_EQ(got.edges.size(), want.edges.size());
  for (std::size_t i = 0; i < want.edges.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.edges[i].from, want.edges[i].from);
    EXPECT_EQ(got.edges[i].to, want.edges[i].to);
    EXPECT_EQ(got.edges[i].faces.count, want.edges[i].faces.count);
    EXPECT_EQ(got.edges[i].faces.first, want.edges[i].faces.first);
  }
}

TEST(ThreeDmMeshTopologyQueue, HandsOutEachMeshsTopologyInOrder) {
  ThreeDmMesh triangle;
  triangle.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  triangle.faces = {{0, 1, 2, 2}};
  ThreeDmMesh outOfRange = triangle;
  outOfRange.faces = {{0, 1, 3, 3}};
  const std::vector<ThreeDmMesh> meshes = {test::cubeMesh(), triangle, outOfRange,
                                           test::cubeMesh()};
  std::vector<const ThreeDmMesh*> order;
  for (const ThreeDmMesh& mesh : meshes)
    order.push_back(&mesh);
  ThreeDmMeshTopologyQueue queue(order);
  for (const ThreeDmMesh& mesh : meshes) {
    SCOPED_TRACE(mesh.faces.size());
    expectSameTopology(queue.next(), buildThreeDmMeshTopology(mesh));
  }
}

}  // namespace
}  // namespace kv
