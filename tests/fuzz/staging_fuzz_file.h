// Turns a fuzz input into a staging file on disk for the targets that read staging files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/codec/crc32.h"

namespace kv::fuzz {

// Writes the input to one scratch file per process and returns its path. The payload CRC is set
// right before the file is written, so mutations reach the records instead of stopping at the
// checksum.
inline std::filesystem::path writeStagingFuzzFile(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-staging-fuzz-XXXXXX");
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern) / "document.kvdwg";
  }();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= 56) {
    std::uint32_t crc = 0xFFFFFFFFu;
    crc32Update(crc, bytes.data() + 56, bytes.size() - 56);
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
      bytes[48 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace kv::fuzz
