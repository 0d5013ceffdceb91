// A registry placement with only its parent source, source and key set.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "xref/xref_registry.h"

namespace kv::test {

inline XrefPlacement makePlacement(std::uint64_t parent, std::uint64_t source, std::string key) {
  XrefPlacement placement;
  placement.parentSource = parent;
  placement.source = source;
  placement.key = std::move(key);
  return placement;
}

}  // namespace kv::test
