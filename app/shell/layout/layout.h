// The rectangles of the main window in layout units (device-independent pixels, 96 per inch,
// y down), read by painting, hit tests and the placement of child windows.
#pragma once

#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

struct Layout {
  // The drawing area of the active view or views.
  platform::CanvasRect canvas;
};

}  // namespace kv::ui
