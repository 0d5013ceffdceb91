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
  std::vector<DxfRecord> records;
  DxfRecord open;
  for (std::size_t i = first; i < end; ++i) {
    DxfGroup& pair = pairs[i];
    if (pair.code == 0) {
      if (!open.type.empty()) records.push_back(std::move(open));
      open = DxfRecord{};
      open.type = std::move(pair.value);
      dxf_internal::upperAsciiInPlace(open.type);
      continue;
    }
    if (!open.type.empty()) open.groups.push_back(std::move(pair));
  }
  if (!open.type.empty()) records.push_back(std::move(open));
  return records;
}

}  // namespace kv
