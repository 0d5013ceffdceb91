// One SHX font file read into its shapes, and one character of it turned into stroke segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::shx {

// One straight stroke from (x0, y0) to (x1, y1) in font units.
struct StrokeSegment {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
};

}  // namespace kv::shx

namespace kv::shx::vector_text {

// Files outside these sizes are refused before anything else is read.
inline constexpr std::size_t kMinShxFileBytes = 30;
inline constexpr std::size_t kMaxShxFileBytes = 32u * 1024u * 1024u;

struct Shape {
  std::uint32_t code = 0;
  std::vector<std::uint8_t> bytes;  // the definition bytes after the shape name and its 0
  std::string name;                 // the shape name as the file holds it
};

struct Glyph {
  std::vector<StrokeSegment> segments;
  double advance = 0.0;  // the pen's x when the definition ended
  bool valid = false;
};

// A shape file, big font or Unicode font. Filled once by parse and read-only afterwards, so
// several threads may draw glyphs of one font at once.
struct Font {
  std::vector<Shape> shapes;  // sorted by code ascending
  bool isShapeFile = false;
  bool isBigfont = false;  // a Unicode font has both flags false
  double above = 10.0;
  double below = 0.0;

  // Reads the whole file. False leaves a font that must not be used.
  bool parse(std::span<const std::uint8_t> file);
  bool hasShape(std::uint32_t code) const;
  // The shape with exactly this code, or nullptr.
  const Shape* findShape(std::uint32_t code) const;
  // The first shape of this name in ASCII letters of either case, or nullptr.
  const Shape* findShapeNamed(std::string_view name) const;
  // Interprets one character. On false the glyph's segments are partial and must be dropped.
  bool glyph(std::uint32_t code, Glyph& out) const;
};

}  // namespace kv::shx::vector_text
