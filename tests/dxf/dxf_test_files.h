// Writing small DXF files for the reader tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

namespace kv::test {

// Group pairs as DXF text, one LF after every line.
inline std::string dxfText(std::initializer_list<std::pair<std::int32_t, std::string>> pairs) {
  std::string text;
  for (const auto& [code, value] : pairs)
    text += std::to_string(code) + "\n" + value + "\n";
  return text;
}

inline std::filesystem::path writeFile(const std::filesystem::path& path,
                                       const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::filesystem::path fixturePath(const std::string& name) {
  return std::filesystem::path(KV_DXF_FIXTURES) / name;
}

}  // namespace kv::test
