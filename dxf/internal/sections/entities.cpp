// The ENTITIES section: its records, runs and property columns.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "dxf/dxf_numbers.h"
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

// The records that follow an entity and belong to it, whatever their own space group says.
bool followsItsEntity(std::string_view type) {
  return type == "VERTEX" || type == "SEQEND" || type == "ATTRIB";
}

// Group 67 set: the entity lies in paper space.
bool isPaperSpaceGroup(const DxfGroup& group) {
  return group.code == 67 && parseIntOr(group.value, 0) != 0;
}

bool inPaperSpace(const DxfRecordView& record) {
  return std::any_of(record.groups.begin(), record.groups.end(), isPaperSpaceGroup);
}

void appendRecord(std::vector<DxfGroup>& groups, const DxfRecordView& record) {
  groups.push_back({0, DxfValue(record.type)});
  groups.insert(groups.end(), record.groups.begin(), record.groups.end());
}

// The paper-space layout's records in the ENTITIES section move to the paper-space block, where
// the drawing keeps them apart from model space: the model view does not show them, and a save
// writes them back into the layout. The records that follow an entity go where it goes.
void movePaperSpaceRecords(ParsedDxf& parsed, std::uint32_t workers) {
  auto model = std::make_shared<std::vector<DxfGroup>>();
  auto layout = std::make_shared<std::vector<DxfGroup>>();
  ParsedDxfBlock& block = parsed.blocks[std::string(kDxfPaperSpaceBlock)];
  for (const DxfRecordView record : block.records)
    appendRecord(*layout, record);
  bool paper = false;
  for (const DxfRecordView record : parsed.records) {
    if (!followsItsEntity(record.type)) paper = inPaperSpace(record);
    appendRecord(paper ? *layout : *model, record);
  }
  parsed.records = DxfRecordTable::cut(model, 0, model->size(), workers);
  block.records = DxfRecordTable::cut(layout, 0, layout->size());
  block.geometryBuffers = partitionDxfRecords(block.records);
  block.propertyDb = buildDxfPropertyDb(block.records, block.geometryBuffers);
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
  // One pass over the bare groups spares a drawing without paper space the copy by records.
  const auto first = groups->begin() + static_cast<std::ptrdiff_t>(range.first);
  const auto end = groups->begin() + static_cast<std::ptrdiff_t>(range.end);
  if (std::any_of(first, end, isPaperSpaceGroup)) movePaperSpaceRecords(parsed, workers);
  parsed.geometryBuffers = partitionDxfRecords(parsed.records, workers);
  parsed.propertyDb = buildDxfPropertyDb(parsed.records, parsed.geometryBuffers, workers);
}

}  // namespace kv::dxf_internal
