// The GPU composite of imported drawings with a fake direct mirror and with a scene built on the
// software device: the process switch, the refusals that keep the content on the CPU path, the
// state word of each prototype, the frame handed to the mirror and the resumption of drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "compute/compute_scheduler.h"
#include "render/screen/gpu_compositor_switch.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/render/screen/scene/scene_fixture.h"
#include "tests/support/fake_scene_mirror.h"
#include "tests/support/scoped_variable.h"

namespace kv::ui {
namespace {

using testing::SceneFixture;

// Checks when a scene of prototypes may be drawn by its mirror and what the mirror is given. The
// switch tests need no document; the others share a fixture whose composite() call passes one of
// the document's two scene slots to the renderer. A fake mirror counts the attempts and keeps the
// frames, so a test can tell a refusal made before the mirror is asked from one made by the mirror
// itself. Results are read from the return value, the state words, the pixels and the clip stack,
// which has to come back as it was.
TEST(GpuCompositorSwitch, ShortValuesBeginningWithOneTOrYTurnTheCompositeOff) {
  for (const char* off : {"1", "t", "T", "true", "y", "Yes", "1234567"})
    EXPECT_TRUE(render::gpuCompositorSwitchDisables(off)) << off;
  // The last two begin with an accepted letter but are eight characters long, one more than
  // "1234567", which still counts as a short value.
  for (const char* on : {"", "0", "false", "no", "trueTRUE", "yyyyyyyy"})
    EXPECT_FALSE(render::gpuCompositorSwitchDisables(on)) << on;
  EXPECT_FALSE(render::gpuCompositorSwitchDisables(nullptr));
}

// The switch is read once per process: each value runs in a fresh copy of this program, which
// exits 1 when the composite is enabled.
TEST(GpuCompositorSwitch, IsReadFromTheEnvironment) {
  // The fast style forks the running process, so a child could inherit a switch value that was
  // already read here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto exitsWith = [](const char* value, int code) {
    // The variable has to be set before the child starts and stay set until it exits, so it lives
    // for the whole call; null stands for an unset variable.
    const test::ScopedVariable variable("KALVENOR_DISABLE_DWG_GPU_COMPOSITOR", value);
    EXPECT_EXIT(std::exit(render::dwgGpuCompositorEnabled() ? 1 : 0),
                ::testing::ExitedWithCode(code), "")
        << (value ? value : "unset");
  };
  exitsWith("true", 0);
  exitsWith("trueTRUE", 1);
  exitsWith(nullptr, 1);
}

// Kind 2 on lane 1 is the combination composite() accepts; the refusal tests start from it and
// change one thing. The linetype flag makes the layer's linetype count, while the colour is the
// given one because no colour-by-layer flag is set.
compute::DwgGpuPrototypeSource prototype(std::uint32_t colour, std::uint16_t extraFlags = 0,
                                         std::int32_t layer = 0) {
  compute::DwgGpuPrototypeSource p;
  p.kind = 2;
  p.lane = 1;
  p.style.color = colour;
  p.style.layerId = layer;
  p.style.flags = static_cast<std::uint16_t>(kStyleLinetypeByLayer | extraFlags);
  return p;
}

class GpuCompositeTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    // Opaque black, so a pixel that nothing has drawn on reads 0.
    renderer.target()->clear({0, 0, 0, 1});
    renderer.target()->pushAxisAlignedClip(layout.canvas);
  }

  // Block mode takes the scene from nativeGpuScene, the other mode from dwgGpuScene. The view is
  // 200 by 120 units at zoom 1, so a unit is a pixel.
  bool composite(bool blockMode = false) {
    const auto& slot = blockMode ? doc.nativeGpuScene : doc.dwgGpuScene;
    return renderer.compositeDwgGpuScene(layout, doc, slot, {-100, -60, 100, 60}, 1.0, blockMode);
  }

  // The words the mirror received for the prototypes, or none when it was not asked.
  std::vector<std::uint64_t> statesFor(std::vector<compute::DwgGpuPrototypeSource> prototypes,
                                       bool blockMode = false) {
    auto& slot = blockMode ? doc.nativeGpuScene : doc.dwgGpuScene;
    slot = test::fakeGpuScene(std::move(prototypes), mirror);
    // A block scene is refused unless its first two words equal the store's change count and the
    // block revision of this moment.
    if (blockMode) slot->bindingWords = {doc.store.changeCount, doc.blocks.revision(), 0};
    // Frames of an earlier call are dropped, otherwise a refused composite would return their
    // words.
    mirror->frames.clear();
    composite(blockMode);
    return mirror->frames.empty() ? std::vector<std::uint64_t>{} : mirror->frames.back().states;
  }

  // Drawing is open and exactly the canvas clip is pushed.
  void expectDrawingOpenWithTheCanvasClip() {
    EXPECT_TRUE(renderer.drawOpen());
    ASSERT_NE(renderer.target(), nullptr);
    // The first pop takes the clip pushed in SetUp and the second has to underflow. This uses the
    // clip up, so a test can call it once, after its last clipped drawing.
    renderer.target()->popClip();
    EXPECT_FALSE(renderer.target()->inError());
    renderer.target()->popClip();
    EXPECT_TRUE(renderer.target()->inError()) << "only one clip was pushed";
  }

  Document doc;
  std::shared_ptr<test::FakeDirectSceneMirror> mirror =
      std::make_shared<test::FakeDirectSceneMirror>();
};

