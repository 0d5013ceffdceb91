// The brush of the colour drawn last, asked of the renderer's cache only when the colour
// changes: a frame draws long runs of one colour.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/canvas.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {

class RunBrush {
 public:
  // Null without a target.
  const platform::SolidBrush* forColour(UiRenderer& renderer, std::uint32_t rgb) {
    if (!brush_ || rgb != rgb_) {
      brush_ = renderer.solidBrush(colorWithAlpha(rgb, 1.0f));
      rgb_ = rgb;
    }
    return brush_.get();
  }

 private:
  std::shared_ptr<const platform::SolidBrush> brush_;
  std::uint32_t rgb_ = 0;
};

}  // namespace kv::ui
