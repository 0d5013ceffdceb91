// A screen surface that keeps what the painters asked it to draw, in order, with the colour
// and width of each call, for the tests of the screen painters.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/canvas.h"
#include "render/screen/scene/screen_surface.h"

namespace kv::ui::testing {

// Painters draw into this surface as into any other, and the drawing calls append plain records to
// one vector per kind, so a test can read back geometry, colours and widths without looking at
// pixels. Colours are packed to 0xRRGGBB on the way in, except for batched lines, which bring
// theirs already packed. Order is kept within a vector but not between vectors, so a line and a
// fill cannot be ordered against each other. Records pile up for the life of the surface.
inline std::uint32_t rgbOf(platform::CanvasColor c) {
  // Rounds to the nearest step for channels from 0 to 1: 0.5 gives 127.5 + 0.5 = 128. A result
  // over 255 would spill into the neighbouring channel's bits.
  const auto channel = [](double v) { return static_cast<std::uint32_t>(v * 255.0 + 0.5); };
  return channel(c.red) << 16 | channel(c.green) << 8 | channel(c.blue);
}

class RecordingSurface final : public ScreenSurface {
 public:
  struct Line {
    platform::CanvasPoint from, to;
    std::uint32_t rgb;
    float width;
  };
  struct Dot {
    platform::CanvasEllipse ellipse;
    std::uint32_t rgb;
  };
  struct Fill {
    platform::VectorPath path;
    std::uint32_t rgb;
    // Kept apart because the packed colour drops alpha.
    double alpha;
    platform::FillRule rule;
  };
  struct Stroke {
    platform::VectorPath path;
    std::uint32_t rgb;
    float width;
  };
  struct Rect {
    platform::CanvasRect rect;
    std::uint32_t rgb;
  };
  struct ImageFill {
    platform::VectorPath path;
    platform::CanvasTransform placement;
    double opacity;
  };

  void drawLine(platform::CanvasPoint from, platform::CanvasPoint to,
                const platform::SolidBrush& brush, float width) override {
    lines.push_back({from, to, rgbOf(brush.color()), width});
  }
  void drawLines(std::span<const platform::CanvasLine> many) override {
    for (const platform::CanvasLine& line : many)
      lines.push_back({line.from, line.to, line.rgb, line.width});
  }
  void fillEllipse(const platform::CanvasEllipse& ellipse,
                   const platform::SolidBrush& brush) override {
    dots.push_back({ellipse, rgbOf(brush.color())});
  }
  void fillPath(const platform::VectorPath& path, platform::CanvasColor color,
                platform::FillRule rule) override {
    fills.push_back({path, rgbOf(color), color.alpha, rule});
  }
  void strokePath(const platform::VectorPath& path, platform::CanvasColor color,
                  float width) override {
    strokes.push_back({path, rgbOf(color), width});
  }
  void fillRect(const platform::CanvasRect& rect, const platform::SolidBrush& brush) override {
    rects.push_back({rect, rgbOf(brush.color())});
  }
  // The fill rule and the bitmap are not recorded, so a test can check where an image lands but
  // not which one.
  void fillPathWithBitmap(const platform::VectorPath& path, platform::FillRule,
                          const platform::CanvasBitmap&, const platform::CanvasTransform& placement,
                          double opacity) override {
    images.push_back({path, placement, opacity});
  }
  // Clips are counted, not applied: shapes drawn under a clip are recorded whole.
  void pushClip(const platform::VectorPath&, platform::FillRule) override { ++clipDepth; }
  void popClip() override { --clipDepth; }

  // A batch counts once per line, so three batched lines add 3 and an empty batch adds 0; clip
  // calls add nothing.
  std::size_t drawCalls() const {
    return lines.size() + dots.size() + fills.size() + strokes.size() + rects.size() +
           images.size();
  }

  std::vector<Line> lines;
  std::vector<Dot> dots;
  std::vector<Fill> fills;
  std::vector<Stroke> strokes;
  std::vector<Rect> rects;
  std::vector<ImageFill> images;
  // Back at 0 once pushes and pops balance; negative after a surplus pop.
  int clipDepth = 0;
};

}  // namespace kv::ui::testing
