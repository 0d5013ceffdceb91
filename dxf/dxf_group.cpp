// Finding groups in records and cutting group pairs into records.
#include "dxf/dxf_group.h"

#include <algorithm>
#include <utility>

#include "dxf/internal/ascii_case.h"

namespace kv {

std::optional<std::string_view> findDxfGroup(const std::vector<DxfGroup>& groups,
                                             std::int32_t code) {
  for (const DxfGroup& group : groups)
    if (group.code == code) return std::string_view(group.value);
  return std::nullopt;
}

std::vector<DxfRecord> groupDxfRecords(std::vector<DxfGroup>& pairs, std::size_t first,
                                       std::size_t end) {
  end = std::min(end, pairs.size());
  // Exact sizes up front: growing millions of small vectors by doubling costs both the copies
  // and up to twice the memory.
  std::size_t recordCount = 0;
  for (std::size_t i = first; i < end; ++i)
    if (pairs[i].code == 0) ++recordCount;
  std::vector<DxfRecord> records;
  records.reserve(recordCount);
  std::size_t i = first;
  while (i < end && pairs[i].code != 0)
    ++i;  // pairs before the first record are dropped
  while (i < end) {
    DxfRecord record;
    record.type = std::move(pairs[i].value);
    dxf_internal::upperAsciiInPlace(record.type);
    std::size_t next = i + 1;
    while (next < end && pairs[next].code != 0)
      ++next;
    // A record with an empty type is not kept, and neither are its groups.
    if (!record.type.empty()) {
      record.groups.reserve(next - i - 1);
      for (std::size_t k = i + 1; k < next; ++k)
        record.groups.push_back(std::move(pairs[k]));
      records.push_back(std::move(record));
    }
    i = next;
  }
  return records;
}

}  // namespace kv
