// Making the text values of loaded DXF pairs UTF-8, by the file's version and $DWGCODEPAGE.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dxf/dxf_group.h"

namespace kv::dxf_internal {

// True for the group codes whose values are text: 0-9, 100-109, 300-309, 410-419, 430-439,
// 470-481 and 999-1009.
bool isDxfTextGroupCode(std::int32_t code);

// True when a byte of the text is 0x80 or above: ASCII text needs no conversion.
bool hasHighByte(std::string_view text);

// The code page the text values are written in.
struct DxfCodePage {
  std::uint32_t number = 0;  // 0: none named
  // A $DWGCODEPAGE value naming no code page this reader knows; number is then 0.
  std::string unsupportedName;
};

// The code page of the pairs: 65001 for AC1021 and later, else the one $DWGCODEPAGE names, else
// none.
DxfCodePage dxfCodePage(std::span<const DxfGroup> pairs);

// Converts every text value holding a byte of 0x80 or above to UTF-8. Throws "unsupported DXF
// $DWGCODEPAGE: " + name for the first such value when the file names a code page this reader
// does not know (text of ASCII bytes only reads the same in every code page, so such a file
// opens), else "invalid DXF text encoding in group " + code + " for code page " + number (or
// " (missing $DWGCODEPAGE)").
void convertDxfTextToUtf8(std::span<DxfGroup> pairs, const DxfCodePage& codePage);

}  // namespace kv::dxf_internal
