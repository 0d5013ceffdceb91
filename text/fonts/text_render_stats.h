// Counters of CAD text drawing on screen, reported and zeroed once per second by the scene pass
// when text statistics are switched on.
#pragma once

#include <cstdint>

namespace kv::ui {

struct TextRenderStats {
  std::uint64_t shxUnresolved = 0;
  std::uint64_t cmapMissing = 0;
  std::uint64_t fontInitFailures = 0;
  std::uint64_t hangulRecovered = 0;
  std::uint64_t cand = 0;
  std::uint64_t lod = 0;
  std::uint64_t hit = 0;  // text layouts found in the cache
  std::uint64_t miss = 0;
  std::uint64_t utfHit = 0;
  std::uint64_t utfMiss = 0;
  std::uint64_t fmt = 0;       // base text formats made
  std::uint64_t layout = 0;    // text layouts made
  std::uint64_t deferred = 0;  // layouts put off to a later frame by the creation budget
  std::uint64_t drawn = 0;
};

}  // namespace kv::ui
