// Colours of the window chrome: a 0xRRGGBB value as a canvas colour, the fading of entity
// colours, and the live theme's colours with the opacities the painters use (the DARK theme
// takes its own, denser ones).
#pragma once

#include <cstdint>

#include "platform/gfx/canvas.h"

namespace kv::ui {

// Each 8-bit channel divided by 255.
platform::CanvasColor colorWithAlpha(std::uint32_t rgb, float alpha);
// 70 % and 30 % of every channel, rounded half up: reference content and content outside the
// edit scope.
std::uint32_t dimColor70(std::uint32_t rgb);
std::uint32_t dimColor30(std::uint32_t rgb);

bool isDarkTheme();

// Opaque slots of the live palette.
platform::CanvasColor panelBackgroundColor();
platform::CanvasColor textColor();
platform::CanvasColor textMutedColor();
platform::CanvasColor accentColor();
platform::CanvasColor accentBackgroundColor();
platform::CanvasColor highlightColor();
// With the opacities of the surfaces: panel 0.94 dark / 0.88; card (panelRaised when dark)
// 0.97 / 0.95; border 0.85 / 0.45; input field 0.98.
platform::CanvasColor panelFillColor();
platform::CanvasColor cardFillColor();
platform::CanvasColor borderColor();
platform::CanvasColor inputFieldColor();

}  // namespace kv::ui
