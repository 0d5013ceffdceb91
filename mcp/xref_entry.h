// One row of the query_xrefs answer: a reference placement or a stored reference-tree node.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// Status codes of a row.
enum : std::uint8_t {
  kMcpXrefUnresolved = 0,
  kMcpXrefResolved = 1,
  kMcpXrefMissing = 2,
  kMcpXrefCycle = 3,
  kMcpXrefInvalid = 4,
  kMcpXrefLoadFailed = 5,
};

struct McpXrefEntry {
  std::uint64_t id = 0;
  std::uint64_t parent = 0;
  std::uint64_t source = 0;
  std::string name;
  std::string path;
  std::uint8_t status = kMcpXrefUnresolved;
  bool overlay = false;
  bool loaded = false;
  bool visible = false;
  bool locked = false;
  // True when the row comes from the live reference registry rather than the stored tree.
  bool cleanAuthority = false;
};

}  // namespace kv
