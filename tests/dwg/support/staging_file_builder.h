// Builds staging files byte by byte in tests, so every field and every malformed case can be
// made on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/crc32.h"

namespace kv::test {

class StagingFileBuilder {
 public:
  std::uint32_t version = 27;
  std::uint32_t headerLength = 56;
  std::uint64_t requestId = 0;
  std::uint64_t sourceHash = 0;
  std::uint64_t entityCount = 0;
  std::uint32_t layerCount = 0;
  std::uint32_t definitionCount = 0;
  std::string magic = std::string("KVDWG01", 8);
  // When set, written instead of the payload's real CRC.
  bool overrideCrc = false;
  std::uint32_t crc = 0;

  StagingFileBuilder& u8(std::uint8_t v) { return put(v, 1); }
  StagingFileBuilder& u16(std::uint16_t v) { return put(v, 2); }
  StagingFileBuilder& i16(std::int16_t v) { return put(static_cast<std::uint16_t>(v), 2); }
  StagingFileBuilder& u32(std::uint32_t v) { return put(v, 4); }
  StagingFileBuilder& i32(std::int32_t v) { return put(static_cast<std::uint32_t>(v), 4); }
  StagingFileBuilder& u64(std::uint64_t v) { return put(v, 8); }
  StagingFileBuilder& f64(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    return put(bits, 8);
  }
  StagingFileBuilder& pt(double x, double y) { return f64(x).f64(y); }
  StagingFileBuilder& bytes(std::string_view raw) {
    payload_.insert(payload_.end(), raw.begin(), raw.end());
    return *this;
  }
  StagingFileBuilder& str(std::string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    return bytes(text);
  }

  // File offset of the next payload byte.
  std::size_t offset() const { return 56 + payload_.size(); }

  // A layer record of the builder's version with flags on and plot.
  StagingFileBuilder& layer(std::string_view name) {
    str(name).u32(0xFFFFFF).u8(9);
    if (version >= 5) str("");
    if (version >= 14) i16(-32768).u8(0).i16(-3).u8(0).str("");
    return *this;
  }
  // A block definition record of the builder's version.
  StagingFileBuilder& block(std::string_view name, double x = 0.0, double y = 0.0) {
    str(name).pt(x, y).str("");
    if (version >= 8) u8(0).str("");
    if (version >= 17) i32(-1);
    if (version >= 23) f64(0.0);
    return *this;
  }
  // A reference definition record (version 8 or later) recording path, an overlay when asked.
  StagingFileBuilder& referenceBlock(std::string_view name, std::string_view handle,
                                     std::string_view path, bool overlay = false) {
    str(name).pt(0.0, 0.0).str(handle).u8(overlay ? 3 : 1).str(path);
    if (version >= 17) i32(-1);
    if (version >= 23) f64(0.0);
    return *this;
  }
  // A version-27 INSERT of one unscaled cell at (x, y), without clip or attributes.
  StagingFileBuilder& insert(std::int32_t definition, double x, double y, std::string_view handle,
                             std::int32_t owner = -1) {
    prefix(8, 0, owner, handle).pt(x, y).f64(1.0).f64(1.0).f64(0.0).i32(definition);
    pt(1.0, 0.0).pt(0.0, 1.0).i32(1).i32(1).f64(0.0).f64(0.0).u8(0).u32(0);
    return u32(0).i32(-1).noSource();
  }
  // The global and entity linetype scales the version carries.
  StagingFileBuilder& scales(double global = 1.0, double entity = 1.0) {
    if (version >= 5) f64(global);
    if (version >= 7) f64(entity);
    return *this;
  }
  // An entity prefix: colour by layer, linetype by layer.
  StagingFileBuilder& prefix(std::uint8_t type, std::uint32_t layer = 0, std::int32_t owner = -1,
                             std::string_view handle = "1A", std::uint8_t flags = 5,
                             std::uint16_t linetype = 0, double linetypeScale = 1.0) {
    u8(type).u8(flags).u16(linetype);
    if (version >= 7) f64(linetypeScale);
    // Red: its RGB, or from version 28 on its colour index.
    u32(layer).u32(version >= 28 ? 1 : 0xFF0000).i32(owner).str(handle);
    if (version >= 21) u64(0x1A);
    return *this;
  }
  // The trailing source payload of kind 0, where the version carries one.
  StagingFileBuilder& noSource() {
    if (version >= 22) u8(0);
    return *this;
  }

  std::string build() const {
    std::string out(56, '\0');
    std::memcpy(out.data(), magic.data(), magic.size() < 8 ? magic.size() : 8);
    store(out, 8, version, 4);
    store(out, 12, headerLength, 4);
    store(out, 16, requestId, 8);
    store(out, 24, sourceHash, 8);
    store(out, 32, entityCount, 8);
    store(out, 40, layerCount, 4);
    store(out, 44, definitionCount, 4);
    std::uint32_t sum = 0xFFFFFFFFu;
    kv::crc32Update(sum, payload_.data(), payload_.size());
    store(out, 48, overrideCrc ? crc : (sum ^ 0xFFFFFFFFu), 4);
    out.append(payload_.begin(), payload_.end());
    return out;
  }

  static void write(const std::filesystem::path& path, std::string_view content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  void writeTo(const std::filesystem::path& path) const { write(path, build()); }

 private:
  StagingFileBuilder& put(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
      payload_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  static void store(std::string& out, std::size_t at, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
      out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

  std::vector<char> payload_;
};

}  // namespace kv::test
