// A DIMENSION's own values for its dimension style's variables, carried in its XDATA, and the
// style they make of the DIMSTYLE record they override.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store/dimension_metadata.h"
#include "dxf/dxf_group.h"

namespace kv {

struct ParsedDxf;

// A dimension style has fewer than a hundred variables; more pairs than this are not a style.
inline constexpr std::size_t kMaxDxfDimStyleOverrides = 128;

// The overrides in a DIMENSION's groups: the "DSTYLE" list of its "ACAD" XDATA, 1002 "{", pairs
// of a 1070 group holding a DIMSTYLE group code and one XDATA value group (1040, 1070, 1071,
// 1000 or 1005), 1002 "}". Each comes back as a group of that DIMSTYLE code with its own copy of
// the value, in file order. A list that is not closed gives none; a code without a value, and a
// value that is no number for a code that holds a number, are left out.
std::vector<DxfGroup> readDxfDimStyleOverrides(std::span<const DxfGroup> groups);

// The style named styleName as parsed.dimStyles holds it, but read with the overrides in place
// of its DIMSTYLE record's groups of the same codes, by the same rules. Missing when the table
// has no such style.
std::optional<DimensionMetadata> dxfDimStyleWithOverrides(const ParsedDxf& parsed,
                                                          std::string_view styleName,
                                                          std::span<const DxfGroup> overrides);

// The style of a DIMSTYLE record that sets nothing but the overrides: every variable's default.
DimensionMetadata dxfDefaultDimStyleWithOverrides(const ParsedDxf& parsed,
                                                  std::span<const DxfGroup> overrides);

// The style of a DIMSTYLE record whose variables are kept by name, as the program's own table and
// a DWG keep them ("TextHeight", "ScaleFactor", "ArrowSize", "PostFix", ...; "True" and "False"
// for a switch): read by the rules a DXF DIMSTYLE record of the same values is read by, in the
// drawing's own units, a variable left out taking its default. Names it does not know are left
// out.
DimensionMetadata dimStyleOfNamedVariables(
    std::span<const std::pair<std::string, std::string>> variables);

}  // namespace kv
