// A binary DXF file as the group pairs an ASCII reading of the same drawing gives.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "dxf/dxf_group.h"
#include "platform/fs/large_file_read.h"

namespace kv::dxf_internal {

// The first bytes of a binary DXF file: the title, CR LF, SUB and NUL.
inline constexpr std::string_view kBinaryDxfSentinel{"AutoCAD Binary DXF\r\n\x1A\0", 22};

// True when the bytes begin with the binary sentinel.
bool isBinaryDxf(std::string_view bytes);

// Appends the group pairs of a binary DXF file (sentinel included) to out, each value as the
// ASCII form writes it: strings trimmed as dxfGroupValueText does (no code-page conversion),
// doubles in their shortest round-trip form, integers and booleans in decimal, binary chunks in
// upper-case hexadecimal. The values borrow the returned bytes, which must outlive them. Group
// codes take one byte (255, then two bytes, for a larger code), or two bytes when the first pair
// opens with a two-byte code 0; the pairs end after the first "0" / "EOF" pair or with the data.
// Throws, naming the offset from the start of the file: "truncated binary DXF group code at
// byte N", "unknown binary DXF group code C at byte N" (a code of no value type),
// "truncated binary DXF value of group C at byte N", "unterminated binary DXF string of group C
// at byte N" (no NUL before the end), and "empty DXF" for a file of no pairs.
platform::FileBytes tokenizeBinaryDxfPairs(std::span<const std::byte> data,
                                           std::vector<DxfGroup>& out);

}  // namespace kv::dxf_internal
