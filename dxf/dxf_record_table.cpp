// Cutting a shared group array into records, and tables of records built in code.
#include "dxf/dxf_record_table.h"

#include <algorithm>
#include <stdexcept>

#include "dxf/internal/ascii_case.h"
#include "dxf/internal/chunked_work.h"
#include "platform/compute/worker_pool.h"

namespace kv {
namespace {

constexpr std::size_t kMaxIndex = 0xFFFFFFFFu;
// A chunk of the cut holds at least this many groups; fewer are not worth handing to a thread.
constexpr std::size_t kGroupsPerChunk = 65536;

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
                                   std::size_t first, std::size_t end, std::uint32_t workers) {
  std::vector<DxfGroup>& pairs = *groups;
  end = std::min(end, pairs.size());
  while (first < end && pairs[first].code != 0)
    ++first;  // pairs before the first record are dropped
  // Chunks start at code-0 groups, so each cuts whole records.
  const std::size_t chunkCount = dxf_internal::chunkCountFor(end - first, kGroupsPerChunk, workers);
  const std::vector<std::size_t> starts = dxf_internal::chunkStarts(
      first, end, chunkCount, [&](std::size_t i) { return pairs[i].code == 0; });
  std::vector<DxfRecordTable> parts(chunkCount);
  platform::WorkerPool pool(dxf_internal::poolWorkersFor(chunkCount, workers));
  pool.run(chunkCount, [&](std::uint64_t k) {
    DxfRecordTable& part = parts[k];
    const std::size_t to = starts[k + 1];
    part.records_.reserve(static_cast<std::size_t>(
        std::count_if(pairs.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                      pairs.begin() + static_cast<std::ptrdiff_t>(to),
                      [](const DxfGroup& g) { return g.code == 0; })));
    for (std::size_t i = starts[k]; i < to;) {
      std::size_t next = i + 1;
      while (next < to && pairs[next].code != 0)
        ++next;
      DxfValue& type = pairs[i].value;
      // A record with an empty type is not kept, and neither are its groups.
      if (!type.empty()) {
        if (hasLowerAscii(type)) {
          std::string upper(type.view());
          dxf_internal::upperAsciiInPlace(upper);
          type = DxfValue(upper);
        }
        part.add(i, next - i - 1);
      }
      i = next;
    }
  });
  DxfRecordTable table;
  table.groups_ = groups;
  if (chunkCount == 1) {
    table.records_ = std::move(parts.front().records_);
    return table;
  }
  std::size_t recordCount = 0;
  for (const DxfRecordTable& part : parts)
    recordCount += part.records_.size();
  table.records_.reserve(recordCount);
  for (const DxfRecordTable& part : parts)
    table.records_.insert(table.records_.end(), part.records_.begin(), part.records_.end());
  return table;
}

void DxfRecordTable::add(std::size_t head, std::size_t groupCount) {
  if (head > kMaxIndex || groupCount > kMaxIndex)
    throw std::length_error("DXF record table exceeds 32-bit group indices");
  records_.push_back({static_cast<std::uint32_t>(head), static_cast<std::uint32_t>(groupCount)});
}

}  // namespace kv
