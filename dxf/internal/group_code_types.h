// What the value of each DXF group code holds, by the ranges of the DXF reference.
#pragma once

#include <cstdint>

namespace kv::dxf_internal {

// The value of a group: text in either form of the file; in a binary DXF file, numbers of a
// fixed width, a one-byte boolean or a chunk of bytes, which the ASCII form writes as decimal or
// hexadecimal text.
enum class DxfGroupType : std::uint8_t {
  kText,       // text in the drawing's code page
  kHandle,     // hexadecimal text of a handle, never in a code page
  kDouble,     // 8-byte IEEE double
  kInt16,      // 16-bit signed integer
  kInt32,      // 32-bit signed integer
  kInt64,      // 64-bit signed integer
  kBoolean,    // one byte
  kChunk,      // a length byte, then up to 255 bytes, written as hexadecimal text
  kUndefined,  // a code the reference assigns no value to
};

// The type of the group code's value: text for 0-9, 100-109, 300-309, 410-419, 430-439,
// 470-481, 999-1003 and 1005-1009; handles for 320-369 and 390-399; doubles for 10-59, 110-149,
// 210-239, 460-469 and 1010-1059; 16-bit integers for 60-79, 170-179, 270-289, 370-389, 400-409
// and 1060-1070; 32-bit for 90-99, 420-429, 440-459 and 1071; 64-bit for 160-169; booleans for
// 290-299; chunks for 310-319 and 1004; undefined for every other code.
DxfGroupType dxfGroupType(std::int32_t code);

}  // namespace kv::dxf_internal
