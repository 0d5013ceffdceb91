// Making the text values of loaded DXF pairs UTF-8, by the file's version and $DWGCODEPAGE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dxf/dxf_group.h"

namespace kv::dxf_internal {

// True for the group codes whose values are text in the drawing's code page (DxfGroupType::kText):
// 0-9, 100-109, 300-309, 410-419, 430-439, 470-481, 999-1003 and 1005-1009.
bool isDxfTextGroupCode(std::int32_t code);

// True when a byte of the text is 0x80 or above: ASCII text needs no conversion.
bool hasHighByte(std::string_view text);

// The Windows code page of a drawing that names none: the DXF reference's default, ANSI_1252.
inline constexpr std::uint32_t kDefaultDxfCodePage = 1252;

// The code page the text values are written in, and why that one.
struct DxfCodePage {
  enum class Source { kVersion, kNamed, kDefault, kUnknownName };
  std::uint32_t number = kDefaultDxfCodePage;
  Source source = Source::kDefault;
  // The $DWGCODEPAGE value when it names no code page this reader knows.
  std::string unknownName;
};

// The code page of the pairs: 65001 for AC1021 and later, else the one $DWGCODEPAGE names, else
// (no $DWGCODEPAGE, or one this reader does not know) ANSI_1252.
DxfCodePage dxfCodePage(std::span<const DxfGroup> pairs);

// Converts every text value holding a byte of 0x80 or above to UTF-8 and returns how many were
// converted. Throws "invalid DXF text encoding in group " + code + " for code page " + number,
// followed by " (no $DWGCODEPAGE)" or " (in place of $DWGCODEPAGE " + name + ")" when the page
// was not named, for the first value whose bytes are not valid in the page.
std::size_t convertDxfTextToUtf8(std::span<DxfGroup> pairs, const DxfCodePage& codePage);

// The import warning for text read in ANSI_1252 in place of a $DWGCODEPAGE this reader does not
// know; empty for every other code page.
std::string dxfCodePageWarning(const DxfCodePage& codePage);

}  // namespace kv::dxf_internal
