// The RenderPerf line the scene frame writes once a second while render profiling is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::ui {

struct RenderPerfFigures {
  std::uint64_t semanticMs = 0;
  std::uint64_t leaves = 0;
  std::uint64_t textLeaves = 0;
  std::uint64_t rootQueries = 0;
  std::uint64_t rootReuses = 0;
  std::uint64_t normalizedHits = 0;
  std::uint64_t normalizedMisses = 0;
  std::uint64_t glyphHits = 0;
  std::uint64_t glyphMisses = 0;
  std::size_t glyphEntries = 0;
  std::uint64_t glyphBytes = 0;
  std::size_t brushes = 0;
  std::uint64_t brushHits = 0;
  std::uint64_t brushMisses = 0;
};

// "[Kalvenor RenderPerf] semantic_ms=... brushMisses=..." and a line feed; numbers without the
// locale, glyph bytes as MiB with two decimals.
std::string renderPerfLine(const RenderPerfFigures& figures);

}  // namespace kv::ui
