// A back end that records the frame bracket and the polygons it receives, for the renderer tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/core/render_backend.h"

namespace kv::render::testing {

struct RecordedPolygon {
  std::vector<Vec2> points;
  std::uint32_t colour = 0;
};

class RecordingBackend final : public IRenderBackend {
 public:
  void beginFrame(const FrameInfo&) override { calls.push_back("begin"); }
  void drawLine(Vec2, Vec2, const PrimitiveStyle&) override { calls.push_back("line"); }
  void fillPolygon(std::span<const Vec2> points, const PrimitiveStyle& style) override {
    calls.push_back("polygon");
    polygons.push_back({{points.begin(), points.end()}, style.colour});
  }
  void drawDot(Vec2, double, const PrimitiveStyle&) override { calls.push_back("dot"); }
  void drawText(const TextPrimitive&, const PrimitiveStyle&) override { calls.push_back("text"); }
  void endFrame() override { calls.push_back("end"); }

  std::vector<std::string> calls;
  std::vector<RecordedPolygon> polygons;
};

}  // namespace kv::render::testing
