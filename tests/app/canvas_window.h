// A main window on the recording host with a drawing built in code: the view at scale 1 with
// the drawing's origin in the middle of the canvas, snapping off, lines added at drawing points,
// and the left button pressed, moved and released at client pixels as the toolkit reports them.
#pragma once

#include <cmath>
#include <cstdint>

#include "tests/app/created_window.h"

namespace kv::ui {

struct CanvasWindow : CreatedWindow {
  // Snapping is off, so that a click gives the drawing point under it.
  explicit CanvasWindow(unsigned dpi = 96) : CreatedWindow(dpi) {
    host.commandLineFocused = false;
    DraftingSettings settings = window.document.draftingSettings();
    settings.snapMaster = 0;
    window.document.setDraftingSettings(settings);
    window.draftingAids.invalidate();
  }
  // The client pixel of a drawing point.
  platform::ui::PixelPoint pixelOf(Vec2 point) const {
    const DipPoint p = window.worldToScreen(point);
    const float scale = static_cast<float>(host.reportedDpi) / 96.0f;
    return {static_cast<std::int32_t>(std::lround(p.x * scale)),
            static_cast<std::int32_t>(std::lround(p.y * scale))};
  }
  std::uint64_t line(Vec2 a, Vec2 b) {
    return window.document.store.addLine(a, b, window.document.defaultEntityStyle());
  }
  void press(platform::ui::PixelPoint at, std::uint32_t modifiers = 0) {
    host.mouse(platform::ui::kWmLButtonDown, at.x, at.y, modifiers);
  }
  void moveTo(platform::ui::PixelPoint at, std::uint32_t modifiers = 0) {
    host.mouse(platform::ui::kWmMouseMove, at.x, at.y, modifiers);
  }
  void release(platform::ui::PixelPoint at, std::uint32_t modifiers = 0) {
    host.mouse(platform::ui::kWmLButtonUp, at.x, at.y, modifiers);
  }
  void dragPixels(platform::ui::PixelPoint from, platform::ui::PixelPoint to,
                  std::uint32_t modifiers = 0) {
    press(from, modifiers);
    moveTo(to, modifiers);
    release(to, modifiers);
  }
  void drag(Vec2 from, Vec2 to, std::uint32_t modifiers = 0) {
    dragPixels(pixelOf(from), pixelOf(to), modifiers);
  }
  void click(Vec2 at, std::uint32_t modifiers = 0) { drag(at, at, modifiers); }
};

}  // namespace kv::ui
