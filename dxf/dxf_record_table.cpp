// Cutting a shared group array into records, and tables of records built in code.
#include "dxf/dxf_record_table.h"

#include <algorithm>
#include <stdexcept>

#include "dxf/internal/ascii_case.h"

namespace kv {
namespace {

constexpr std::size_t kMaxIndex = 0xFFFFFFFFu;

bool hasLowerAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

DxfRecordTable::DxfRecordTable(const std::vector<DxfRecord>& records) {
  std::size_t groupCount = 0;
  for (const DxfRecord& record : records)
    groupCount += record.groups.size() + 1;
  auto groups = std::make_shared<std::vector<DxfGroup>>();
  groups->reserve(groupCount);
  records_.reserve(records.size());
  for (const DxfRecord& record : records) {
    add(groups->size(), record.groups.size());
    groups->push_back({0, DxfValue(record.type)});
    groups->insert(groups->end(), record.groups.begin(), record.groups.end());
  }
  groups_ = std::move(groups);
}

DxfRecordTable DxfRecordTable::cut(const std::shared_ptr<std::vector<DxfGroup>>& groups,
                                   std::size_t first, std::size_t end) {
  std::vector<DxfGroup>& pairs = *groups;
  end = std::min(end, pairs.size());
  DxfRecordTable table;
  table.groups_ = groups;
  std::size_t recordCount = 0;
  for (std::size_t i = first; i < end; ++i)
    if (pairs[i].code == 0) ++recordCount;
  table.records_.reserve(recordCount);
  std::size_t i = first;
  while (i < end && pairs[i].code != 0)
    ++i;  // pairs before the first record are dropped
  while (i < end) {
    std::size_t next = i + 1;
    while (next < end && pairs[next].code != 0)
      ++next;
    DxfValue& type = pairs[i].value;
    // A record with an empty type is not kept, and neither are its groups.
    if (!type.empty()) {
      if (hasLowerAscii(type)) {
        std::string upper(type.view());
        dxf_internal::upperAsciiInPlace(upper);
        type = DxfValue(upper);
      }
      table.add(i, next - i - 1);
    }
    i = next;
  }
  return table;
}

void DxfRecordTable::add(std::size_t head, std::size_t groupCount) {
  if (head > kMaxIndex || groupCount > kMaxIndex)
    throw std::length_error("DXF record table exceeds 32-bit group indices");
  records_.push_back({static_cast<std::uint32_t>(head), static_cast<std::uint32_t>(groupCount)});
}

}  // namespace kv
