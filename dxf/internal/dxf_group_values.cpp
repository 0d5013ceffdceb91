// First-group lookups with defaults, fallbacks and the non-finite refusal.
#include "dxf/internal/dxf_group_values.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "dxf/dxf_numbers.h"

namespace kv::dxf_internal {

// A group that is present but empty gives its empty text; missing stands in only when no group has
// the code.
std::string_view dxfGroupText(const DxfRecordView& record, std::int32_t code,
                              std::string_view missing) {
  return findDxfGroup(record.groups, code).value_or(missing);
}

bool hasDxfGroup(const DxfRecordView& record, std::int32_t code) {
  return findDxfGroup(record.groups, code).has_value();
}

// Absent and unreadable are kept apart: an absent group returns defaultValue without any finite
// check, while text that is present goes through the parse that refuses non-finite values.
double dxfNumber(const DxfRecordView& record, std::int32_t code, double defaultValue,
                 double fallback) {
  const std::optional<std::string_view> text = findDxfGroup(record.groups, code);
  if (!text) return defaultValue;
  return parseFiniteDxfNumberOr(*text, code, fallback);
}

// The default is scaled too, so an absent group with default 2.5 and scale 25.4 gives 63.5. The
// product needs its own check because a finite 1e308 times 25.4 overflows to infinity.
double dxfScaledNumber(const DxfRecordView& record, std::int32_t code, double defaultValue,
                       double scale) {
  return requireFiniteDxf(dxfNumber(record, code, defaultValue) * scale, code);
}

// The default is in degrees as well: 90 comes back as about 1.5708. The factor is below 1, so it
// cannot push a finite angle out of range.
double dxfAngle(const DxfRecordView& record, std::int32_t code, double defaultDegrees) {
  return dxfNumber(record, code, defaultDegrees) * kDxfDegreesToRadians;
}

double dxfNumberAsRead(const DxfRecordView& record, std::int32_t code, double defaultValue,
                       double fallback) {
  const std::optional<std::string_view> text = findDxfGroup(record.groups, code);
  if (!text) return defaultValue;
  return parseDoubleOr(*text, fallback);
}

std::int32_t dxfInteger(const DxfRecordView& record, std::int32_t code, std::int32_t defaultValue,
                        std::int32_t fallback) {
  const std::optional<std::string_view> text = findDxfGroup(record.groups, code);
  if (!text) return defaultValue;
  return parseIntOr(*text, fallback);
}

double dxfValue(const DxfGroup& group, double fallback) {
  return parseFiniteDxfNumberOr(group.value, group.code, fallback);
}

std::int32_t dxfIntegerValue(const DxfGroup& group, std::int32_t fallback) {
  return parseIntOr(group.value, fallback);
}

// Unreadable text counts as 0.0 here, the fallback dxfValue takes when none is passed.
double dxfScaledValue(const DxfGroup& group, double scale) {
  return requireFiniteDxf(dxfValue(group) * scale, group.code);
}

double requireFiniteDxf(double value, std::int32_t code) {
  if (!std::isfinite(value))
    throw std::runtime_error("non-finite number in DXF group " + std::to_string(code));
  return value;
}

// Both coordinates are reported under the one code passed in, so the message does not tell whether
// x or y overflowed.
Vec2 requireFiniteDxf(Vec2 point, std::int32_t code) {
  return {requireFiniteDxf(point.x, code), requireFiniteDxf(point.y, code)};
}

}  // namespace kv::dxf_internal
