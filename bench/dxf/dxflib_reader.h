// The parse benchmark's C++ peer: dxflib (libdxflib-dev) streaming a DXF file's entities to
// callbacks without building a model.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kv::bench {

struct DxflibCounts {
  std::uint64_t lines = 0;
  std::uint64_t polylines = 0;
  std::uint64_t vertices = 0;
  std::uint64_t texts = 0;

  // Model-space entities as the parser counts its runs: a polyline with its vertices is one.
  std::uint64_t entities() const { return lines + polylines + texts; }
};

// The entities dxflib reported; none when it could not read the file.
std::optional<DxflibCounts> readWithDxflib(const std::filesystem::path& path);

}  // namespace kv::bench
