// A window painter over the shipped fonts with a target of 400 x 300 pixels on a white window
// and the canvas (20, 20, 380, 260), drawing begun, for the tests of the scene pass and the
// magnifier.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "app/shell/layout/layout.h"
#include "compute/solar/sun_position.h"
#include "document/document.h"
#include "platform/gfx/canvas.h"
#include "render/screen/interaction_overlay.h"
#include "render/view/ui_renderer.h"
#include "tests/text/fonts/program_fonts_fixture.h"

namespace kv::ui::testing {

inline constexpr int kPassWidth = 400;
inline constexpr int kPassHeight = 300;
inline constexpr std::uint32_t kWindowWhite = 0xFFFFFF;

class PassWindow final : public UiRendererWindow {
 public:
  std::pair<int, int> clientSize() const override { return {kPassWidth, kPassHeight}; }
  unsigned dpi() const override { return 96; }
  std::optional<bool> clientAreaAnimation() const override { return std::nullopt; }
};

class ScenePassFixture : public ::testing::Test {
 protected:
  ScenePassFixture() : fonts_(test::shippedFonts()) { layout.canvas = {20, 20, 380, 260}; }

  void SetUp() override {
    ASSERT_TRUE(renderer.initialize(&window_, fonts_.programFolder()));
    ASSERT_TRUE(renderer.beginDraw());
  }

  // One frame of one view on the white window: the canvas centre (200, 140) shows centre.
  void paint(const Document& document, double scale = 1.0, Vec2 centre = {0, 0},
             bool shadows = false, const SunSample* sun = nullptr) {
    ASSERT_TRUE(renderer.beginDraw());
    renderer.target()->clear({1.0, 1.0, 1.0, 1.0});
    renderer.drawScene(layout, document, scale, centre, false, overlay, shadows, sun);
    ASSERT_NE(renderer.target(), nullptr);
  }

  // 0xRRGGBB of an opaque pixel.
  std::uint32_t rgb(int x, int y) const { return renderer.target()->pixel(x, y) & 0xFFFFFF; }
  static int red(std::uint32_t c) { return static_cast<int>(c >> 16 & 0xFF); }
  static int green(std::uint32_t c) { return static_cast<int>(c >> 8 & 0xFF); }
  static int blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }

  test::ProgramFonts fonts_;
  PassWindow window_;
  Layout layout;
  InteractionOverlay overlay;
  UiRenderer renderer;
};

}  // namespace kv::ui::testing
