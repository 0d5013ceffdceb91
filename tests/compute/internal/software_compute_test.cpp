// The compute back end on the software device: its place in the scheduler, the sun directions
// against the CPU ephemeris, the series, the scene metadata with its refusals and its mirror, and
// the device lock that never waits.
#include "compute/internal/software_compute.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <random>
#include <string>

#include "compute/compute_scheduler.h"
#include "compute/internal/software_scene_mirror.h"
#include "compute/shared_compute_device.h"
#include "tests/compute/software_scene_fixtures.h"

namespace kv::compute {
namespace {

// Sets the environment variable for the lifetime of the object, so it has to be declared before
// the scheduler it should affect. The destructor removes the variable and does not restore an
// earlier value: after any switch ends, the variable is unset, even if another switch is still
// alive.
class GpuSwitch {
 public:
  // The final argument 1 overwrites an existing value, which lets a second switch in the same
  // scope replace the first one's setting.
  explicit GpuSwitch(const char* value) { setenv("KALVENOR_DISABLE_GPU_COMPUTE", value, 1); }
  ~GpuSwitch() { unsetenv("KALVENOR_DISABLE_GPU_COMPUTE"); }
};

// Joins the names in the scheduler's own order and skips unavailable accelerators, so one string
// comparison checks both which back ends can be used and which comes first.
std::string availableNames(ComputeScheduler& scheduler) {
  std::string joined;
  for (const auto& accelerator : scheduler.accelerators()) {
    if (!accelerator->isAvailable()) continue;
    if (!joined.empty()) joined += ", ";
    joined += accelerator->name();
  }
  return joined;
}

// A year of 2026 at ten-minute steps at the NREL site in Golden, Colorado.
std::vector<SunDirectionInput> yearAtGolden() {
  std::vector<SunDirectionInput> inputs;
  CivilTime time{2026, 1, 1, 0, 0, 0, -7.0};
  // 365 days of 144 ten-minute steps make 52,560 inputs. Index 50, for example, is 08:20 on 1
  // January.
  for (int i = 0; i < 52560; ++i) {
    inputs.push_back({julianDay(time), 39.742, -105.178, 0.0});
    time.advanceTenMinutes();
  }
  return inputs;
}

TEST(SoftwareCompute, SchedulerListsTheHardwareCandidateThenTheSoftwareDevice) {
  GpuSwitch enabled("0");
  ComputeScheduler scheduler;
  EXPECT_EQ(availableNames(scheduler),
            "Kalvenor software compute device, CPU deterministic fallback");
  // This replaces the "0" set above while the first switch still exists. The second scheduler is
  // built after it and must list the CPU alone.
  GpuSwitch disabled("1");
  ComputeScheduler cpuOnly;
  EXPECT_EQ(availableNames(cpuOnly), "CPU deterministic fallback");
}

TEST(SoftwareCompute, SunDirectionsOfSmallBatchesAreTheCpusAndLargeOnesTheDevices) {
  GpuSwitch enabled("0");
  ComputeScheduler scheduler;
  const std::vector<SunDirectionInput> year = yearAtGolden();
  const std::span<const SunDirectionInput> all(year);
  // The two counts sit on either side of the switch-over: 95 inputs stay on the CPU and 96 go to
  // the device.
  for (const std::size_t count : {std::size_t{95}, std::size_t{96}}) {
    SCOPED_TRACE(count);
    const std::vector<SunSample> samples = scheduler.computeSunDirections(all.first(count));
    ASSERT_EQ(samples.size(), count);
    const SunSample cpu = computeSunPosition(year[50]);
    // Exact equality is intended here. The device's results are close to the CPU's but not
    // bit-identical, so equal values show that the CPU computed the batch and a difference shows
    // that the device did.
    const bool sameBytes = samples[50].azimuth == cpu.azimuth &&
                           samples[50].elevation == cpu.elevation &&
                           samples[50].directionX == cpu.directionX;
    EXPECT_EQ(sameBytes, count == 95);
  }
}

TEST(SoftwareCompute, SunDirectionsOfAYearStayNearTheCpuEphemeris) {
  const auto device = makeSoftwareCompute();
  ASSERT_TRUE(device->isAvailable());
  const std::vector<SunDirectionInput> year = yearAtGolden();
  std::vector<SunSample> first;
  std::vector<SunSample> second;
  ASSERT_TRUE(device->sunDirections(year, first));
  // The same batch runs twice so that the loop can demand exactly equal values, which checks that
  // the device's result is repeatable.
  ASSERT_TRUE(device->sunDirections(year, second));
  ASSERT_EQ(first.size(), year.size());
  double worstAzimuth = 0.0;
  double worstElevation = 0.0;
  for (std::size_t i = 0; i < year.size(); ++i) {
    const SunSample& s = first[i];
    EXPECT_NEAR(std::hypot(s.directionX, s.directionY, s.directionZ), 1.0, 1e-6);
    EXPECT_TRUE(s.azimuth >= 0.0 && s.azimuth < 360.0);
    EXPECT_EQ(s.azimuth, second[i].azimuth);
    EXPECT_EQ(s.directionZ, second[i].directionZ);
    const SunSample cpu = computeSunPosition(year[i]);
    // Samples with the sun at 5 degrees or lower still go through the length, range and repeat
    // checks above, but do not count towards the worst gaps to the CPU.
    if (cpu.elevation <= 5.0) continue;
    // The remainder folds the difference across north: 359.9 against 0.2 gives 359.7, which
    // becomes -0.3 and so a gap of 0.3 degrees instead of nearly a full turn.
    const double azimuthGap = std::fabs(std::remainder(s.azimuth - cpu.azimuth, 360.0));
    worstAzimuth = std::max(worstAzimuth, azimuthGap);
    worstElevation = std::max(worstElevation, std::fabs(s.elevation - cpu.elevation));
  }
  EXPECT_LT(worstAzimuth, 1.5);
  EXPECT_LT(worstElevation, 0.4);
}

TEST(SoftwareCompute, EmptyBatchAndBusyDeviceDoNoDeviceWork) {
  const auto device = makeSoftwareCompute();
  // Starts with one stale sample, so the empty batch has to clear the output as well as report
  // success.
  std::vector<SunSample> samples{SunSample{}};
  EXPECT_TRUE(device->sunDirections({}, samples));
  EXPECT_TRUE(samples.empty());

  GpuSwitch enabled("0");
  ComputeScheduler scheduler;
  const std::vector<SunDirectionInput> year = yearAtGolden();
  const std::span<const SunDirectionInput> batch = std::span(year).first(500);
  // Holds the device lock until the end of the test, so each call below meets a busy device.
  // Direct calls must return false, while the scheduler must still deliver a full result.
  const test::LockHolder busy;
  EXPECT_FALSE(device->sunDirections(batch, samples));
  const std::vector<SunSample> fallback = scheduler.computeSunDirections(batch);
  ASSERT_EQ(fallback.size(), batch.size());
  // 500 inputs are enough for the scheduler to choose the device, so an exact match with the CPU
  // value shows that it fell back after the device refused.
  EXPECT_EQ(fallback[321].azimuth, computeSunPosition(batch[321]).azimuth);
  SeriesResult series;
  EXPECT_FALSE(device->fillSeries({0, 0, 1, 2, 2}, series));
}

TEST(SoftwareCompute, SeriesWidensF32Values) {
  const auto device = makeSoftwareCompute();
  ASSERT_TRUE(device->isAvailable());
  SeriesResult result;
  // A leftover x value shows whether the call clears x, which must come back empty.
  result.x = {7.0};
  // The y values start at 0.1 and rise by 0.3 over five points; the leading 1.0 has no part in the
  // expected y.
  ASSERT_TRUE(device->fillSeries({1.0, 0.1, 0.3, 0, 5}, result));
  EXPECT_TRUE(result.x.empty());
  ASSERT_EQ(result.y.size(), 5u);
  // The expected value is computed in float and only then widened. The same sum done in double
  // would differ in its low bits and fail this exact comparison.
  for (std::uint32_t j = 0; j < 5; ++j)
    EXPECT_EQ(result.y[j], static_cast<double>(0.1f + static_cast<float>(j) * 0.3f)) << j;
  EXPECT_TRUE(result.usedGpu);
  EXPECT_EQ(result.backendName, "Kalvenor software compute device");
}

// 10,000 seeds whose centres sit in the middle of coarse Morton cells, with rotated placements.
GpuSceneInput coarseCentredScene() {
  GpuSceneInput scene;
  const std::uint32_t line = test::addPath(scene, {{-1.0, 0.0}, {1.0, 0.0}});
  std::mt19937 random(7);
  std::uniform_int_distribution<int> cellX(1, 1022);
  std::uniform_int_distribution<int> cellY(1, 1022);
  std::uniform_real_distribution<double> angle(0.0, 6.28);
  // The area is 2000 by 1000 units split into 1024 cells a side, so a coarse cell is 1.953125 wide
  // and 0.9765625 high.
  const double coarseX = 2000.0 / 1024.0;
  const double coarseY = 1000.0 / 1024.0;
  for (int i = 0; i < 10000; ++i) {
    // Adding 0.5 puts the centre in the middle of its cell: cell 1 gives -1000 + 1.5 * 1.953125 =
    // -997.0703125. A small rounding difference between device and CPU then cannot move the centre
    // into a neighbouring cell, which is what allows the Morton codes to be compared exactly.
    const Vec2 at{-1000.0 + (cellX(random) + 0.5) * coarseX,
                  -500.0 + (cellY(random) + 0.5) * coarseY};
    test::addSeed(scene, line, at, 0.25f);
    const double a = angle(random);
    // The two axes are perpendicular and of unit length up to float rounding, so the placement
    // rotates the line without scaling it.
    scene.seeds.back().dx = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    scene.seeds.back().dy = {static_cast<float>(-std::sin(a)), static_cast<float>(std::cos(a))};
  }
  return scene;
}

TEST(SoftwareCompute, SceneMetadataMatchesTheCpuAndLeavesAReadyMirror) {
  const GpuSceneInput scene = coarseCentredScene();
  SceneMetadataResult cpu;
  // The CPU accelerator supplies the reference that the device's metadata is compared with.
  ASSERT_TRUE(makeCpuAccelerator()->sceneMetadata(scene, cpu));
  const auto device = makeSoftwareCompute();
  ASSERT_TRUE(device->isAvailable());
  SceneMetadataResult result;
  ASSERT_TRUE(device->sceneMetadata(scene, result));
  ASSERT_EQ(result.metadata.size(), cpu.metadata.size());
  const TopologyFrame frame = scene.frame;
  // Rebuilds a coordinate as cell index times step plus residual. Two points on either side of a
  // cell border have different cells and residuals but nearly the same position, so positions are
  // compared as well as cells.
  const auto position = [&](const TopologyPoint& p) {
    const std::uint64_t t = topologyFromWords(p.word0, p.word1);
    return Vec2{topologyCellX(t) * frame.stepX + p.residualX,
                topologyCellY(t) * frame.stepY + p.residualY};
  };
  for (std::size_t i = 0; i < cpu.metadata.size(); ++i) {
    const SceneMeta& a = result.metadata[i];
    const SceneMeta& b = cpu.metadata[i];
    EXPECT_EQ(a.instanceIndex, b.instanceIndex);
    EXPECT_EQ(a.prototypeIndex, b.prototypeIndex);
    EXPECT_EQ(a.mortonCode, b.mortonCode) << i;
    // Indices and Morton codes must agree exactly, but the box corners may differ by one cell and
    // by two steps in position, because the two back ends round differently.
    for (const auto& [p, q] : {std::pair{a.lo, b.lo}, std::pair{a.hi, b.hi}}) {
      const std::uint64_t tp = topologyFromWords(p.word0, p.word1);
      const std::uint64_t tq = topologyFromWords(q.word0, q.word1);
      // The casts to int come before the subtraction so that a cell one lower gives -1 and not a
      // huge unsigned number.
      EXPECT_LE(std::abs(int(topologyCellX(tp)) - int(topologyCellX(tq))), 1) << i;
      EXPECT_LE(std::abs(int(topologyCellY(tp)) - int(topologyCellY(tq))), 1) << i;
      EXPECT_NEAR(position(p).x, position(q).x, 2 * frame.stepX) << i;
      EXPECT_NEAR(position(p).y, position(q).y, 2 * frame.stepY) << i;
    }
  }
  ASSERT_TRUE(result.mirror);
  EXPECT_TRUE(result.mirror->isReady());
  EXPECT_EQ(result.backendName, "Kalvenor software compute device");
  EXPECT_TRUE(result.usedGpu);
}

TEST(SoftwareCompute, MirrorReportsItsDeviceFigures) {
  GpuSceneInput scene;
  const std::uint32_t triangle = test::addPath(scene, {{0, 0}, {1, 0}, {0, 1}}, true);
  for (int i = 0; i < 3; ++i)
    test::addSeed(scene, triangle, {i * 10.0, 0.0});
  SceneMetadataResult result;
  ASSERT_TRUE(makeSoftwareCompute()->sceneMetadata(scene, result));
  ASSERT_TRUE(result.mirror);
  const IDwgSceneDeviceMirror& mirror = *result.mirror;
  // A closed triangle draws three segments of two vertices, so three seeds need room for 18
  // vertices.
  const std::uint64_t capacity = 3 * 6;
  // With capacity 18 the sum is 64 + 396 + 96 + 96 + 352 = 1004 bytes. A change to the size of any
  // buffer the mirror keeps has to be carried over to this sum.
  EXPECT_EQ(mirror.deviceBytes(),
            64 + 132 * 3 + 96 * 1 + 16 * (3 + 0 + 0 + 3) + 16 * (capacity + 4));
  EXPECT_EQ(mirror.residencyLevel(), 2u);
  EXPECT_EQ(mirror.instanceBufferBytes(), 16u * 3);
  EXPECT_STREQ(mirror.name(), "Software direct compositor (rebased FP32)");
}

TEST(SoftwareCompute, InvalidPaintRecordsLeaveTheCpuMetadataAndNoMirror) {
  GpuSceneInput base;
  const std::uint32_t line = test::addPath(base, {{0, 0}, {1, 0}});
  for (int i = 0; i < 200; ++i)
    test::addSeed(base, line, {i * 1.0, 0.0});
  // Copies the base scene, gives each seed one paint record numbered from 1, and then applies a
  // single change. Each scene built here therefore has one thing altered, and its refusal can be
  // traced to that.
  const auto withRecords = [&](auto change) {
    GpuSceneInput scene = base;
    for (std::uint32_t i = 0; i < scene.seeds.size(); ++i)
      scene.paintRecords.push_back({i + 1, 1, i, 1});
    change(scene);
    return scene;
  };
  const GpuSceneInput refused[] = {
      withRecords([](GpuSceneInput& s) { s.paintRecords[0][0] = 0; }),
      withRecords([](GpuSceneInput& s) { s.paintRecords[3][2] = 4; }),
      withRecords([](GpuSceneInput& s) { s.prototypes.clear(); }),
      // A fill loop whose index + count wraps in 32 bits.
      withRecords([](GpuSceneInput& s) {
        s.clipVertices.resize(4);
        // 0xFFFFFFFE + 4 wraps to 2, which is below the four clip vertices present, so a bounds
        // check done in 32 bits would accept this range.
        s.paintRecords.push_back({500, 2, 0xFFFFFFFEu, 4});
      }),
      // Ranges past the arrays they index.
      withRecords([](GpuSceneInput& s) { s.prototypes[0].vertexCount = 3; }),
      withRecords([](GpuSceneInput& s) { s.prototypes[0].lodOffset = 0xFFFFFFFFu; }),
      withRecords([](GpuSceneInput& s) {
        // Each seed refers to one clip region, but no region is added to the scene.
        s.instanceClips.assign(s.seeds.size(), ClipMeta{0, 1, 1, 0});
      }),
  };
  GpuSwitch enabled("0");
  for (std::size_t c = 0; c < std::size(refused); ++c) {
    SCOPED_TRACE(c);
    SceneMetadataResult direct;
    // The device itself must refuse the scene. The scheduler must then turn the same refusal into
    // a CPU result without a mirror, so a caller still receives metadata.
    EXPECT_FALSE(makeSoftwareCompute()->sceneMetadata(refused[c], direct));
    ComputeScheduler scheduler;
    SceneMetadataResult result;
    scheduler.computeSceneMetadata(refused[c], result);
    EXPECT_EQ(result.backendName, "CPU deterministic fallback");
    EXPECT_FALSE(result.mirror);
  }
}

TEST(SoftwareCompute, ArcsBeyondTheRasterBudgetKeepAMirrorWithoutCompositor) {
  GpuSceneInput scene;
  const std::uint32_t arc = test::addArc(scene, 1.0, 0.0, 1.0);
  for (int i = 0; i < 20000; ++i)
    test::addSeed(scene, arc, {(i % 200) * 5.0 - 500.0, (i / 200) * 5.0 - 250.0});
  // A capacity of zero is how a scene beyond the raster budget is reported. The metadata and the
  // mirror are still produced; only direct drawing is given up.
  EXPECT_EQ(rasterVertexCapacity(scene), 0u);
  SceneMetadataResult result;
  ASSERT_TRUE(makeSoftwareCompute()->sceneMetadata(scene, result));
  EXPECT_EQ(result.metadata.size(), 20000u);
  ASSERT_TRUE(result.mirror);
  // The cast succeeds even though this mirror cannot draw, so having the interface is not enough
  // and isDirectCompositor has to be asked.
  auto* compositor = dynamic_cast<IWinD3D11SceneMirror*>(result.mirror.get());
  ASSERT_NE(compositor, nullptr);
  EXPECT_FALSE(compositor->isDirectCompositor());
  EXPECT_STREQ(result.mirror->name(), "Software topology compute scene");
}

TEST(SoftwareCompute, CullFindsExactlyTheSeedsUnderTheBox) {
  GpuSceneInput scene;
  const std::uint32_t line = test::addPath(scene, {{-1, 0}, {1, 0}});
  // Thirty columns and ten rows, 20 units apart, run from x = -300 to 280 and y = -100 to 80. The
  // seed index is row * 30 + column.
  for (int i = 0; i < 300; ++i)
    test::addSeed(scene, line, {(i % 30) * 20.0 - 300.0, (i / 30) * 20.0 - 100.0});
  SceneMetadataResult result;
  ASSERT_TRUE(makeSoftwareCompute()->sceneMetadata(scene, result));
  auto* mirror = dynamic_cast<SoftwareSceneMirror*>(result.mirror.get());
  ASSERT_NE(mirror, nullptr);
  const DwgGpuSceneCache queries = test::fixtureQueries();

  // A box away from all seeds is a successful query with an empty result, which is different from
  // a refused query returning false.
  ASSERT_TRUE(mirror->dispatchQuery(queries.makeQuery({600, 300, 700, 400})));
  EXPECT_TRUE(mirror->visibleInstances().empty());
  // Columns 2..4 of rows 1..2 (world x -260..-220, y -80..-60) with a margin below the spacing.
  ASSERT_TRUE(mirror->dispatchQuery(queries.makeQuery({-265, -85, -215, -55})));
  // Row 1 gives 30 + 2 to 30 + 4 and row 2 gives 60 + 2 to 60 + 4. Comparing whole vectors also
  // fixes the ascending order.
  EXPECT_EQ(mirror->visibleInstances(), (std::vector<std::uint32_t>{32, 33, 34, 62, 63, 64}));
  DwgGpuSceneQuery negative = queries.makeQuery({0, 0, 1, 1});
  negative.halfWidth = -1.0f;
  EXPECT_FALSE(mirror->dispatchQuery(negative));
  const test::LockHolder busy;
  EXPECT_FALSE(mirror->dispatchQuery(queries.makeQuery({-265, -85, -215, -55})));
}

}  // namespace
}  // namespace kv::compute
