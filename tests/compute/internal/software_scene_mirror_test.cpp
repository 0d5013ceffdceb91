// The software direct compositor: vertex counts of each prototype kind, prototype states and
// edit dimming, persistent clips, paint order through the depth test, refused frames and the
// depth buffer's life across viewport sizes, all drawn into a 200 x 100 canvas.
#include "compute/internal/software_scene_mirror.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "compute/internal/software_compute.h"
#include "platform/gfx/canvas.h"
#include "tests/compute/software_scene_fixtures.h"

namespace kv::compute {
namespace {

// A state word holds the colour in its low 24 bits and flags from bit 32 up: bit 32 makes the
// prototype visible and bit 33 marks it for editing.
constexpr std::uint64_t kVisible = std::uint64_t{1} << 32;
constexpr std::uint64_t kMarked = std::uint64_t{2} << 32;

// Returns null both when the device refuses the scene and when the mirror is of another type, so
// each test asserts the result before using it.
std::shared_ptr<SoftwareSceneMirror> mirrorOf(const GpuSceneInput& scene) {
  SceneMetadataResult result;
  if (!makeSoftwareCompute()->sceneMetadata(scene, result)) return nullptr;
  return std::dynamic_pointer_cast<SoftwareSceneMirror>(result.mirror);
}

// The view centred on the world origin at zoom pixels per unit over the whole canvas.
struct View {
  float zoom = 40.0f;
  std::uint32_t width = 200;
  std::uint32_t height = 100;

