// Artwork interchange files built field by field, so a test can break any one of them.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv::test {

// Assembles the bytes of an artwork interchange file in memory and writes them to disk on request.
// The small methods append single fields, the larger ones compose those fields into a header, path
// or text record, and they return the builder so that calls chain in file order. Nothing is
// validated: counts, types and lengths go out as given, which lets a test produce a file that
// contradicts itself.
class ArtworkFileBuilder {
 public:
  ArtworkFileBuilder& u8(std::uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
    return *this;
  }
  // Shifting out the lowest byte first fixes the file as little-endian whatever the host is: 1
  // becomes the bytes 01 00 00 00.
  ArtworkFileBuilder& u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes_.push_back(static_cast<char>((value >> shift) & 0xFF));
    return *this;
  }
  // Writes the exact bit pattern of the double, low byte first, so NaN and infinity can be put in
  // a file as well.
  ArtworkFileBuilder& real(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8)
      bytes_.push_back(static_cast<char>((bits >> shift) & 0xFF));
    return *this;
  }
  // The length in bytes goes first and no terminator follows, so the text may itself contain zero
  // bytes.
  ArtworkFileBuilder& string(const std::string& text) {
    u32(static_cast<std::uint32_t>(text.size()));
    bytes_ += text;
    return *this;
  }
  // Appends without a length, for the file's opening mark or for deliberately broken content.
  ArtworkFileBuilder& raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }

  // The record count is stated before any record exists, so the caller has to keep it in step with
  // the records added, or make it wrong on purpose.
  ArtworkFileBuilder& header(std::uint32_t records, const std::vector<std::string>& notes = {}) {
    raw("KVART001").u32(records).u32(static_cast<std::uint32_t>(notes.size()));
    for (const std::string& note : notes)
      string(note);
    return *this;
  }
  // Record type, colour and layer.
  ArtworkFileBuilder& record(std::uint8_t type, std::uint32_t color, const std::string& layer) {
    return u8(type).u32(color).string(layer);
  }
  // The closed flag is a byte before the point count; a closed loop does not repeat its first
  // point unless the caller passes it.
  ArtworkFileBuilder& loop(const std::vector<Vec2>& points, bool closed = false) {
    u8(closed ? 1 : 0).u32(static_cast<std::uint32_t>(points.size()));
    for (const Vec2& point : points)
      real(point.x).real(point.y);
    return *this;
  }
  // One closed flag applies to all the loops. For a path that mixes open and closed ones, write
  // the record's fields and call loop for each.
  ArtworkFileBuilder& path(std::uint8_t type, std::uint32_t color, const std::string& layer,
                           const std::vector<std::vector<Vec2>>& loops, bool fill = false,
                           bool closed = false) {
    record(type, color, layer).u8(fill ? 1 : 0).u32(static_cast<std::uint32_t>(loops.size()));
    for (const std::vector<Vec2>& points : loops)
      loop(points, closed);
    return *this;
  }
  ArtworkFileBuilder& text(std::uint32_t color, const std::string& layer, Vec2 at, double height,
                           double rotation, const std::string& content) {
    return record(3, color, layer)
        .real(at.x)
        .real(at.y)
        .real(height)
        .real(rotation)
        .string(content);
  }

  const std::string& bytes() const { return bytes_; }
  // The temporary stream closes at the end of the statement, so the file is complete when this
  // returns and a converter can read it.
  void write(const std::filesystem::path& path) const {
    std::ofstream(path, std::ios::binary) << bytes_;
  }

 private:
  std::string bytes_;
};

}  // namespace kv::test
