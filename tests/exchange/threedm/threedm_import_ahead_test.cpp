// The work the XY import does ahead on worker threads hands out what doing it in place gives,
// in the order asked.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/threedm/threedm_curve_sampler.h"
#include "exchange/threedm/threedm_proxy_components.h"
#include "exchange/threedm/threedm_wires.h"
#include "exchange/threedm/threedm_work_ahead.h"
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

// Result k on the k-th call whatever the count, and a computation's failure at the call that
// asks for it, with the results before it handed out.
TEST(ThreeDmWorkAhead, HandsOutEachResultInOrder) {
  for (const std::size_t count : {0u, 1u, 2u, 9u}) {
    SCOPED_TRACE(count);
    ThreeDmWorkAhead<std::vector<std::size_t>> ahead(
        count, [](std::size_t k) { return std::vector<std::size_t>(k + 1, k); });
    for (std::size_t k = 0; k < count; ++k)
      ASSERT_EQ(ahead.next(), std::vector<std::size_t>(k + 1, k));
  }
  ThreeDmWorkAhead<std::size_t> failing(4, [](std::size_t k) {
    if (k == 2) throw std::runtime_error("broken result");
    return k;
  });
  EXPECT_EQ(failing.next(), 0u);
  EXPECT_EQ(failing.next(), 1u);
  EXPECT_THROW(failing.next(), std::runtime_error);
}

// Components named alike whether one thread builds them or a few share them: none, fewer than a
// thread's share, and several shares that do not divide evenly among the threads.
TEST(ThreeDmProxyComponents, EachNamesTheObjectAndNothingElse) {
  const std::string id = test::threeDmId(7);
  for (const std::size_t count : {0u, 1u, 1000u, 3u * 65536u + 7u}) {
    SCOPED_TRACE(count);
    const std::vector<BlockComponent> components = threeDmProxyComponents(count, id);
    ASSERT_EQ(components.size(), count);
    std::size_t named = 0;
    for (const BlockComponent& c : components) {
      named += c.name == "3DM_SOURCE_OBJECT" && c.handle == id && c.kind == kBlockComponentEntity &&
               c.componentId == 0 && c.entityId == 0 && c.definitionId == 0 && c.locked == 0 &&
               c.attributeTag.empty() && c.attributeValues.empty() && !c.textSource;
    }
    EXPECT_EQ(named, count);
  }
}

}  // namespace
}  // namespace kv
