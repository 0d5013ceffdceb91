/*
 * Checks which back end the scheduler gives sun positions and scene metadata to, and that the CPU
 * takes over when the GPU is unavailable, the batch is small or the answer comes back short. The
 * routing tests hand the scheduler a FakeGpu and keep a pointer to it, so its call counters show
 * which way the work went. The tests of the default candidate list put an EnvironmentGuard in
 * place before they construct a scheduler, since the variable decides what is listed. Schedulers
 * given an empty list run on the CPU alone, and their results are compared with fixed values.
 */
#include "compute/compute_scheduler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <string>

namespace kv::compute {
namespace {

// A stand-in GPU back end that records what it was given and can answer short.
class FakeGpu final : public IComputeAccelerator {
 public:
  // missingSamples shortens the sun answers alone; scene metadata always comes back complete.
  explicit FakeGpu(bool available = true, std::size_t missingSamples = 0)
      : available_(available), missing_(missingSamples) {}
  std::uint8_t kind() const override { return 1; }
  const char* name() const override { return "fake GPU"; }
  bool isAvailable() override { return available_; }
  bool supports(std::uint8_t) const override { return true; }
  bool fillSeries(const SeriesRequest&, SeriesResult&) override { return false; }
  bool sunDirections(std::span<const SunDirectionInput> inputs,
                     std::vector<SunSample>& samples) override {
    ++sunCalls;
    // The min keeps the unsigned subtraction from wrapping when more samples are missing than were
    // asked for. The call still returns true, so a short answer can be noticed only by its size.
    // The constant elevation of 90 marks samples that came from here.
    samples.assign(inputs.size() - std::min(missing_, inputs.size()), SunSample{0, 0, 1, 0, 90});
    return true;
  }
  bool sceneMetadata(const GpuSceneInput& scene, SceneMetadataResult& result) override {
    ++sceneCalls;
    // Fills in nothing but the records. The back end name and the usedGpu flag that the tests read
    // are therefore set by the scheduler.
    result.metadata.assign(scene.seeds.size(), SceneMeta{});
    return true;
  }
  int sunCalls = 0;
  int sceneCalls = 0;

