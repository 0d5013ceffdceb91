// Finds an entry of a loaded command index by name in the index tests.
#pragma once

#include <string_view>
#include <vector>

#include "commands/runtime/command_index.h"

namespace kv::test {

inline const CommandIndexEntry* findEntry(const std::vector<CommandIndexEntry>& entries,
                                          std::string_view name) {
  for (const CommandIndexEntry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace kv::test
