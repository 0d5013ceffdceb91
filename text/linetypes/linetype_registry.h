// The process-wide registry of custom linetypes, which win every lookup by name over the
// built-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/linetypes/builtin_linetypes.h"

namespace kv {

// Longest custom linetype name accepted, in bytes.
inline constexpr std::size_t kMaxCustomLinetypeNameBytes = 255;
// Most dash values a custom linetype may have.
inline constexpr std::size_t kMaxCustomLinetypeValues = 256;
// Largest absolute dash value accepted; anything beyond is a corrupt definition.
inline constexpr double kMaxCustomLinetypeValue = 1e9;

// One per process, never copied. Entries are never freed while the process runs: a replaced
// entry is kept in retired_, so every pointer a lookup returned stays valid without a lock.
class LinetypeRegistry {
 public:
  struct Entry;

  static LinetypeRegistry& instance();

  LinetypeRegistry(const LinetypeRegistry&) = delete;
  LinetypeRegistry& operator=(const LinetypeRegistry&) = delete;

  // The custom entry stored under the upper-cased key; null when there is none.
  const LinetypeDefinition* find(const std::string& upperKey) const;
  // Stores entry under the key; true when it replaced an older entry.
  bool store(std::string upperKey, std::shared_ptr<const Entry> entry);

 private:
  struct KeyHash {
    std::size_t operator()(const std::string& key) const;
  };

  LinetypeRegistry();

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Entry>, KeyHash> entries_;
  std::vector<std::shared_ptr<const Entry>> retired_;
};

// Lookup for names from layers and drawing tables: "", BYLAYER and BYBLOCK give CONTINUOUS; a
// custom linetype of the name (any case) comes first, then the built-ins. Null when neither
// has it.
const LinetypeDefinition* resolveLinetype(std::string_view name);

// Registers (or replaces) a custom linetype. Refused, with the registry untouched, for an empty
// name or one longer than 255 bytes, more than 256 values, or a value that is not finite or
// exceeds 1e9 in magnitude. *replaced is set false on entry, true when the name existed.
bool registerCustomLinetype(std::string name, std::string description, std::vector<double> pattern,
                            std::string sourcePath, bool* replaced = nullptr);

}  // namespace kv
