// The deferred GPU scene of an imported DWG in the window: which drawings start a build, and
// which finished builds are installed for the composite; the build itself is replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "compute/dwg_gpu_scene_cache.h"
#include "tests/app/created_window.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/support/fake_scene_mirror.h"
#include "tests/support/fresh_process.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// A block of one line placed `count` times: that many leaves.
std::shared_ptr<DwgSemanticStore> storeOfLeaves(std::int32_t count) {
  // Two entities serve for any leaf count: the size comes from the insert's repeat count, so a
  // test can sit exactly on either side of the build limit.
  DwgStagingDocument d = test::stagingDocument();
  d.blocks.push_back(test::stagedBlock("L"));
  d.entities.push_back(test::stagedLine({0, 0}, {1, 0.5}, 0));
  d.entities.push_back(test::stagedInsert(0, {0, 0}, -1, count, 1));
  return test::makeSemanticStore(std::move(d));
}

// Makes a finished scene without a device. Mode and mirror readiness are the two properties that
// decide whether the window installs it; Full with a ready mirror is the accepted pair.
std::shared_ptr<compute::DwgGpuSceneCache> scene(compute::DwgGpuSceneMode mode, bool ready) {
  auto made = std::make_shared<compute::DwgGpuSceneCache>();
  made->mode = mode;
  auto mirror = std::make_shared<test::FakeDirectSceneMirror>();
  mirror->ready = ready;
  made->mirror = mirror;
  return made;
}

// Construction sets up the drawing and the replaced builder and then asks for the scene; the test
// drives the rest by sending timer ticks. The builder captures this to count its calls, so the
// object must stay where it was made while a build can run.
struct GpuBuildWindow : CreatedWindow {
  GpuBuildWindow(std::int32_t leaves, std::shared_ptr<compute::DwgGpuSceneCache> result =
                                          scene(compute::DwgGpuSceneMode::Full, true)) {
    window.document.semanticStore = storeOfLeaves(leaves);
    // The result is captured by value, which keeps the scene alive for the builder. A null result
    // stands for a failed build and becomes an exception, which the window meets when it collects
    // the build.
    window.dwgGpuBuilds.dwgGpuSceneBuilder = [this, result](const DwgSemanticStore&) {
      ++builds;
      if (!result) throw std::runtime_error("device lost");
      return result;
    };
    built = result;
    // The request comes last, after the store and the builder it depends on are in place.
    window.requestDwgGpuScene();
  }
  void tick() { send(msg::kWmTimer, kTimerDwgGpuScene); }
  // Lets a started build finish, then polls once more.
  void finishBuild() {
    // The build is not valid when none was started or when it has been collected, and waiting on
    // such a future is not allowed. After the wait, one tick is enough to collect the result.
    if (window.dwgGpuBuilds.dwgGpuBuild.valid()) window.dwgGpuBuilds.dwgGpuBuild.wait();
    tick();
  }
  bool timerKilled() const {
    return std::count(host.killedTimers.begin(), host.killedTimers.end(), kTimerDwgGpuScene) > 0;
  }

  // Atomic because the builder may count on another thread while the test reads.
  std::atomic<int> builds{0};
  std::shared_ptr<compute::DwgGpuSceneCache> built;
};

TEST(DwgGpuSceneBuild, SmallDrawingsNeverStartABuild) {
  // 511 leaves is one below the limit; the next test starts a build with 512. The timer is armed
  // for either size, and the tick makes the decision.
  GpuBuildWindow w(511);
  EXPECT_EQ(w.host.timers.count(kTimerDwgGpuScene), 1u);
  w.tick();
  EXPECT_TRUE(w.timerKilled());
  EXPECT_FALSE(w.window.dwgGpuBuilds.dwgGpuBuild.valid());
  EXPECT_EQ(w.builds, 0);
}

TEST(DwgGpuSceneBuild, AFinishedWholeSceneIsInstalledThenTheTimerStops) {
  GpuBuildWindow w(512);
  w.tick();
  EXPECT_TRUE(w.window.dwgGpuBuilds.dwgGpuBuild.valid());
  // The timer has to go on while a build is pending, since a later tick collects it.
  EXPECT_FALSE(w.timerKilled());
  w.finishBuild();
  EXPECT_EQ(w.builds, 1);
  // Pointer equality: the very scene the builder returned is installed.
  EXPECT_EQ(w.window.document.dwgGpuScene, w.built);
  w.tick();  // no request left
  EXPECT_TRUE(w.timerKilled());
}

TEST(DwgGpuSceneBuild, ScenesThatCannotCompositeOrBelongElsewhereAreDropped) {
  struct Case {
    const char* name;
    std::shared_ptr<compute::DwgGpuSceneCache> result;
    bool switchDrawing;
  };
  const Case cases[] = {
      {"disabled", scene(compute::DwgGpuSceneMode::Disabled, true), false},
      {"streamed", scene(compute::DwgGpuSceneMode::Streamed, true), false},
      {"mirror not ready", scene(compute::DwgGpuSceneMode::Full, false), false},
      {"drawing switched", scene(compute::DwgGpuSceneMode::Full, true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuBuildWindow w(600, c.result);
    w.tick();
    // The new store has the same 600 leaves but is another object, so the scene must be matched to
    // its store by identity and not by size.
    if (c.switchDrawing) w.window.document.semanticStore = storeOfLeaves(600);
    w.finishBuild();
    // One build shows that the scene was made and then dropped, not that it was never started.
    EXPECT_EQ(w.builds, 1);
    EXPECT_EQ(w.window.document.dwgGpuScene, nullptr);
  }
}

TEST(DwgGpuSceneBuild, AFailedBuildIsReportedAndTheCanvasStays) {
  GpuBuildWindow w(600, nullptr);
  w.tick();
  // Capturing starts after the first tick, so the message is expected from the tick that collects
  // the failed build.
  testing::internal::CaptureStderr();
  w.finishBuild();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Kalvenor] Deferred DWG GPU build failed; CPU canvas remains active.\n");
  EXPECT_EQ(w.window.document.dwgGpuScene, nullptr);
  EXPECT_FALSE(w.window.dwgGpuBuilds.dwgGpuBuild.valid());
}

// The composite switch is read once per process, so this case runs in a process of its own.
TEST(DwgGpuSceneBuildInChild, WithTheCompositorOffNoBuildIsAskedFor) {
  KV_ONLY_IN_FRESH_PROCESS();
  ::setenv("KALVENOR_DISABLE_DWG_GPU_COMPOSITOR", "1", 1);
  // The variable has to be set before the window exists, because the first read settles the switch
  // for the process. 600 leaves would otherwise be enough for a build.
  GpuBuildWindow w(600);
  // Unlike a drawing that is too small, this one does not even arm the timer.
  EXPECT_EQ(w.host.timers.count(kTimerDwgGpuScene), 0u);
  w.tick();
  EXPECT_EQ(w.builds, 0);
}

TEST(DwgGpuSceneBuild, WithTheCompositorOffNoBuildIsAskedFor) {
  EXPECT_PASSES_IN_FRESH_PROCESS("DwgGpuSceneBuildInChild.*");
}

}  // namespace
}  // namespace kv::ui
