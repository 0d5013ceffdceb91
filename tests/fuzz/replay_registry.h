#pragma once
// The test build links every fuzz target into one replay program. Each target's entry point is
// renamed at compile time and registered here under the target's name.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv::fuzz {

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

// Registers `entry` under `target` for the life of the program; constructed at static
// initialisation, one per target.
struct ReplayEntry {
  ReplayEntry(std::string_view target, FuzzEntry entry);
};

}  // namespace kv::fuzz