// A scene built on the software compute device composites through its own mirror: 100
// imported lines, one a unit, fill the middle of the canvas in white.
TEST_F(GpuCompositeTest, SoftwareMirrorDrawsABuiltScene) {
  DwgStagingDocument staged = kv::test::stagingDocument();
  // The lines run from y = -49.5 to 49.5 and x = -40 to 40, which is rows 10 to 109 and columns 60
  // to 139 of the canvas. Column 170 therefore stays black.
  for (int k = -50; k < 50; ++k)
    staged.entities.push_back(kv::test::stagedLine({-40, k + 0.5}, {40, k + 0.5}));
  const auto store = kv::test::makeSemanticStore(std::move(staged));
  ASSERT_TRUE(store);
  compute::ComputeScheduler scheduler;
  doc.dwgGpuScene = compute::DwgGpuSceneCache::build(*store, scheduler, {250000, 0x8000000});
  // A scene in Streamed mode is refused, so the composite below depends on this one fitting its
  // limits.
  ASSERT_EQ(doc.dwgGpuScene->mode, compute::DwgGpuSceneMode::Full);
  ASSERT_TRUE(doc.dwgGpuScene->mirror);
  EXPECT_TRUE(composite());
  expectDrawingOpenWithTheCanvasClip();
  renderer.target()->flush();
  const auto rgb = [&](int x, int y) { return renderer.target()->pixel(x, y) & 0xFFFFFF; };
  EXPECT_EQ(rgb(100, 60), 0xFFFFFFu);
  EXPECT_EQ(rgb(120, 40), 0xFFFFFFu);
  EXPECT_EQ(rgb(170, 60), 0u) << "right of the lines";
}

