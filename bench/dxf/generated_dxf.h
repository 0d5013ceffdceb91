// A seeded DXF drawing for the DXF benchmarks: lines, polylines and texts, and optionally
// every other kind the entity decode handles and nested blocks, written to a temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kv::bench {

struct GeneratedDxfShape {
  std::uint64_t targetBytes = 0;  // stop once the file is this large, or
  std::uint64_t runCount = 0;     // stop after this many entity runs
  // Add circles, arcs, ellipses, splines, lightweight polylines, MTEXT, inserts and
  // dimensions to the lines, polylines and texts.
  bool mixedKinds = false;
  // With mixedKinds: points, solids, hatches and wipeouts too, and blocks placed through nested
  // inserts. The import benchmark uses it.
  bool everyKind = false;
  // Leave TEXT and MTEXT out (lines stand in for them): a peer that fails on texts reads this twin.
  bool withoutText = false;
};

struct GeneratedDxf {
  std::uint64_t bytes = 0;
  std::uint64_t entities = 0;  // model-space runs the parser must find
};

GeneratedDxf writeGeneratedDxf(const std::filesystem::path& path, const GeneratedDxfShape& shape);

// The drawing in its own temporary folder, removed with the object.
class GeneratedDxfFile {
 public:
  explicit GeneratedDxfFile(const GeneratedDxfShape& shape);
  ~GeneratedDxfFile();
  GeneratedDxfFile(const GeneratedDxfFile&) = delete;
  GeneratedDxfFile& operator=(const GeneratedDxfFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const GeneratedDxf& info() const { return info_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  GeneratedDxf info_;
};

}  // namespace kv::bench
