// An entity style of a given colour, flags and colour index, for the tests of plotted colours.
#pragma once

#include <cstdint>

#include "core/store/entity_style.h"

namespace kv::test {

inline EntityStyle colourStyle(std::uint32_t color, std::uint16_t flags, std::uint8_t aci = 0) {
  EntityStyle style;
  style.color = color;
  style.flags = flags;
  style.plotColorIndex = aci;
  return style;
}

}  // namespace kv::test
