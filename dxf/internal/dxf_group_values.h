// The group reading every reader of DXF entity records shares (the entity decoders and the DWG
// writer's): the first group of a code, a default when it is absent and a fallback when its text
// is no number, and the values of single groups.
#pragma once

#include <cstdint>
#include <numbers>
#include <string_view>

#include "core/geometry/vec2.h"
#include "dxf/dxf_group.h"

namespace kv::dxf_internal {

inline constexpr double kDxfDegreesToRadians = std::numbers::pi / 180.0;

// The value of the first group with the code, or missing.
std::string_view dxfGroupText(const DxfRecordView& record, std::int32_t code,
                              std::string_view missing = {});

bool hasDxfGroup(const DxfRecordView& record, std::int32_t code);

// The group as a number: defaultValue when absent, fallback when its text is no number. A value
// that is not finite (or overflows, scaled or not) throws "non-finite number in DXF group N"
// so that neither NaN nor infinity reaches a loop or the store.
double dxfNumber(const DxfRecordView& record, std::int32_t code, double defaultValue,
                 double fallback);
inline double dxfNumber(const DxfRecordView& record, std::int32_t code, double defaultValue) {
  return dxfNumber(record, code, defaultValue, defaultValue);
}
double dxfScaledNumber(const DxfRecordView& record, std::int32_t code, double defaultValue,
                       double scale);
// Degrees in the file, radians out.
double dxfAngle(const DxfRecordView& record, std::int32_t code, double defaultDegrees = 0.0);

// The group as the C library reads it, non-finite values included, for the kinds that refuse
// such values with messages of their own.
double dxfNumberAsRead(const DxfRecordView& record, std::int32_t code, double defaultValue,
                       double fallback);

// The group as a decimal integer: defaultValue when absent, fallback when it is no integer.
std::int32_t dxfInteger(const DxfRecordView& record, std::int32_t code, std::int32_t defaultValue,
                        std::int32_t fallback);

// A single value of a group met while walking the groups; throws like dxfNumber.
double dxfValue(const DxfGroup& group, double fallback = 0.0);
// The same as a decimal integer; fallback when it is no integer.
std::int32_t dxfIntegerValue(const DxfGroup& group, std::int32_t fallback = 0);
double dxfScaledValue(const DxfGroup& group, double scale);

// Throws the non-finite message for the group unless value is finite (products of read values).
double requireFiniteDxf(double value, std::int32_t code);
// The same for a computed point (an object point mapped to the world can overflow).
Vec2 requireFiniteDxf(Vec2 point, std::int32_t code);

}  // namespace kv::dxf_internal