  // Frame and query come from the same zoom and size, so the area culled and the area drawn agree.
  // At the default zoom of 40 the canvas shows x from -2.5 to 2.5 and y from -1.25 to 1.25.
  DwgSceneFrameParams frame() const {
    DwgSceneFrameParams f;
    f.zoom = zoom;
    f.centreX = width / 2.0f;
    f.centreY = height / 2.0f;
    f.scissorRight = static_cast<float>(width);
    f.scissorBottom = static_cast<float>(height);
    f.viewportWidth = width;
    f.viewportHeight = height;
    return f;
  }
  DwgGpuSceneQuery query() const {
    const double hw = width / 2.0 / zoom;
    const double hh = height / 2.0 / zoom;
    return test::fixtureQueries().makeQuery({-hw, -hh, hw, hh});
  }
};

// An override replaces the frame alone; the query still comes from the view. A test can therefore
// pass a broken frame, such as zoom 0, together with a valid query.
bool draw(SoftwareSceneMirror& mirror, platform::ImageCanvas& canvas,
          const std::vector<std::uint64_t>& states, const View& view = {},
          DwgSceneFrameParams* override = nullptr) {
  const DwgSceneFrameParams frame = override ? *override : view.frame();
  return mirror.drawFrame(canvas, view.query(), frame, states);
}

TEST(SoftwareSceneMirror, VertexCountsFollowThePrototypeKinds) {
  struct Case {
    const char* name;
    bool closed;
    std::uint32_t vertices;
  };
  // Each segment is drawn as two separate vertices: the closed triangle has three segments and the
  // open one two, hence 6 and 4.
  for (const Case& c : {Case{"closed triangle", true, 6}, Case{"open triangle", false, 4}}) {
    SCOPED_TRACE(c.name);
    GpuSceneInput scene;
    test::addSeed(scene, test::addPath(scene, {{0, 0}, {1, 0}, {0, 1}}, c.closed), {0, 0});
    const auto mirror = mirrorOf(scene);
    ASSERT_TRUE(mirror);
    platform::ImageCanvas canvas(200, 100);
    ASSERT_TRUE(draw(*mirror, canvas, {0xFFFFFF | kVisible}));
    EXPECT_EQ(mirror->drawnVertexCount(), c.vertices);
  }
  GpuSceneInput circle;
  test::addSeed(circle, test::addArc(circle, 1.0, 0.0, 2 * std::numbers::pi), {0, 0});
  const auto mirror = mirrorOf(circle);
  ASSERT_TRUE(mirror);
  platform::ImageCanvas canvas(200, 100);
  // At one pixel per unit the circumference is only about 6 pixels, yet the circle still gets 8
  // chords.
  ASSERT_TRUE(draw(*mirror, canvas, {0xFFFFFF | kVisible}, View{1.0f}));
  EXPECT_EQ(mirror->drawnVertexCount(), 2u * 8);
  // About 6,000 pixels of circumference: the chord count reaches its cap.
  ASSERT_TRUE(draw(*mirror, canvas, {0xFFFFFF | kVisible}, View{1000.0f}));
  EXPECT_EQ(mirror->drawnVertexCount(), 2u * 512);
}

// Half a pixel at zoom 40: lines placed here run through the centres of row 49 and column 100.
constexpr double kOnPixel = 0.0125;

GpuSceneInput horizontalLine() {
  GpuSceneInput scene;
  // At zoom 40 the line covers about columns 60 to 140 of row 49, which is why the tests below
  // sample columns 70, 100 and 130.
  test::addSeed(scene, test::addPath(scene, {{-1, 0}, {1, 0}}), {kOnPixel, kOnPixel});
  return scene;
}

TEST(SoftwareSceneMirror, StatesChooseColourVisibilityAndEditDimming) {
  const auto mirror = mirrorOf(horizontalLine());
  ASSERT_TRUE(mirror);
  struct Case {
    const char* name;
    std::uint64_t state;
    std::uint32_t editFlags;
    std::uint32_t group;
    std::uint32_t expected;  // the pixel on the line
  };
  // Dimming needs a marked prototype, the edit flag and a target group other than its own; group 0
  // matches all. The dimmed colour is 0.3 of each channel, rounded down: 200, 100 and 32 become
  // 60, 30 and 9, which is 3C1E09.
  const Case cases[] = {
      {"hidden", 0xC86420, 0, 0, 0},
      {"visible", 0xC86420 | kVisible, 0, 0, 0xFFC86420},
      {"marked, every group", 0xC86420 | kVisible | kMarked, 1, 0, 0xFFC86420},
      {"marked, other group", 0xC86420 | kVisible | kMarked, 1, 5, 0xFF3C1E09},
      {"unmarked, other group", 0xC86420 | kVisible, 1, 5, 0xFFC86420},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ImageCanvas canvas(200, 100);
    DwgSceneFrameParams frame = View{}.frame();
    frame.editFlags = c.editFlags;
    frame.editTargetGroupLow = c.group;
    ASSERT_TRUE(draw(*mirror, canvas, {c.state}, View{}, &frame));
    EXPECT_EQ(canvas.pixel(100, 49), c.expected);
    EXPECT_EQ(canvas.pixel(100, 40), 0u);
    // A hidden prototype must produce no vertices at all, not merely vertices that leave no trace
    // on the canvas.
    EXPECT_EQ(mirror->drawnVertexCount(), c.expected == 0 ? 0u : 2u);
  }
}

// The line of horizontalLine() under one clip region of the given corners.
GpuSceneInput clippedLine(std::vector<Vec2> corners, bool inverted) {
  // Builds one region from the corners and ties the single seed to it. The flag value 3 turns the
  // region into a hole, while 1 keeps what lies inside.
  GpuSceneInput scene = horizontalLine();
  for (const Vec2& corner : corners)
    scene.clipVertices.push_back(test::sceneKey(corner));
  scene.clipRegions.push_back(
      {0, static_cast<std::uint32_t>(corners.size()), inverted ? 3u : 1u, 0});
  scene.instanceClips.push_back({0, 1, 1, 0});
  return scene;
}

TEST(SoftwareSceneMirror, PersistentClipsKeepTheRightParts) {
  platform::ImageCanvas inverted(200, 100);
  // The hole spans x from -0.5 to 0.5, which is columns 80 to 120. Column 100 falls inside it, and
  // columns 70 and 130 lie on the two remaining pieces.
  const auto hole =
      mirrorOf(clippedLine({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}, true));
  ASSERT_TRUE(hole);
  ASSERT_TRUE(draw(*hole, inverted, {0xFFFFFF | kVisible}));
  EXPECT_EQ(inverted.pixel(100, 49), 0u);  // inside the hole
  EXPECT_EQ(inverted.pixel(70, 49), 0xFFFFFFFFu);
  // Both outer pieces: a clipped seed has room for more pieces than its plain segments.
  EXPECT_EQ(inverted.pixel(130, 49), 0xFFFFFFFFu);

  platform::ImageCanvas alongEdge(200, 100);
  // The lower edge of this region runs exactly along the line. Such a line counts as inside and
  // must survive the clip.
  const auto edge =
      mirrorOf(clippedLine({{-1.5, kOnPixel}, {1.5, kOnPixel}, {1.5, 1}, {-1.5, 1}}, false));
  ASSERT_TRUE(edge);
  ASSERT_TRUE(draw(*edge, alongEdge, {0xFFFFFF | kVisible}));
  EXPECT_EQ(alongEdge.pixel(100, 49), 0xFFFFFFFFu);
  EXPECT_EQ(alongEdge.pixel(70, 49), 0xFFFFFFFFu);
}

TEST(SoftwareSceneMirror, LaterPaintOrderWinsWhereverItIsDrawn) {
  for (const bool redFirst : {true, false}) {
    SCOPED_TRACE(redFirst);
    GpuSceneInput scene;
    const std::uint32_t across = test::addPath(scene, {{-1, 0}, {1, 0}});
    const std::uint32_t down = test::addPath(scene, {{0, -1}, {0, 1}});
    // Paint order follows the order in which seeds are added. Both lines cross at column 100 of
    // row 49, and swapping them shows that the order decides the pixel, not which prototype comes
    // first.
    test::addSeed(scene, redFirst ? across : down, {kOnPixel, kOnPixel});
    test::addSeed(scene, redFirst ? down : across, {kOnPixel, kOnPixel});
    const auto mirror = mirrorOf(scene);
    ASSERT_TRUE(mirror);
    platform::ImageCanvas canvas(200, 100);
    const std::uint64_t red = 0xFF0000 | kVisible;
    const std::uint64_t blue = 0x0000FF | kVisible;
    // The state is per prototype: the seed of order 1 is red, the one of order 2 blue.
    const std::vector<std::uint64_t> states =
        redFirst ? std::vector{red, blue} : std::vector{blue, red};
    ASSERT_TRUE(draw(*mirror, canvas, states));
    EXPECT_EQ(canvas.pixel(100, 49) & 0xFFFFFF, 0x0000FFu);
  }
}

TEST(SoftwareSceneMirror, RefusedFramesLeaveTheCanvasUntouched) {
  const auto mirror = mirrorOf(horizontalLine());
  ASSERT_TRUE(mirror);
  // Changes one field of an otherwise valid frame, so a refusal can only come from that field.
  const auto with = [](auto change) {
    DwgSceneFrameParams frame = View{}.frame();
    change(frame);
    return frame;
  };
  struct Case {
    const char* name;
    DwgSceneFrameParams frame;
    std::vector<std::uint64_t> states;
  };
  const std::vector<std::uint64_t> one{0xFFFFFF | kVisible};
  // The scene has one prototype and needs exactly one state, so both an empty list and a list of
  // two are refused. 16385 is one above the largest side allowed.
  const Case cases[] = {
      {"zero width", with([](auto& f) { f.viewportWidth = 0; }), one},
      {"zero height", with([](auto& f) { f.viewportHeight = 0; }), one},
      {"zoom 0", with([](auto& f) { f.zoom = 0.0f; }), one},
      {"zoom NaN", with([](auto& f) { f.zoom = std::numeric_limits<float>::quiet_NaN(); }), one},
      {"side over 16384", with([](auto& f) { f.viewportWidth = 16385; }), one},
      {"no states", View{}.frame(), {}},
      {"two states", View{}.frame(), {one[0], one[0]}},
  };
  platform::ImageCanvas canvas(200, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DwgSceneFrameParams frame = c.frame;
    EXPECT_FALSE(draw(*mirror, canvas, c.states, View{}, &frame));
    // The canvas is shared by the cases and starts out clear, so a refused frame that drew
    // anything on the line would show here.
    EXPECT_EQ(canvas.pixel(100, 49), 0u);
  }
  {
    // The block releases the lock before the last draw, which then succeeds and shows that the
    // earlier refusals did no lasting harm to the mirror.
    const test::LockHolder busy;
    EXPECT_FALSE(draw(*mirror, canvas, one));
    EXPECT_EQ(canvas.pixel(100, 49), 0u);
  }
  EXPECT_TRUE(draw(*mirror, canvas, one));
  EXPECT_EQ(canvas.pixel(100, 49), 0xFFFFFFFFu);
}

TEST(SoftwareSceneMirror, DepthBufferIsRemadeOnlyForANewSize) {
  const auto mirror = mirrorOf(horizontalLine());
  ASSERT_TRUE(mirror);
  const std::vector<std::uint64_t> one{0xFFFFFF | kVisible};
  platform::ImageCanvas canvas(200, 100);
  ASSERT_TRUE(draw(*mirror, canvas, one));
  ASSERT_TRUE(draw(*mirror, canvas, one));
  // Two frames of the same size share one depth buffer. The wider canvas below needs another, and
  // its centre column moves to 120.
  EXPECT_EQ(mirror->depthTargetsMade(), 1u);
  platform::ImageCanvas wider(240, 100);
  ASSERT_TRUE(draw(*mirror, wider, one, View{40.0f, 240, 100}));
  EXPECT_EQ(mirror->depthTargetsMade(), 2u);
  EXPECT_EQ(wider.pixel(120, 49), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kv::compute