// The low 24 bits hold the colour, bit 32 says visible and bit 33 marked. Reference content is
// dimmed to 70 %: 255 * 0.7 = 178.5, rounded to 179 = 0xB3.
TEST_F(GpuCompositeTest, StateWordsCarryTheColourTheVisibleAndTheMarkedBit) {
  const auto plain = statesFor({prototype(0xFFFFFF, 0)});
  EXPECT_EQ(plain, std::vector<std::uint64_t>{0x1'00FFFFFF}) << "layer 0 is white";
  EXPECT_EQ(statesFor({prototype(0xFFFFFF, kStyleXrefMember)}),
            std::vector<std::uint64_t>{0x3'00B3B3B3});
  // Block content outside an edit gets the same mark and the same 70 % as reference content.
  EXPECT_EQ(statesFor({prototype(0xFFFFFF)}, true), std::vector<std::uint64_t>{0x3'00B3B3B3});
  // With an edit scope open the block content goes to full brightness and keeps its mark, while
  // the imported content falls to 30 %: 76.5, rounded to 77 = 0x4D.
  doc.editScopeRoot = 77;
  EXPECT_EQ(statesFor({prototype(0xFFFFFF)}, true), std::vector<std::uint64_t>{0x3'00FFFFFF});
  EXPECT_EQ(statesFor({prototype(0xFFFFFF)}), std::vector<std::uint64_t>{0x1'004D4D4D});
  ASSERT_FALSE(mirror->frames.empty());
  EXPECT_EQ(mirror->frames.back().params.editFlags, 0u) << "the focus is for block mode";
}

TEST_F(GpuCompositeTest, HiddenLayersGiveZeroAndLockedContentIsOrange) {
  const std::uint32_t off = *doc.layers.ensureLayer("OFF");
  const std::uint32_t frozen = *doc.layers.ensureLayer("FROZEN");
  const std::uint32_t locked = *doc.layers.ensureLayer("LOCKED");
  ASSERT_TRUE(doc.layers.setLayerOn(off, false));
  ASSERT_TRUE(doc.layers.setLayerFrozen(frozen, true));
  ASSERT_TRUE(doc.layers.setLayerLocked(locked, true));
  // A hidden prototype keeps its place in the list with a zero word, so the words still match the
  // prototypes by index. The first three are black, so the orange of the third can only come from
  // its locked layer; the fourth gets it from its own flag.
  EXPECT_EQ(statesFor({prototype(0, 0, static_cast<std::int32_t>(off)),
                       prototype(0, 0, static_cast<std::int32_t>(frozen)),
                       prototype(0, 0, static_cast<std::int32_t>(locked)),
                       prototype(0xFFFFFF, kStyleNotEditable)}),
            (std::vector<std::uint64_t>{0, 0, 0x1'00FF8A00, 0x1'00FF8A00}));
}

TEST_F(GpuCompositeTest, PrototypesTheMirrorCannotDrawKeepTheSceneOnTheCpu) {
  const std::uint32_t dashed = *doc.layers.ensureLayer("DASHED");
  ASSERT_TRUE(doc.layers.setLayerLinetype(dashed, "DASHED"));
  compute::DwgGpuPrototypeSource general = prototype(0xFFFFFF);
  general.lane = 0;
  compute::DwgGpuPrototypeSource text = prototype(0xFFFFFF);
  text.kind = 4;
  // One unsuitable prototype refuses the whole scene, as the first list shows with a good one
  // before it. The causes in turn are a layer id that does not exist, a dashed layer linetype,
  // lane 0 and kind 4.
  const std::vector<compute::DwgGpuPrototypeSource> refused[] = {
      {prototype(0xFFFFFF), prototype(0xFFFFFF, 0, 999)},
      {prototype(0xFFFFFF, 0, static_cast<std::int32_t>(dashed))},
      {general},
      {text}};
  for (const auto& prototypes : refused) {
    doc.dwgGpuScene = test::fakeGpuScene(prototypes, mirror);
    EXPECT_FALSE(composite());
  }
  // The refusal comes before the mirror is asked, so the target was left as it was.
  EXPECT_EQ(mirror->attempts, 0);
  expectDrawingOpenWithTheCanvasClip();
}

// Each condition is undone before the next is set, so every refusal has a single cause. A
// selection blocks only the mode that draws the selected kind of content.
TEST_F(GpuCompositeTest, SelectionsStampsAndMirrorStatesRefuseTheirModes) {
  doc.dwgGpuScene = test::fakeGpuScene({prototype(0xFFFFFF)}, mirror);
  doc.nativeGpuScene = test::fakeGpuScene({prototype(0xFFFFFF)}, mirror);
  EXPECT_TRUE(composite());
  EXPECT_FALSE(composite(true)) << "the block scene is not stamped";
  doc.nativeGpuScene->bindingWords = {doc.store.changeCount, doc.blocks.revision(), 0};
  EXPECT_TRUE(composite(true));
  doc.nativeGpuScene->bindingWords[1] += 1;
  EXPECT_FALSE(composite(true)) << "stamped for another block tree";
  doc.nativeGpuScene->bindingWords[1] -= 1;

  doc.selectedSemantic.push_back({});
  EXPECT_FALSE(composite()) << "a selected imported root";
  EXPECT_TRUE(composite(true));
  doc.selectedSemantic.clear();
  doc.selectedEntities.push_back(5);
  EXPECT_FALSE(composite(true)) << "a selected native entity";
  EXPECT_TRUE(composite());
  doc.selectedEntities.clear();

  doc.blockEditStack = {9};
  EXPECT_FALSE(composite());
  doc.blockEditStack.clear();
  mirror->direct = false;
  EXPECT_FALSE(composite());
  mirror->direct = true;
  mirror->ready = false;
  EXPECT_FALSE(composite());
  mirror->ready = true;
  doc.dwgGpuScene->mode = compute::DwgGpuSceneMode::Streamed;
  EXPECT_FALSE(composite());
  // The four attempts are the four composites that succeeded; none of the refusals reached the
  // mirror.
  EXPECT_EQ(mirror->attempts, 4);
}

TEST_F(GpuCompositeTest, TheMirrorDrawsBetweenTwoDrawsAndWhatItDrewStays) {
  doc.nativeGpuScene = test::fakeGpuScene({prototype(0x00FF00)}, mirror);
  doc.nativeGpuScene->bindingWords = {doc.store.changeCount, doc.blocks.revision(), 0};
  // The 64-bit root is handed over in two halves: the low word is 2 and the high word 1.
  doc.editScopeRoot = 0x1'00000002;
  ASSERT_TRUE(composite(true));
  ASSERT_EQ(mirror->frames.size(), 1u);
  const compute::DwgSceneFrameParams& frame = mirror->frames[0].params;
  // The centre is half of the 200 by 120 canvas in pixels, and the query's half width is half of
  // the 200 units in view.
  EXPECT_EQ(frame.zoom, 1.0f);
  EXPECT_EQ(frame.centreX, 100.0f);
  EXPECT_EQ(frame.centreY, 60.0f);
  EXPECT_EQ(frame.scissorRight, 200.0f);
  EXPECT_EQ(frame.viewportWidth, 200u);
  EXPECT_EQ(frame.viewportHeight, 120u);
  EXPECT_EQ(frame.editFlags, 1u);
  EXPECT_EQ(frame.editTargetGroupLow, 2u);
  EXPECT_EQ(frame.editTargetGroupHigh, 1u);
  EXPECT_EQ(mirror->frames[0].query.halfWidth, 100.0f);
  // Drawing after the composite lands over what the mirror drew, which stays beside it.
  renderer.target()->drawLine({0, 10.5f}, {200, 10.5f}, platform::SolidBrush({1, 0, 0, 1}), 1.0);
  EXPECT_EQ(rgb(100, 60), 0x00FF00u);
  EXPECT_EQ(rgb(100, 10), 0xFF0000u);
  expectDrawingOpenWithTheCanvasClip();
}

TEST_F(GpuCompositeTest, ABusyMirrorLeavesTheFrameToTheCpuAndDrawingResumes) {
  doc.dwgGpuScene = test::fakeGpuScene({prototype(0xFFFFFF)}, mirror);
  mirror->busy = true;
  EXPECT_FALSE(composite());
  // One attempt shows that the mirror was asked and declined, unlike the refusals that never reach
  // it. Nothing was drawn, so the pixel keeps the black of SetUp.
  EXPECT_EQ(mirror->attempts, 1);
  EXPECT_EQ(rgb(100, 60), 0x000000u);
  expectDrawingOpenWithTheCanvasClip();
}

TEST_F(GpuCompositeTest, DrawingResumesWithTheCanvasClipWhenTheMirrorThrows) {
  doc.dwgGpuScene = test::fakeGpuScene({prototype(0xFFFFFF)}, mirror);
  mirror->throws = true;
  // The exception passes through to the caller, yet the target has to be open again with its clip
  // by then.
  EXPECT_THROW(composite(), std::runtime_error);
  expectDrawingOpenWithTheCanvasClip();
}

}  // namespace
}  // namespace kv::ui
