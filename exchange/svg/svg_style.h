// SVG colours and the style cascade that decides which colour an imported entity receives.
#pragma once

#include "exchange/svg/svg_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Colours are 24-bit 0xRRGGBB. Copied by value from parent to child; a default-constructed style
// is the style of the root's parent: no stroke, fill black.
struct SvgStyle {
  std::optional<std::uint32_t> stroke;
  std::optional<std::uint32_t> fill = std::uint32_t{0x000000};

  // The stroke colour, else the fill colour, else `defaultRgb` (the importer passes the colour of
  // the drawing's current layer).
  std::uint32_t entityColor(std::uint32_t defaultRgb) const;
};

inline constexpr std::string_view kSvgStrokeWidthWarning =
    "SVG stroke-width preserved only as visual metadata; Kalvenor CTB remains authoritative for "
    "lineweight.";

// "#rgb", "#rrggbb", "rgb(r, g, b)" or one of the ten named colours; "none", "transparent" and
// every other form give no colour. Throws only through the number list of rgb().
std::optional<std::uint32_t> parseSvgColor(std::string_view text);

// Nearest integer (halves away from zero), clamped to 0..255.
int clampColorChannel(double value);

// Applies one property (stroke, fill; opacities are accepted and change nothing; a stroke-width
// other than 1 or 1px adds one warning; the rest is ignored).
void applySvgStyleProperty(SvgStyle& style, std::string_view name, std::string_view value,
                           std::vector<std::string>& warnings);

// The parent's style, then the element's style attribute, then its presentation attributes, so a
// presentation attribute overrides the same property in the style attribute.
SvgStyle resolveSvgStyle(const SvgStyle& parent, const SvgAttributeMap& attributes,
                         std::vector<std::string>& warnings);

}  // namespace kv
