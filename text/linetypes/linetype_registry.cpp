// The custom linetype registry and lookups by name that consult it first.
#include "text/linetypes/linetype_registry.h"

#include <cctype>
#include <cmath>
#include <mutex>
#include <utility>

#include "core/hash/fnv1a.h"

namespace kv {

// The definition views the entry's own strings and pattern, so the entry must not move after it
// is built; it lives behind a shared pointer from creation on.
struct LinetypeRegistry::Entry {
  // Members are initialised in declaration order, so the owned strings and pattern must stay above
  // definition, which views them.
  std::string name;
  std::string description;
  std::vector<double> pattern;
  std::string sourcePath;
  LinetypeDefinition definition;

  // The parameters carry an "entry" prefix so that name, description and pattern in the last
  // initialiser mean the members. Viewing the moved-from parameters would leave definition
  // dangling.
  Entry(std::string entryName, std::string entryDescription, std::vector<double> entryPattern,
        std::string entrySourcePath)
      : name(std::move(entryName)),
        description(std::move(entryDescription)),
        pattern(std::move(entryPattern)),
        sourcePath(std::move(entrySourcePath)),
        definition{name, description, pattern} {}
  // Deleting the copy also suppresses the implicit move. A copied definition would still view the
  // strings of the entry it came from.
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
};

namespace {

// Works byte by byte, so "Dashed" becomes "DASHED". The cast to unsigned char matters because
// toupper is undefined for negative values other than EOF.
std::string upperCased(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Both ends are included: 1e9 and -1e9 pass, while NaN and infinities fail the first test.
bool acceptableValue(double value) {
  return std::isfinite(value) && std::fabs(value) <= kMaxCustomLinetypeValue;
}

}  // namespace

std::size_t LinetypeRegistry::KeyHash::operator()(const std::string& key) const {
  return static_cast<std::size_t>(fnv1a64(key));
}

LinetypeRegistry::LinetypeRegistry() : entries_(8) {
  entries_.max_load_factor(1.0f);
}

LinetypeRegistry& LinetypeRegistry::instance() {
  static LinetypeRegistry registry;
  return registry;
}

// The pointer leads into the heap entry, not into the map's node, and store never changes an entry
// in place, so it can be used after the shared lock is released.
const LinetypeDefinition* LinetypeRegistry::find(const std::string& upperKey) const {
  std::shared_lock lock(mutex_);
  const auto it = entries_.find(upperKey);
  return it == entries_.end() ? nullptr : &it->second->definition;
}

bool LinetypeRegistry::store(std::string upperKey, std::shared_ptr<const Entry> entry) {
  std::unique_lock lock(mutex_);
  // Passing entry as an lvalue copies the shared pointer on insertion and leaves it intact on a
  // duplicate key, where it is still needed below.
  auto [it, inserted] = entries_.try_emplace(std::move(upperKey), entry);
  if (inserted) return false;
  // The old entry must reach retired_ before the slot is overwritten, or its last owner could go
  // and leave earlier lookup results dangling.
  retired_.push_back(std::move(it->second));
  it->second = std::move(entry);
  return true;
}

const LinetypeDefinition* resolveLinetype(std::string_view name) {
  // Tested before the registry, so a custom linetype stored as BYLAYER or BYBLOCK does not change
  // what these names give.
  if (name.empty() || linetypeNamesEqual(name, "BYLAYER") || linetypeNamesEqual(name, "BYBLOCK"))
    return findStandardLinetype("CONTINUOUS");
  if (const LinetypeDefinition* custom = LinetypeRegistry::instance().find(upperCased(name)))
    return custom;
  return findStandardLinetype(name);
}

bool registerCustomLinetype(std::string name, std::string description, std::vector<double> pattern,
                            std::string sourcePath, bool* replaced) {
  // Cleared before the checks, so each refusal below leaves it false.
  if (replaced) *replaced = false;
  if (name.empty() || name.size() > kMaxCustomLinetypeNameBytes) return false;
  if (pattern.size() > kMaxCustomLinetypeValues) return false;
  for (const double value : pattern) {
    if (!acceptableValue(value)) return false;
  }
  // The key must be made before name is moved into the entry, which keeps the caller's spelling.
  std::string key = upperCased(name);
  auto entry = std::make_shared<const LinetypeRegistry::Entry>(
      std::move(name), std::move(description), std::move(pattern), std::move(sourcePath));
  const bool existed = LinetypeRegistry::instance().store(std::move(key), std::move(entry));
  if (replaced) *replaced = existed;
  return true;
}

}  // namespace kv
