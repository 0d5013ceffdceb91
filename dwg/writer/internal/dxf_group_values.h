// The values of DXF groups as the DWG writer reads them, and the groups every entity shares.
#pragma once

#include <cstdint>

#include "dwg/writer/dwg_drawing.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_numbers.h"

namespace kv::dwg {

inline double groupNumber(const DxfGroup& group) {
  return parseFiniteDxfNumberOr(group.value.view(), group.code, 0.0);
}

inline std::int32_t groupInteger(const DxfGroup& group) {
  return parseIntOr(group.value.view(), 0);
}

inline std::int16_t groupShort(const DxfGroup& group) {
  const std::int32_t value = groupInteger(group);
  return static_cast<std::int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

// Sets one axis of a point from a code of the 10..18, 20..28, 30..38 families.
inline void setAxis(Point3& p, std::int32_t code, double value) {
  if (code / 10 == 1) p.x = value;
  if (code / 10 == 2) p.y = value;
  if (code / 10 == 3) p.z = value;
}

// Layer, colour, linetype, lineweight, visibility, thickness and extrusion; true when the group
// was one of them.
bool readCommonGroup(Entity& e, const DxfGroup& g);

}  // namespace kv::dwg