 private:
  bool available_;
  std::size_t missing_;
};

// Entries differ in their first field by 1/144 each, so a sample can be matched to its index. The
// first entry is the same for every count above zero, which lets inputs(1)[0] stand for the start
// of a longer batch.
std::vector<SunDirectionInput> inputs(std::size_t count) {
  std::vector<SunDirectionInput> result(count);
  for (std::size_t i = 0; i < count; ++i)
    result[i] = {9496.625 + i / 144.0, 37.5, 127.0, 0.0};
  return result;
}

class EnvironmentGuard {
 public:
  // Null removes the variable, while an empty string sets it to empty; the tests cover both
  // states. The final 1 makes setenv replace a value that is already there.
  explicit EnvironmentGuard(const char* value) {
    if (value)
      setenv("KALVENOR_DISABLE_GPU_COMPUTE", value, 1);
    else
      unsetenv("KALVENOR_DISABLE_GPU_COMPUTE");
  }
  // Runs at the end of each loop pass when the guard is declared inside the loop, so one value is
  // gone before the next is set.
  ~EnvironmentGuard() { unsetenv("KALVENOR_DISABLE_GPU_COMPUTE"); }
};

// Keeps the scheduler's order, so comparing the names also checks which candidate comes first.
std::vector<std::string> names(const ComputeScheduler& scheduler) {
  std::vector<std::string> result;
  for (const auto& accelerator : scheduler.accelerators())
    result.push_back(accelerator->name());
  return result;
}

TEST(ComputeScheduler, EnvironmentDecidesWhetherTheGpuCandidateIsListed) {
  for (const char* value : {"1", "true", "yes", "True", "Y"}) {
    EnvironmentGuard guard(value);
    EXPECT_EQ(names(ComputeScheduler{}), std::vector<std::string>{"CPU deterministic fallback"})
        << value;
  }
  // The cast gives the null the same type as the decayed strings; a bare nullptr would leave the
  // braced list without a single element type.
  for (const char* value : {"0", "no", "", static_cast<const char*>(nullptr)}) {
    EnvironmentGuard guard(value);
    EXPECT_EQ(names(ComputeScheduler{}),
              (std::vector<std::string>{"D3D11 Compute GPU", "Kalvenor software compute device",
                                        "CPU deterministic fallback"}))
        << (value ? value : "(unset)");
  }
}

TEST(ComputeScheduler, GenerationsNeverRepeatAndCountTheGpuSlot) {
  // Keeps both GPU candidates listed whatever the surrounding environment says, since each of them
  // draws a number.
  EnvironmentGuard guard("0");
  const ComputeScheduler first;
  const ComputeScheduler second;
  // One draw for the scheduler and one for each of its two GPU candidates.
  EXPECT_EQ(second.generation() - first.generation(), 3u);
  // An explicit empty list is not the same as the default constructor, which lists candidates of
  // its own. With none to number, a scheduler draws once. The exact differences hold only while no
  // other scheduler is created between the two compared.
  const ComputeScheduler cpuOnly(std::vector<std::shared_ptr<IComputeAccelerator>>{});
  const ComputeScheduler third(std::vector<std::shared_ptr<IComputeAccelerator>>{});
  EXPECT_EQ(third.generation() - cpuOnly.generation(), 1u);
  EXPECT_GT(cpuOnly.generation(), second.generation());
}

TEST(ComputeScheduler, UnavailableGpuFallsThroughToTheCpu) {
  auto gpu = std::make_shared<FakeGpu>(false);
  ComputeScheduler scheduler({gpu});
  // 500 is far above the small batch threshold, so availability alone can send this batch to the
  // CPU.
  const auto batch = inputs(500);
  const std::vector<SunSample> samples = scheduler.computeSunDirections(batch);
  ASSERT_EQ(samples.size(), batch.size());
  const SunSample expected = computeSunPosition(batch[17]);
  EXPECT_EQ(samples[17].azimuth, expected.azimuth);
  EXPECT_EQ(samples[17].elevation, expected.elevation);
  EXPECT_TRUE(scheduler.computeSunDirections({}).empty());
  EXPECT_EQ(gpu->sunCalls, 0);
}

TEST(ComputeScheduler, SmallBatchesStayOnTheCpuAndLargeOnesGoToTheGpu) {
  auto gpu = std::make_shared<FakeGpu>();
  ComputeScheduler scheduler({gpu});
  // The threshold itself belongs to the GPU: a batch of 95 stays on the CPU and one of 96 goes
  // over.
  const std::uint64_t threshold = scheduler.budget().workloadProfile().smallBatchThreshold;
  ASSERT_EQ(threshold, 96u);  // level 0 without load

  const auto small = scheduler.computeSunDirections(inputs(threshold - 1));
  EXPECT_EQ(gpu->sunCalls, 0);
  EXPECT_EQ(small[0].elevation, computeSunPosition(inputs(1)[0]).elevation);

  const auto large = scheduler.computeSunDirections(inputs(threshold));
  EXPECT_EQ(gpu->sunCalls, 1);
  // The constant from FakeGpu, so the samples were passed on and not computed again.
  EXPECT_EQ(large[0].elevation, 90.0);
}

TEST(ComputeScheduler, ShortGpuResultsAreIgnored) {
  // One sample missing: 200 inputs bring back 199. The GPU is still called once, then its answer
  // is dropped and the whole batch is computed on the CPU.
  auto gpu = std::make_shared<FakeGpu>(true, 1);
  ComputeScheduler scheduler({gpu});
  const auto batch = inputs(200);
  const auto samples = scheduler.computeSunDirections(batch);
  EXPECT_EQ(gpu->sunCalls, 1);
  ASSERT_EQ(samples.size(), batch.size());
  EXPECT_EQ(samples[5].azimuth, computeSunPosition(batch[5]).azimuth);
}

// A square box of two units around the middle of the grid, with unit axes. The indices 3 and 7
// differ, so swapping them would show. A step of zero describes a scene without a usable grid.
GpuSceneInput oneSeedScene(double step) {
  GpuSceneInput scene;
  scene.frame.stepX = step;
  scene.frame.stepY = step;
  scene.frame.originTopology = packTopology(1u << 23, 1u << 22);
  SceneSeed seed;
  seed.localBounds = {-1.0f, -1.0f, 1.0f, 1.0f};
  // The seed starts at the frame's own origin, so its box is offset from the grid's middle by its
  // local bounds alone.
  const auto words = topologyWords(scene.frame.originTopology);
  seed.originTopology = {words[0], words[1]};
  seed.dx = {1.0f, 0.0f};
  seed.dy = {0.0f, 1.0f};
  seed.prototypeIndex = 3;
  seed.instanceIndex = 7;
  scene.seeds.push_back(seed);
  return scene;
}

TEST(ComputeScheduler, CpuSceneMetadataQuantisesBoxesAndMortonCodes) {
  ComputeScheduler scheduler(std::vector<std::shared_ptr<IComputeAccelerator>>{});
  SceneMetadataResult result;
  scheduler.computeSceneMetadata(oneSeedScene(1.0), result);
  ASSERT_EQ(result.metadata.size(), 1u);
  const SceneMeta& meta = result.metadata[0];
  // Bits 18 and 19 are bit 9 of x and of y interleaved, which is 512 on each axis, the middle of a
  // range of 1024.
  EXPECT_EQ(meta.mortonCode, 0xC0000u);
  // With a step of 1, the low corner lies one cell below the middle on both axes: x is 8388608 - 1
  // = 0x7FFFFF and y is 4194304 - 1 = 0x3FFFFF. The first word holds x under the low eight bits of
  // y, the second the rest of y.
  EXPECT_EQ(meta.lo.word0, 0xFF7FFFFFu);
  EXPECT_EQ(meta.lo.word1, 0x3FFFu);
  EXPECT_EQ(meta.prototypeIndex, 3u);
  EXPECT_EQ(meta.instanceIndex, 7u);
  EXPECT_EQ(result.backendName, "CPU deterministic fallback");
  EXPECT_FALSE(result.usedGpu);

  // A zero step gives no cells to divide into. The seed still gets its record, with zeros in place
  // of the values left in result by the first call.
  scheduler.computeSceneMetadata(oneSeedScene(0.0), result);
  ASSERT_EQ(result.metadata.size(), 1u);
  EXPECT_EQ(result.metadata[0].lo.word0, 0u);
  EXPECT_EQ(result.metadata[0].hi.word1, 0u);
  EXPECT_EQ(result.metadata[0].mortonCode, 0u);
}

TEST(ComputeScheduler, NanSeedFailsTheCpuMetadata) {
  ComputeScheduler scheduler(std::vector<std::shared_ptr<IComputeAccelerator>>{});
  GpuSceneInput scene = oneSeedScene(1.0);
  scene.seeds[0].localBounds[2] = std::nanf("");
  SceneMetadataResult result;
  scheduler.computeSceneMetadata(scene, result);
  // Failure is told by the number of records, so a caller has to compare it with the number of
  // seeds before using them.
  EXPECT_NE(result.metadata.size(), scene.seeds.size());
}

TEST(ComputeScheduler, LargeScenesGoToTheGpuAndKeepItsName) {
  auto gpu = std::make_shared<FakeGpu>();
  ComputeScheduler scheduler({gpu});
  GpuSceneInput scene = oneSeedScene(1.0);
  // 96 seeds, the same number as the batch threshold asserted for sun positions.
  scene.seeds.resize(96, scene.seeds[0]);
  SceneMetadataResult result;
  scheduler.computeSceneMetadata(scene, result);
  EXPECT_EQ(gpu->sceneCalls, 1);
  EXPECT_EQ(result.backendName, "fake GPU");
  EXPECT_TRUE(result.usedGpu);
  EXPECT_EQ(result.metadata.size(), 96u);
}

}  // namespace
}  // namespace kv::compute
