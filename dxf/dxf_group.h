// DXF group pairs and the records cut from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct DxfGroup {
  std::int32_t code = 0;
  std::string value;  // UTF-8 for text codes after loading
};

// A code-0 group and the groups after it up to the next code-0 group.
struct DxfRecord {
  std::string type;  // upper-cased (a-z only)
  std::vector<DxfGroup> groups;
};

// The value of the first group with the code; empty when the record has none.
std::optional<std::string_view> findDxfGroup(const std::vector<DxfGroup>& groups,
                                             std::int32_t code);

// Cuts the pairs [first, end) into records. The values of that range are moved into the
// records, so the caller must not read them afterwards. Pairs before the first code-0 pair and
// after a code-0 pair with an empty value are dropped.
std::vector<DxfRecord> groupDxfRecords(std::vector<DxfGroup>& pairs, std::size_t first,
                                       std::size_t end);

}  // namespace kv
