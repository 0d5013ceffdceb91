// Small geometry of the chrome painters: rounded panels and points along an outline.
#pragma once

#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

platform::CanvasRoundedRect roundedRect(const platform::CanvasRect& rect, float radius);

// The point `distance` from `from` towards `to`, kept on the segment; `from` itself when the
// two are at most 0.00001 apart.
platform::CanvasPoint pointToward(platform::CanvasPoint from, platform::CanvasPoint to,
                                  float distance);

}  // namespace kv::ui
