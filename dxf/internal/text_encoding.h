// Making the text values of loaded DXF pairs UTF-8, by the file's version and $DWGCODEPAGE.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dxf/dxf_group.h"

namespace kv::dxf_internal {

// True for the group codes whose values are text: 0-9, 100-109, 300-309, 410-419, 430-439,
// 470-481 and 999-1009.
bool isDxfTextGroupCode(std::int32_t code);

// True when a byte of the text is 0x80 or above: ASCII text needs no conversion.
bool hasHighByte(std::string_view text);

// The code page of the pairs: 65001 for AC1021 and later, else the one $DWGCODEPAGE names, else
// 0. Throws "unsupported DXF $DWGCODEPAGE: " + name.
std::uint32_t dxfCodePage(std::span<const DxfGroup> pairs);

// Converts every text value holding a byte of 0x80 or above to UTF-8. Throws "invalid DXF text
// encoding in group " + code + " for code page " + number (or " (missing $DWGCODEPAGE)").
void convertDxfTextToUtf8(std::span<DxfGroup> pairs, std::uint32_t codePage);

}  // namespace kv::dxf_internal
