// The table records of a staged DWG drawing: layers, block definitions, DIMSTYLEs and the
// attributes of an INSERT, with the defaults a staging file leaves in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

struct DwgStagedEntity;

struct DwgStagedLayer {
  std::string name = "0";
  std::uint32_t colour = 0xFFFFFF;  // 0x00RRGGBB
  bool on = true;
  bool frozen = false;
  bool locked = false;
  bool plot = true;
  std::string linetypeName = "Continuous";
  // The source's own values, kept for reports and for writing the layer out again.
  std::int16_t sourceAci = -32768;  // -32768: unknown
  bool sourceTrueColour = false;
  std::int16_t sourceLineweight = -3;   // 1/100 mm; -3: default
  std::uint8_t sourceTransparency = 0;  // DXF 440 alpha
  std::string sourcePlotStyleHandle;
};

struct DwgStagedBlock {
  std::string name;  // may be empty, or anonymous with a leading '*'
  Vec2 basePoint;
  std::string sourceHandle;
  bool isReference = false;
  bool isOverlay = false;
  std::string referencePath;
  std::int32_t dynamicSource = -1;  // definition evaluated from, or -1
  double baseElevation = 0.0;       // z of the base point
};

struct DwgStagedDimStyle {
  std::string name;
  std::string handle;
  std::string textStyleName;
  std::string textStyleFontPath;
  // The style's variables by name, in file order; values are text.
  std::vector<std::pair<std::string, std::string>> variables;
};

struct DwgStagedAttribute {
  std::string tag;    // after reading, the spelling of the attribute definition it matches
  std::string value;  // after percent-code expansion
  bool hasPlacement = false;
  Vec2 position;  // in the INSERT's owner coordinates
  double height = 0.0;
  double rotation = 0.0;     // radians
  double widthFactor = 0.0;  // of its letters; 0 (files before version 28): as the definition's
  // Set from the matching attribute definition after reading, never read from the file.
  bool hasTransform = false;
  AffineFunction2D transform;
  // The text the attribute draws, as a text of the INSERT's owner with its own layer and colour:
  // what stands in for it when no attribute definition of the block takes its tag. Set only
  // while the file is read; none once the attributes are matched.
  std::shared_ptr<const DwgStagedEntity> text;
};

}  // namespace kv
