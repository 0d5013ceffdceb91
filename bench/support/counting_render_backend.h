// A scene back end that only counts the primitives it receives, for timing the renderer's walk.
#pragma once

#include <cstdint>
#include <span>

#include "render/core/render_backend.h"

namespace kv::bench {

class CountingRenderBackend final : public render::IRenderBackend {
 public:
  void drawLine(Vec2, Vec2, const render::PrimitiveStyle&) override { ++primitives; }
  void fillPolygon(std::span<const Vec2>, const render::PrimitiveStyle&) override { ++primitives; }
  void drawDot(Vec2, double, const render::PrimitiveStyle&) override { ++primitives; }
  void drawText(const render::TextPrimitive&, const render::PrimitiveStyle&) override {
    ++primitives;
  }
  std::uint64_t primitives = 0;
};

}  // namespace kv::bench
