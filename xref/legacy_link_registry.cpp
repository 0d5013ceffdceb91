// Lookups of the legacy link registry.
#include "xref/legacy_link_registry.h"

#include "xref/reference_paths.h"

namespace kv {

// Compares text only, without the file identity, so stored keys must have been made by
// canonicalPathKey to match.
std::uint64_t LegacyLinkRegistry::findSourceByPathKey(const std::filesystem::path& path) const {
  const std::string key = canonicalPathKey(path);
  if (key.empty()) return 0;
  for (const Entry& entry : entries) {
    if (entry.pathKey == key) return entry.id;
  }
  return 0;
}

// An entry with the id but no document also gives an empty pointer.
std::shared_ptr<Document> LegacyLinkRegistry::sourceDocument(std::uint64_t id) const {
  for (const Entry& entry : entries) {
    if (entry.id == id) return entry.document;
  }
  return nullptr;
}

}  // namespace kv
