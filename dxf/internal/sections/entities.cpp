// The ENTITIES section: its records, runs and property columns.
#include <algorithm>
#include <atomic>

#include "dxf/internal/ascii_case.h"
#include "dxf/internal/chunked_work.h"
#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"
#include "platform/compute/worker_pool.h"

namespace kv::dxf_internal {
namespace {

// A chunk of the search holds at least this many groups; fewer are not worth a thread.
constexpr std::size_t kGroupsPerSearchChunk = 65536;
// How often a chunk looks whether an earlier chunk has found the end already.
constexpr std::size_t kGroupsBetweenLooks = 4096;

bool endsSection(const DxfGroup& group) {
  return group.code == 0 &&
         (equalsKeyword(group.value, "ENDSEC") || equalsKeyword(group.value, "EOF"));
}

}  // namespace

std::size_t findSectionEnd(const std::vector<DxfGroup>& groups, std::size_t i,
                           std::uint32_t workers) {
  i = std::min(i, groups.size());
  const std::size_t span = groups.size() - i;
  const std::size_t chunkCount = chunkCountFor(span, kGroupsPerSearchChunk, workers);
  // The earliest end found so far. Chunks are handed out in order, and a chunk stops once an
  // earlier one has found the end, so little is searched past it.
  std::atomic<std::size_t> found{groups.size()};
  platform::WorkerPool pool(poolWorkersFor(chunkCount, workers));
  pool.run(chunkCount, [&](std::uint64_t k) {
    const std::size_t from = i + span * k / chunkCount;
    const std::size_t to = i + span * (k + 1) / chunkCount;
    for (std::size_t at = from; at < to; ++at) {
      if ((at - from) % kGroupsBetweenLooks == 0 && found.load(std::memory_order_relaxed) < from)
        return;
      if (!endsSection(groups[at])) continue;
      std::size_t earliest = found.load(std::memory_order_relaxed);
      while (at < earliest &&
             !found.compare_exchange_weak(earliest, at, std::memory_order_relaxed)) {
      }
      return;
    }
  });
  return found.load();
}

void readEntities(const std::shared_ptr<std::vector<DxfGroup>>& sharedGroups,
                  std::span<const DxfGroupRange> sections, ParsedDxf& parsed,
                  std::uint32_t workers) {
  if (sections.empty()) return;
  std::shared_ptr<std::vector<DxfGroup>> groups = sharedGroups;
  DxfGroupRange range = sections.front();
  if (sections.size() > 1) {
    // The groups of all sections one after the other; copies of values borrow the same bytes.
    std::size_t count = 0;
    for (const DxfGroupRange& section : sections)
      count += section.end - section.first;
    groups = std::make_shared<std::vector<DxfGroup>>();
    groups->reserve(count);
    for (const DxfGroupRange& section : sections)
      groups->insert(groups->end(),
                     sharedGroups->begin() + static_cast<std::ptrdiff_t>(section.first),
                     sharedGroups->begin() + static_cast<std::ptrdiff_t>(section.end));
    range = {0, groups->size()};
  }
  parsed.records = DxfRecordTable::cut(groups, range.first, range.end, workers);
  parsed.geometryBuffers = partitionDxfRecords(parsed.records, workers);
  parsed.propertyDb = buildDxfPropertyDb(parsed.records, parsed.geometryBuffers, workers);
}

}  // namespace kv::dxf_internal
