// The second reference registry: documents of legacy linked projections by id and path key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class Document;

// Owned by the root document, observed weakly by the documents it loaded.
class LegacyLinkRegistry {
 public:
  struct Entry {
    std::uint64_t id = 0;
    std::filesystem::path path;
    std::string pathKey;
    std::shared_ptr<Document> document;
    std::uint64_t value = 0;
  };

  // The first entry whose key equals canonicalPathKey of the path; 0 for an empty key or none.
  std::uint64_t findSourceByPathKey(const std::filesystem::path& path) const;
  // Empty when no entry has the id.
  std::shared_ptr<Document> sourceDocument(std::uint64_t id) const;

  std::vector<Entry> entries;
};

}  // namespace kv
