/*
 * Turns the raw bytes of an SHX file into a sorted list of shapes and draws single characters from
 * it. Parsing finds the 0x1A byte that ends the header text, picks one of three readers by a
 * keyword in that text, and hands it the marker position p, from which the reader derives its
 * field offsets. The readers append shapes in file order; sorting by code afterwards is what makes
 * the binary search by code valid. Drawing passes the font itself to a ShapeInterpreter, so parse
 * must have succeeded before a glyph is requested.
 */
#include "text/shx/shx_font.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "text/shx/shape_interpreter.h"

namespace kv::shx::vector_text {
namespace {

// The header text ends at the first 0x1A found within this many bytes.
constexpr std::size_t kHeaderSearchBytes = 64;
// The 16-bit field right after the 0x1A must equal this; readBigfont walks its index in steps of 8
// bytes.
constexpr std::size_t kBigfontHeaderLength = 8;
constexpr std::size_t kMaxBigfontEscapeRanges = 256;

// Little-endian: bytes 34 12 give 0x1234. There is no bounds check, so callers first prove that at
// + 1 lies inside the file, or at + 3 for u32.
std::uint32_t u16(std::span<const std::uint8_t> file, std::size_t at) {
  return static_cast<std::uint32_t>(file[at]) | (static_cast<std::uint32_t>(file[at + 1]) << 8);
}

std::uint32_t u32(std::span<const std::uint8_t> file, std::size_t at) {
  return u16(file, at) | (u16(file, at + 2) << 16);
}

// Appends the shape held in body (name, 0, bytes). False when the body holds no 0 byte.
bool addShape(std::vector<Shape>& shapes, std::uint32_t code, std::span<const std::uint8_t> body) {
  // The first 0 splits the body: 'A', 0, 5, 0 becomes name "A" and bytes {5, 0}. A leading 0 gives
  // an empty name, a trailing one empty bytes.
  const auto zero = std::find(body.begin(), body.end(), std::uint8_t{0});
  if (zero == body.end()) return false;
  shapes.push_back(Shape{code, std::vector<std::uint8_t>(zero + 1, body.end()),
                         std::string(body.begin(), zero)});
  return true;
}

// The index holds a code and a length per shape but no offset, so a body's place is the sum of the
// lengths before it. With p = 24 and two shapes, the index starts at 31 and the first body at 39.
bool readShapeFile(std::span<const std::uint8_t> file, std::size_t p, std::vector<Shape>& shapes) {
  const std::size_t size = file.size();
  if (p + 7 > size) return false;
  const std::size_t count = u16(file, p + 5);
  const std::size_t index = p + 7;
  if (index + 4 * count > size) return false;
  std::size_t at = index + 4 * count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t code = u16(file, index + 4 * i);
    const std::size_t length = u16(file, index + 4 * i + 2);
    // A zero length or a body running past the end fails the whole file, since later positions
    // depend on this one.
    if (length == 0 || at + length > size) return false;
    addShape(shapes, code, file.subspan(at, length));  // without a 0 it is skipped
    at += length;
  }
  return true;
}

// Unlike the other two readers, this one takes a body's absolute file offset from its index entry,
// so bodies may lie in any order. The escape ranges, 4 bytes apiece, are stepped over unread.
bool readBigfont(std::span<const std::uint8_t> file, std::size_t p, std::vector<Shape>& shapes) {
  const std::size_t size = file.size();
  if (p + 7 > size) return false;
  if (u16(file, p + 1) != kBigfontHeaderLength) return false;
  const std::size_t count = u16(file, p + 3);
  const std::size_t ranges = u16(file, p + 5);
  if (ranges > kMaxBigfontEscapeRanges) return false;
  const std::size_t index = p + 7 + 4 * ranges;
  if (index > size || index + 8 * count > size) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = index + 8 * i;
    const std::uint32_t code = u16(file, entry);
    const std::size_t length = u16(file, entry + 2);
    const std::size_t offset = u32(file, entry + 4);
    // An empty entry is passed over before its offset is checked.
    if (length == 0) continue;
    // Testing offset first keeps size - offset from wrapping below zero.
    if (offset > size || length > size - offset) return false;
    if (!addShape(shapes, code, file.subspan(offset, length))) return false;
  }
  return true;
}

