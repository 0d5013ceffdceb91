// Builds small SHX files of the three kinds in memory from (code, name, bytes) lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::shx::test {

// The fields are written as given, with no check, so a spec can also describe a broken definition.
struct ShapeSpec {
  std::uint32_t code = 0;
  std::string name;
  std::vector<std::uint8_t> bytes;  // definition bytes, usually ending in 0
  bool withNameTerminator = true;   // false leaves out the 0 after the name
};

enum class ShxKind { shapes, bigfont, unifont };

// Low byte first: 0xB0A1 becomes A1 B0. Bits above 16 are dropped silently, so a code, count or
// length over 0xFFFF wraps.
inline void putU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  putU16(out, v & 0xFFFF);
  putU16(out, v >> 16);
}

// The lengths stored in a file cover this whole body, name and terminator included: "A" with
// {0x10, 0x00} gives 41 00 10 00, length 4.
inline std::vector<std::uint8_t> shapeBody(const ShapeSpec& s) {
  std::vector<std::uint8_t> body(s.name.begin(), s.name.end());
  if (s.withNameTerminator) body.push_back(0);
  body.insert(body.end(), s.bytes.begin(), s.bytes.end());
  return body;
}

inline std::vector<std::uint8_t> headerOf(ShxKind kind) {
  const std::string text = kind == ShxKind::shapes    ? "AutoCAD-86 shapes 1.0\r\n"
                           : kind == ShxKind::bigfont ? "AutoCAD-86 bigfont 1.0\r\n"
                                                      : "AutoCAD-86 unifont 1.0\r\n";
  std::vector<std::uint8_t> out(text.begin(), text.end());
  out.push_back(0x1A);
  return out;
}

// A whole file; headerText, when not empty, replaces the kind's own header (without the 0x1A).
inline std::vector<std::uint8_t> buildShx(ShxKind kind, const std::vector<ShapeSpec>& shapes,
                                          const std::string& headerText = {},
                                          std::uint32_t escapeRanges = 0) {
  std::vector<std::uint8_t> out;
  if (headerText.empty()) {
    out = headerOf(kind);
  } else {
    out.assign(headerText.begin(), headerText.end());
    out.push_back(0x1A);
  }
  const auto count = static_cast<std::uint32_t>(shapes.size());
  if (kind == ShxKind::shapes) {
    putU16(out, 0);
    putU16(out, 0);
    // The count lands 5 bytes after the 0x1A and the index 7 bytes after it; tests that damage
    // bytes in place depend on these distances.
    putU16(out, count);
    for (const ShapeSpec& s : shapes) {
      putU16(out, s.code);
      putU16(out, static_cast<std::uint32_t>(shapeBody(s).size()));
    }
    // No offsets are stored in this kind, so the bodies must follow in index order without gaps.
    for (const ShapeSpec& s : shapes) {
      const auto body = shapeBody(s);
      out.insert(out.end(), body.begin(), body.end());
    }
  } else if (kind == ShxKind::bigfont) {
    putU16(out, 8);
    putU16(out, count);
    putU16(out, escapeRanges);
    for (std::uint32_t r = 0; r < escapeRanges; ++r) {
      putU16(out, 0x81);
      putU16(out, 0x9F);
    }
    // The first body starts right behind the index of 8-byte entries. With 31 bytes written and
    // two shapes that is 31 + 16 = 47; an escape range moves it by 4.
    auto offset = static_cast<std::uint32_t>(out.size() + 8 * shapes.size());
    for (const ShapeSpec& s : shapes) {
      const auto length = static_cast<std::uint32_t>(shapeBody(s).size());
      putU16(out, s.code);
      putU16(out, length);
      putU32(out, offset);
      offset += length;
    }
    for (const ShapeSpec& s : shapes) {
      const auto body = shapeBody(s);
      out.insert(out.end(), body.begin(), body.end());
    }
  } else {
    // There is no separate index: each body directly follows its own code and length, and the
    // first record starts 3 bytes after the 0x1A.
    putU16(out, count);
    for (const ShapeSpec& s : shapes) {
      const auto body = shapeBody(s);
      putU16(out, s.code);
      putU16(out, static_cast<std::uint32_t>(body.size()));
      out.insert(out.end(), body.begin(), body.end());
    }
  }
  return out;
}

}  // namespace kv::shx::test
