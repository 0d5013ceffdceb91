// The material of a surface entity: plain, solid fill, mapped image, pattern hatch or wipeout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry/vec2.h"
#include "core/hatch/hatch_families.h"

namespace kv {

// The material kinds, each with a rule of its own; the store keeps every kind like a plain surface.
inline constexpr std::uint8_t kMaterialPlain = 0;
inline constexpr std::uint8_t kMaterialSolidFill = 1;
inline constexpr std::uint8_t kMaterialImage = 2;
// A physically based material: fills with its base colour.
inline constexpr std::uint8_t kMaterialPhysicallyBased = 3;
inline constexpr std::uint8_t kMaterialPatternHatch = 4;
// A SOLID, a TRACE or an arrowhead: its outline filled.
inline constexpr std::uint8_t kMaterialSolidShape = 5;
inline constexpr std::uint8_t kMaterialHiddenWipeout = 6;
inline constexpr std::uint8_t kMaterialVisibleWipeout = 7;
// An outline whose edges are drawn, never filled: a region of a 3D solid, or the frame of an
// image whose picture is not shown.
inline constexpr std::uint8_t kMaterialRegionEdges = 8;
// A 3DFACE: its visible edges are drawn, never filled.
inline constexpr std::uint8_t kMaterialFace = 9;
// An embedded OLE object's frame, which shows its raster preview.
inline constexpr std::uint8_t kMaterialOleFrame = 10;

// Copies are full copies; moves take the strings and vectors over and leave them empty.
struct SurfaceMaterial {
  std::uint8_t kind = kMaterialPlain;
  std::uint32_t color = 0xD8DED9;  // 0xRRGGBB
  double opacity = 1.0;
  // Carried, copied and saved; no rule of the store reads them.
  std::array<double, 3> params = {0.0, 0.65, 1.0};
  double patternScale = 1.0;
  double patternAngle = 0.0;  // degrees
  std::string imagePath;
  std::array<std::string, 4> strings;
  std::string patternName;
  std::vector<HatchLineFamily> patternLines;
  // Generated hatch segments in drawing coordinates; cleared when the pattern changes.
  std::vector<std::pair<Vec2, Vec2>> segments;
};

}  // namespace kv