// There is no index: code and length stand directly before their body. With p = 25 the first
// record starts at 28; a length of 10 puts its body at 32 and the next record at 42.
bool readUnifont(std::span<const std::uint8_t> file, std::size_t p, std::vector<Shape>& shapes) {
  const std::size_t size = file.size();
  if (p + 3 > size) return false;
  const std::size_t count = u16(file, p + 1);
  std::size_t at = p + 3;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + 4 > size) return false;
    const std::uint32_t code = u16(file, at);
    const std::size_t length = u16(file, at + 2);
    at += 4;
    if (length == 0 || at + length > size) return false;
    addShape(shapes, code, file.subspan(at, length));  // without a 0 it is skipped
    at += length;
  }
  return true;
}

}  // namespace

bool Font::parse(std::span<const std::uint8_t> file) {
  // Results of an earlier parse are dropped first, so a reused Font doesn't mix two files.
  shapes.clear();
  isShapeFile = false;
  isBigfont = false;
  above = 10.0;
  below = 0.0;
  if (file.size() < kMinShxFileBytes || file.size() > kMaxShxFileBytes) return false;

  const std::size_t searched = std::min(file.size(), kHeaderSearchBytes);
  const auto marker = std::find(file.begin(), file.begin() + searched, std::uint8_t{0x1A});
  if (marker == file.begin() + searched) return false;
  const std::size_t p = static_cast<std::size_t>(marker - file.begin());
  const std::string_view header(reinterpret_cast<const char*>(file.data()), p);
  if (header.size() < 10 || !header.starts_with("AutoCAD-86")) return false;

  bool read = false;
  if (header.find("shapes") != std::string_view::npos) {
    isShapeFile = true;
    read = readShapeFile(file, p, shapes);
  } else if (header.find("bigfont") != std::string_view::npos) {
    isBigfont = true;
    read = readBigfont(file, p, shapes);
  } else if (header.find("unifont") != std::string_view::npos) {
    read = readUnifont(file, p, shapes);
  }
  if (!read) return false;

  // findShape's binary search and the early break in the loop below both depend on this order.
  std::sort(shapes.begin(), shapes.end(),
            [](const Shape& a, const Shape& b) { return a.code < b.code; });
  for (const Shape& shape : shapes) {
    if (shape.code != 0) break;
    // Shape 0 carries the font's metrics: bytes {21, 7} set above to 21 and below to 7. When it is
    // missing, empty or starts with 0, the defaults of 10 and 0 stay.
    if (shape.bytes.empty() || shape.bytes[0] == 0) continue;
    above = shape.bytes[0];
    if (shape.bytes.size() > 1) below = shape.bytes[1];
  }
  return !shapes.empty();
}

const Shape* Font::findShape(std::uint32_t code) const {
  const auto it = std::lower_bound(shapes.begin(), shapes.end(), code,
                                   [](const Shape& s, std::uint32_t c) { return s.code < c; });
  return it != shapes.end() && it->code == code ? &*it : nullptr;
}

const Shape* Font::findShapeNamed(std::string_view name) const {
  // Only a to z are folded, so other bytes in a name must match exactly, whatever the locale.
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  const auto sameName = [&](const Shape& shape) {
    return std::equal(shape.name.begin(), shape.name.end(), name.begin(), name.end(),
                      [&](char a, char b) { return upper(a) == upper(b); });
  };
  const auto it = std::find_if(shapes.begin(), shapes.end(), sameName);
  return it != shapes.end() ? &*it : nullptr;
}

bool Font::hasShape(std::uint32_t code) const {
  return findShape(code) != nullptr;
}

bool Font::glyph(std::uint32_t code, Glyph& out) const {
  out.segments.clear();
  out.advance = 0.0;
  out.valid = false;
  ShapeInterpreter interpreter(*this, out);
  // A run that ends with entries left on the interpreter's stack counts as failed, and out then
  // keeps valid false and advance 0.
  if (!interpreter.run(code, 0) || !interpreter.stackEmpty()) return false;
  out.advance = interpreter.x();
  out.valid = true;
  return true;
}

}  // namespace kv::shx::vector_text
