// Measuring what a document shows: entity count and extent, block content included.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/geometry/aabb2.h"

namespace kv {

class BlockTree;
class Document;

struct VisibleContent {
  std::uint64_t count = 0;
  Aabb2 bounds;
};

// Plain entities by their bounds (a ray by its base point) and block content through the
// top-level instances: cached definition boxes, or every leaf when the drawing has rays.
// Content marked invisible is counted, as the drawing keeps it, but never bounded. A large
// drawing's plain entities are measured on up to that many threads, the caller's among them.
VisibleContent measureVisibleContent(Document& document, std::uint32_t threads = 1);

// Entity counts of definitions, nested inserts included once per placement; cycles count 0.
class BlockContentCounter {
 public:
  explicit BlockContentCounter(const BlockTree& tree);
  std::uint64_t countEntities(std::uint32_t definitionId);

 private:
  const BlockTree& tree_;
  std::unordered_map<std::uint32_t, std::uint64_t> memo_;
  std::unordered_set<std::uint32_t> inProgress_;
};

}  // namespace kv
