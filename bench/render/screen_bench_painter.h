// What the screen frame benchmarks share: the window and its painter of 1920 x 1080 over the
// program's fonts, drawing begun, and views of the square test drawing about its centre.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <utility>

#include "app/shell/layout/layout.h"
#include "core/geometry/vec2.h"
#include "document/document.h"
#include "platform/gfx/canvas.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/interaction_overlay.h"
#include "render/view/ui_renderer.h"

namespace kv::bench {

inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;
// The side of the square the test drawings fill, from the origin.
inline constexpr double kDrawingSide = 100000.0;

struct ScreenView {
  Vec2 centre;
  double scale = 1.0;
};

// Zoom extents, or a view of the given share of the area about the centre.
inline ScreenView screenViewOf(double share) {
  const double side = kDrawingSide * std::sqrt(share);
  return {{kDrawingSide * 0.5, kDrawingSide * 0.5}, kScreenHeight / side};
}

// Frame number frame of a pan at extents: the view moves by a tenth of its width a frame, ten
// frames to and fro.
inline ScreenView pannedView(int frame) {
  ScreenView view = screenViewOf(1.0);
  const double step = 0.1 * kScreenWidth / view.scale;
  view.centre.x += step * ((frame % 10) - 5);
  return view;
}

// Frame number frame of a zoom from extents: eight steps in by 1.15 each, then again.
inline ScreenView zoomedView(int frame) {
  ScreenView view = screenViewOf(1.0);
  view.scale *= std::pow(1.15, frame % 8);
  return view;
}

// A window of the screen size at 96 DPI.
class ScreenBenchWindow final : public ui::UiRendererWindow {
 public:
  std::pair<int, int> clientSize() const override { return {kScreenWidth, kScreenHeight}; }
  unsigned dpi() const override { return 96; }
  std::optional<bool> clientAreaAnimation() const override { return true; }
};

class ScreenBenchPainter {
 public:
  ScreenBenchPainter() {
    renderer.initialize(&window_, KV_BENCH_PROGRAM_DIR);
    renderer.beginDraw();
    layout.canvas = {0, 0, kScreenWidth, kScreenHeight};
  }

  // One frame as the window paints it: background, canvas clip, what draw paints, lines drawn
  // out.
  template <typename Draw>
  void frameWith(const Document& doc, Draw draw) {
    platform::ImageCanvas& target = *renderer.target();
    target.clear(ui::colorWithAlpha(doc.viewportBackground, 1.0f));
    target.pushAxisAlignedClip(layout.canvas);
    draw();
    target.popClip();
    target.flush();
  }

  // The frame of the window's scene content.
  void frame(const Document& doc, const ScreenView& view) {
    frameWith(doc, [&] {
      renderer.drawSceneContent(layout, doc, view.scale, view.centre, false, overlay_, true);
    });
  }

  // A frame at extents, then one for each iteration in the view that viewOf gives for its
  // number; every view differs from the one before, so nothing is taken from it.
  template <typename ViewOf>
  void moveTheView(benchmark::State& state, const Document& doc, ViewOf viewOf) {
    frame(doc, screenViewOf(1.0));
    int number = 0;
    for (auto _ : state)
      frame(doc, viewOf(number++));
  }

  ui::UiRenderer renderer;
  ui::Layout layout;

 private:
  ScreenBenchWindow window_;
  ui::InteractionOverlay overlay_;
};

}  // namespace kv::bench
