// How the DWG writer reads the groups of a DXF record into what it writes: a table of fields, each
// the code of one group and where its value goes. The groups are read in the record's order, so
// the last group of a code is the one that stays. Values are read with the DXF reader's own group
// values (a number that is not finite is refused by its code).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "core/geometry/angles.h"
#include "dwg/writer/dwg_drawing.h"
#include "dxf/dxf_group.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dwg {

using dxf_internal::dxfIntegerValue;
using dxf_internal::dxfValue;

// A 16-bit DWG value of a DXF integer group, clamped to the range.
inline std::int16_t groupShort(const DxfGroup& group) {
  const std::int32_t value = dxfIntegerValue(group);
  return static_cast<std::int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

// What one group of a code sets in its target: an entity, or a vertex of a polyline.
template <typename Target>
struct GroupField {
  std::int32_t code = 0;
  void (*read)(Target& target, const DxfGroup& group) = nullptr;
};

using EntityField = GroupField<Entity>;
using VertexField = GroupField<Vertex>;

// The group read by the first field of its code; false when no field has its code.
template <typename Target>
bool readGroupField(Target& target, const DxfGroup& group,
                    std::span<const GroupField<Target>> fields) {
  for (const GroupField<Target>& field : fields) {
    if (field.code != group.code) continue;
    field.read(target, group);
    return true;
  }
  return false;
}

// Layer, colour, linetype, lineweight, visibility, thickness and extrusion: the groups every
// entity shares. True when the group was one of them.
bool readCommonGroup(Entity& e, const DxfGroup& g);

// The group read by the entity's own fields, else as one of the groups every entity shares.
inline void readEntityGroup(Entity& e, const DxfGroup& g, std::span<const EntityField> fields) {
  if (!readGroupField<Entity>(e, g, fields)) readCommonGroup(e, g);
}

// Every group of the record, in order, through readEntityGroup.
inline void readEntityGroups(Entity& e, DxfRecordView record, std::span<const EntityField> fields) {
  for (const DxfGroup& g : record.groups)
    readEntityGroup(e, g, fields);
}

// Where a field writes: a member of the target, or a function giving the point it sets.
template <typename Where>
struct FieldTarget;
template <typename Owner, typename Value>
struct FieldTarget<Value Owner::*> {
  using type = Owner;
};
template <typename Owner>
struct FieldTarget<Point3& (*)(Owner&)> {
  using type = Owner;
};
template <auto where>
using TargetOf = typename FieldTarget<decltype(where)>::type;

template <auto member>
void asNumber(TargetOf<member>& target, const DxfGroup& g) {
  target.*member = dxfValue(g);
}

// An angle the file gives in degrees, kept in radians.
template <auto member>
void asDegrees(TargetOf<member>& target, const DxfGroup& g) {
  target.*member = dxfValue(g) * kRadiansPerDegree;
}

template <auto member>
void asInteger(TargetOf<member>& target, const DxfGroup& g) {
  target.*member = dxfIntegerValue(g);
}

template <auto member>
void asShort(TargetOf<member>& target, const DxfGroup& g) {
  target.*member = groupShort(g);
}

// The low byte of an integer: attribute flags, an image's brightness, contrast and fade.
template <auto member>
void asLowByte(TargetOf<member>& target, const DxfGroup& g) {
  target.*member = static_cast<std::uint8_t>(dxfIntegerValue(g) & 0xFF);
}

// True for any integer but 0, or, with a bit, for an integer that has it.
template <auto member, std::int32_t bit = ~0>
void asFlag(TargetOf<member>& target, const DxfGroup& g) {
  target.*member = (dxfIntegerValue(g) & bit) != 0;
}

template <auto member>
void asText(TargetOf<member>& target, const DxfGroup& g) {
  target.*member = std::string(g.value.view());
}

// A number appended to a list: a spline's knots and weights.
template <auto list>
void appendNumber(TargetOf<list>& target, const DxfGroup& g) {
  (target.*list).push_back(dxfValue(g));
}

inline double& axisOf(Point3& p, std::size_t axis) {
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

inline Point3& pointOf(Point3& p) {
  return p;
}

inline Point3& pointOf(Vertex& v) {
  return v.point;
}

// One axis (0 x, 1 y, 2 z) of a point: a member of the target, or the point a function gives.
template <auto where, std::size_t axis>
void asCoordinate(TargetOf<where>& target, const DxfGroup& g) {
  if constexpr (std::is_member_object_pointer_v<decltype(where)>) {
    axisOf(target.*where, axis) = dxfValue(g);
  } else {
    axisOf(where(target), axis) = dxfValue(g);
  }
}

// One axis of a point of a list: an x starts the next point, a y or z completes the last.
template <auto list, std::size_t axis>
void asListCoordinate(TargetOf<list>& target, const DxfGroup& g) {
  auto& items = target.*list;
  if (axis == 0) items.emplace_back();
  if (!items.empty()) axisOf(pointOf(items.back()), axis) = dxfValue(g);
}

// The fields of every part, in order.
template <typename Target, std::size_t... sizes>
constexpr auto joinFields(const std::array<GroupField<Target>, sizes>&... parts) {
  std::array<GroupField<Target>, (sizes + ...)> joined{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), joined.begin() + at), at += sizes), ...);
  return joined;
}

// A kind's own fields, then those it shares with other kinds.
template <typename Target, std::size_t count, std::size_t... sizes>
constexpr auto ownFields(const GroupField<Target> (&own)[count],
                         const std::array<GroupField<Target>, sizes>&... shared) {
  return joinFields(std::to_array(own), shared...);
}

// The three groups of a point: x at xCode, y and z at 10 and 20 above it.
template <auto where>
constexpr std::array<GroupField<TargetOf<where>>, 3> pointFields(std::int32_t xCode) {
  return {{{xCode, asCoordinate<where, 0>},
           {xCode + 10, asCoordinate<where, 1>},
           {xCode + 20, asCoordinate<where, 2>}}};
}

// The three groups of the points of a list, the x of each starting it.
template <auto list>
constexpr std::array<GroupField<TargetOf<list>>, 3> listPointFields(std::int32_t xCode) {
  return {{{xCode, asListCoordinate<list, 0>},
           {xCode + 10, asListCoordinate<list, 1>},
           {xCode + 20, asListCoordinate<list, 2>}}};
}

}  // namespace kv::dwg
