// The benchmark's SHX font and texts, made in code: 95 printable ASCII glyphs of lines and
// octant arcs in the shape-file layout (with the "EOF" trailer other readers expect), and texts
// of printable ASCII from a fixed 64-bit LCG that the Python peer repeats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::bench {

inline void putU16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Glyph k (code 32 + k): a push, a pen move, an arc of 1 to 4 octants, a vector, a pop and a
// pen-up move to x = 8, so every glyph but the space draws 3 to 38 strokes and advances 8.
inline std::string benchGlyph(std::uint32_t k) {
  if (k == 0) return {2, 8, 8, 0, 0};
  return {1,
          5,
          8,
          static_cast<char>(1 + k % 3),
          static_cast<char>(1 + k % 5),
          10,
          static_cast<char>(2 + k % 3),
          static_cast<char>(((k % 8) << 4) | (1 + k % 4)),
          static_cast<char>(0x30 | (k % 16)),
          6,
          2,
          8,
          8,
          0,
          0};
}

inline std::string benchFont() {
  std::vector<std::pair<std::uint32_t, std::string>> shapes{
      {0, std::string("bench\0", 6) + std::string{10, 2, 0, 0}}};
  for (std::uint32_t k = 0; k < 95; ++k) {
    std::string body = std::to_string(k);
    body += '\0';
    body += benchGlyph(k);
    shapes.push_back({32 + k, std::move(body)});
  }
  std::string out = "AutoCAD-86 shapes 1.0\r\n\x1A";
  putU16(out, shapes.front().first);
  putU16(out, shapes.back().first);
  putU16(out, static_cast<std::uint32_t>(shapes.size()));
  for (const auto& [code, body] : shapes) {
    putU16(out, code);
    putU16(out, static_cast<std::uint32_t>(body.size()));
  }
  for (const auto& shape : shapes)
    out += shape.second;
  return out + "EOF";
}

// count texts of length characters 32..126: c = 32 + (x >> 33) % 95 after each LCG step.
inline std::vector<std::string> benchTexts(std::size_t count, std::size_t length) {
  std::uint64_t x = 0x2545F4914F6CDD1Dull;
  std::vector<std::string> texts(count);
  for (std::string& text : texts) {
    for (std::size_t i = 0; i < length; ++i) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      text += static_cast<char>(32 + (x >> 33) % 95);
    }
  }
  return texts;
}

}  // namespace kv::bench
