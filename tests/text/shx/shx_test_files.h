// Small SHX files written to disk for the folder, scan, cache and layout tests.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/text/shx/shx_font_builder.h"

namespace kv::shx::test {

// A shape file whose listed codes each draw one horizontal stroke of length advance (1..15) and
// end there; shape 0 carries above and below.
inline std::vector<std::uint8_t> lineFont(const std::vector<std::uint32_t>& codes,
                                          std::uint8_t above = 10, std::uint8_t below = 2,
                                          std::uint8_t advance = 10) {
  std::vector<ShapeSpec> shapes{{0, "font", {above, below, 0, 0}}};
  for (std::uint32_t code : codes)
    shapes.push_back({code, "g", {static_cast<std::uint8_t>(advance << 4), 0}});
  return buildShx(ShxKind::shapes, shapes);
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets the file's last-write time to a fixed number of seconds after the epoch.
inline void setLastWrite(const std::filesystem::path& path, long seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace kv::shx::test
