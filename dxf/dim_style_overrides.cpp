// A DIMENSION's own values for its dimension style's variables, carried in its XDATA, and the
// style they make of the DIMSTYLE record they override.
#include "dxf/dim_style_overrides.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/text/ascii_upper.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"

namespace kv {
namespace {

constexpr std::int32_t kXdataApplication = 1001;
constexpr std::int32_t kXdataString = 1000;
constexpr std::int32_t kXdataBrace = 1002;
constexpr std::int32_t kXdataInteger = 1070;

bool isXdataValue(std::int32_t code) {
  return code == kXdataString || code == 1005 || code == 1040 || code == kXdataInteger ||
         code == 1071;
}

// DIMSTYLE groups below 10 (DIMPOST, DIMAPOST, the arrow block names) and from 300 to 369 (the
// handles of the text style and the arrow blocks) hold text; all others hold numbers.
bool holdsText(std::int32_t code) {
  return code < 10 || (code >= 300 && code < 370);
}

bool isNumber(std::string_view text) {
  return std::isfinite(parseDoubleOr(text, std::numeric_limits<double>::quiet_NaN()));
}

bool isGroup(const DxfGroup& group, std::int32_t code, std::string_view upperKeyword) {
  return group.code == code && dxf_internal::equalsKeyword(trimDxfLine(group.value), upperKeyword);
}

// The index of the group after the "{" that opens the DSTYLE list of the ACAD application, or
// groups.size() when there is none.
std::size_t dimStyleListStart(std::span<const DxfGroup> groups) {
  bool inAcad = false;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const DxfGroup& group = groups[i];
    if (group.code == kXdataApplication) {
      inAcad = dxf_internal::equalsKeyword(trimDxfLine(group.value), "ACAD");
      continue;
    }
    if (inAcad && isGroup(group, kXdataString, "DSTYLE") && i + 1 < groups.size() &&
        isGroup(groups[i + 1], kXdataBrace, "{"))
      return i + 2;
  }
  return groups.size();
}

// The DIMSTYLE group of each variable a style keeps by name, with the other names it goes by.
constexpr struct {
  std::int32_t code;
  std::string_view names[2];
} kNamedVariables[] = {
    {40, {"ScaleFactor", ""}},
    {41, {"ArrowSize", ""}},
    {42, {"ExtensionLineOffset", "ExtensionOffset"}},
    {44, {"ExtensionLineExtension", "ExtensionLineOverrun"}},
    {46, {"DimensionLineExtension", ""}},
    {140, {"TextHeight", ""}},
    {144, {"LinearScaleFactor", ""}},
    {147, {"DimensionLineGap", "TextGap"}},
    {271, {"DecimalPlaces", "LinearPrecision"}},
    {77, {"TextVerticalPlacement", "TextVerticalAlignment"}},
    {73, {"TextInsideHorizontal", ""}},
    {74, {"TextOutsideHorizontal", ""}},
    {280, {"TextHorizontalJustification", "TextJustification"}},
    {279, {"TextMovement", "TextMove"}},
    {289, {"FitOptions", "TextFit"}},
    {78, {"ZeroSuppression", ""}},
    {71, {"ToleranceEnabled", ""}},
    {72, {"LimitsEnabled", ""}},
    {3, {"PostFix", ""}},
};

std::optional<std::int32_t> codeOfVariable(std::string_view name) {
  for (const auto& variable : kNamedVariables)
    for (const std::string_view known : variable.names)
      if (!known.empty() && known == name) return variable.code;
  return std::nullopt;
}

}  // namespace

std::vector<DxfGroup> readDxfDimStyleOverrides(std::span<const DxfGroup> groups) {
  std::vector<DxfGroup> overrides;
  std::size_t i = dimStyleListStart(groups);
  while (i < groups.size()) {
    const DxfGroup& group = groups[i];
    if (isGroup(group, kXdataBrace, "}")) return overrides;
    // Another application's data or a nested list: the list was never closed.
    if (group.code == kXdataApplication || group.code == kXdataBrace) break;
    ++i;
    if (group.code != kXdataInteger) continue;  // a stray value where a code belongs
    if (i == groups.size() || !isXdataValue(groups[i].code)) continue;  // a code without value
    const std::int32_t code = parseIntOr(group.value, -1);
    const std::string_view value = trimDxfLine(groups[i].value);
    ++i;
    if (code < 0 || (!holdsText(code) && !isNumber(value))) continue;
    if (overrides.size() == kMaxDxfDimStyleOverrides) continue;
    overrides.push_back({code, DxfValue(value)});
  }
  return {};
}

std::optional<DimensionMetadata> dxfDimStyleWithOverrides(const ParsedDxf& parsed,
                                                          std::string_view styleName,
                                                          std::span<const DxfGroup> overrides) {
  const std::string key = asciiUpperCopy(styleName);
  const auto style = parsed.dimStyles.find(key);
  if (style == parsed.dimStyles.end()) return std::nullopt;
  const auto record = parsed.dimStyleRecords.find(key);
  if (overrides.empty() || record == parsed.dimStyleRecords.end()) return style->second;
  // The record's reading takes the first group of each code, so the overrides go in front.
  std::vector<DxfGroup> groups(overrides.begin(), overrides.end());
  groups.insert(groups.end(), record->second.begin(), record->second.end());
  DimensionMetadata overridden =
      dxf_internal::readDimStyleValues(DxfRecordView("DIMSTYLE", groups), parsed);
  dxf_internal::finishDimStyle(overridden, parsed);
  return overridden;
}

DimensionMetadata dxfDefaultDimStyleWithOverrides(const ParsedDxf& parsed,
                                                  std::span<const DxfGroup> overrides) {
  DimensionMetadata style =
      dxf_internal::readDimStyleValues(DxfRecordView("DIMSTYLE", overrides), parsed);
  dxf_internal::finishDimStyle(style, parsed);
  return style;
}

DimensionMetadata dimStyleOfNamedVariables(
    std::span<const std::pair<std::string, std::string>> variables) {
  std::vector<DxfGroup> groups;
  groups.reserve(variables.size());
  for (const auto& [name, value] : variables) {
    const std::optional<std::int32_t> code = codeOfVariable(name);
    if (!code) continue;
    if (value == "True" || value == "False")
      groups.push_back({*code, DxfValue(value == "True" ? "1" : "0")});
    else
      groups.push_back({*code, DxfValue(value)});
  }
  // Lengths stay in the drawing's units: a parsed drawing in millimetres scales them by 1.
  const ParsedDxf drawing;
  DimensionMetadata style =
      dxf_internal::readDimStyleValues(DxfRecordView("DIMSTYLE", groups), drawing);
  dxf_internal::finishDimStyle(style, drawing);
  return style;
}

}  // namespace kv
