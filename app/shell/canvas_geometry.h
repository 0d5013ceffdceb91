// Small geometric questions of the window: point in rectangle.
#pragma once

namespace kv::ui {

// Inclusive on all four edges.
bool rectContains(float left, float top, float right, float bottom, float x, float y);

}  // namespace kv::ui
