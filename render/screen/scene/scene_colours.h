// The screen's colour rules for scene primitives and the grid.
#pragma once

#include <cstdint>

#include "render/core/render_backend.h"

namespace kv::ui {

inline constexpr std::uint32_t kSelectedColour = 0xFF00FF;
inline constexpr std::uint32_t kLockedColour = 0xFF8A00;

// Selected content magenta, else locked content orange, else reference content at 70 % per
// channel; other content keeps its colour (0x00RRGGBB).
std::uint32_t primitiveColour(const render::PrimitiveStyle& style);

// The grid on a canvas of the given background: each channel moved three times three quarters
// of the way towards 137, rounded half up.
std::uint32_t sceneGridColour(std::uint32_t background);

}  // namespace kv::ui
