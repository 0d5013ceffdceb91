// A back end that records the frame bracket and every primitive it receives, and the options
// that draw everything, for the renderer tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/core/core_scene_renderer.h"
#include "render/core/render_backend.h"
#include "render/core/scene_render_types.h"

namespace kv::render::testing {

struct RecordedPolygon {
  std::vector<Vec2> points;
  std::uint32_t colour = 0;
  float opacity = 1.0f;
  bool nonZero = false;
};

struct RecordedLine {
  Vec2 a;
  Vec2 b;
  PrimitiveStyle style;
};

struct RecordedDot {
  Vec2 centre;
  double size = 0.0;
  PrimitiveStyle style;
};

struct RecordedText {
  TextPrimitive text;
  std::string string;
  std::string font;
  PrimitiveStyle style;
};

// The options that draw a drawing's own content, its references and its imported leaves.
inline SceneRenderOptions everything() {
  SceneRenderOptions options;
  options.drawNativeEntities = 1;
  options.drawReferences = 1;
  options.drawSemanticLeaves = 1;
  return options;
}

// Whether the ring encloses p under the even-odd rule: holes must stay open.
inline bool evenOddInside(const std::vector<Vec2>& ring, Vec2 p) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
        p.x < (ring[j].x - ring[i].x) * (p.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

class RecordingBackend final : public IRenderBackend {
 public:
  void beginFrame(const FrameInfo&) override { calls.push_back("begin"); }
  void drawLine(Vec2 a, Vec2 b, const PrimitiveStyle& style) override {
    calls.push_back("line");
    lines.push_back({a, b, style});
  }
  void fillPolygon(std::span<const Vec2> points, const PrimitiveStyle& style) override {
    calls.push_back("polygon");
    polygons.push_back(
        {{points.begin(), points.end()}, style.colour, style.fillOpacity, style.nonZeroFill != 0});
  }
  void drawDot(Vec2 centre, double size, const PrimitiveStyle& style) override {
    calls.push_back("dot");
    dots.push_back({centre, size, style});
  }
  void drawText(const TextPrimitive& text, const PrimitiveStyle& style) override {
    calls.push_back("text");
    texts.push_back({text, std::string(text.text), std::string(text.font), style});
  }
  void endFrame() override { calls.push_back("end"); }

  std::vector<std::string> calls;
  std::vector<RecordedPolygon> polygons;
  std::vector<RecordedLine> lines;
  std::vector<RecordedDot> dots;
  std::vector<RecordedText> texts;
};

// The texts the renderer gives for everything of the drawing within 1000 units of the origin,
// seen at a hundredth of a unit a pixel, sorted by their strings.
inline std::vector<RecordedText> renderedTexts(const Document& drawing) {
  FrameInfo frame;
  frame.viewRect = {-1000, -1000, 1000, 1000};
  frame.viewportWidth = 800;
  frame.viewportHeight = 800;
  frame.unitsPerPixel = 0.01;
  CoreSceneRenderer renderer;
  RecordingBackend backend;
  renderer.render(drawing, frame, backend, everything());
  std::stable_sort(
      backend.texts.begin(), backend.texts.end(),
      [](const RecordedText& a, const RecordedText& b) { return a.string < b.string; });
  return backend.texts;
}

}  // namespace kv::render::testing
