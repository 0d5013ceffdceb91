// A window painter over the shipped fonts with a target of 200 x 120 pixels, drawing begun and
// the whole target as its canvas, for the tests of the scene frame and its painters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "app/shell/layout/layout.h"
#include "document/document.h"
#include "platform/gfx/canvas.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/interaction_overlay.h"
#include "render/view/ui_renderer.h"
#include "tests/text/fonts/program_fonts_fixture.h"

namespace kv::ui::testing {

inline constexpr int kSceneWidth = 200;
inline constexpr int kSceneHeight = 120;

class SceneWindow final : public UiRendererWindow {
 public:
  std::pair<int, int> clientSize() const override { return {kSceneWidth, kSceneHeight}; }
  unsigned dpi() const override { return 96; }
  std::optional<bool> clientAreaAnimation() const override { return std::nullopt; }
};

class SceneFixture : public ::testing::Test {
 protected:
  SceneFixture() : fonts_(test::shippedFonts()) {
    layout.canvas = {0, 0, kSceneWidth, kSceneHeight};
  }

  void SetUp() override {
    ASSERT_TRUE(renderer.initialize(&window_, fonts_.programFolder()));
    ASSERT_TRUE(renderer.beginDraw());
  }

  // One view of the drawing on its background, as the window paints it: scale pixels per unit,
  // centre at the canvas centre (100, 60).
  void drawFrame(const Document& document, double scale = 1.0, Vec2 centre = {0, 0},
                 bool primaryView = true, bool showGrid = false) {
    platform::ImageCanvas& target = *renderer.target();
    target.clear(colorWithAlpha(document.viewportBackground, 1.0f));
    target.pushAxisAlignedClip(layout.canvas);
    renderer.drawSceneContent(layout, document, scale, centre, showGrid, overlay, primaryView);
    if (renderer.target()) renderer.target()->popClip();
  }

  // 0xRRGGBB of an opaque pixel.
  std::uint32_t rgb(int x, int y) const { return renderer.target()->pixel(x, y) & 0xFFFFFF; }

  // Pixels of the box (right and bottom excluded) that are not the colour.
  int pixelsOtherThan(std::uint32_t colour, int x0 = 0, int y0 = 0, int x1 = kSceneWidth,
                      int y1 = kSceneHeight) const {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (rgb(x, y) != colour) ++count;
    return count;
  }

  test::ProgramFonts fonts_;
  SceneWindow window_;
  Layout layout;
  InteractionOverlay overlay;
  UiRenderer renderer;
};

}  // namespace kv::ui::testing
