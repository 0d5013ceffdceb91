// What an SVG import did, handed back to its caller: counters in the order the import fills them,
// and the warnings in the order they arose (duplicates included).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

struct SvgImportReport {
  std::uint64_t entities = 0;
  std::uint64_t paths = 0;  // polyline and curve entities
  std::uint64_t curves = 0;
  std::uint64_t curvePrototypes = 0;
  std::uint64_t texts = 0;
  // Non-rendered containers, unsupported elements and <use> elements that were not expanded.
  std::uint64_t skippedElements = 0;
  std::uint64_t indexedIds = 0;
  std::uint64_t expandedUses = 0;
  std::uint64_t useCycles = 0;
  std::vector<std::string> warnings;
};

}  // namespace kv
