// The ENTITIES section: its records, runs and property columns.
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"

namespace kv::dxf_internal {

std::size_t readEntities(const std::shared_ptr<std::vector<DxfGroup>>& sharedGroups, std::size_t i,
                         ParsedDxf& parsed, std::uint32_t workers) {
  const std::vector<DxfGroup>& groups = *sharedGroups;
  std::size_t end = i;
  while (end < groups.size() &&
         !(groups[end].code == 0 &&
           (equalsKeyword(groups[end].value, "ENDSEC") || equalsKeyword(groups[end].value, "EOF"))))
    ++end;
  // A second ENTITIES section replaces the first.
  parsed.records = DxfRecordTable::cut(sharedGroups, i, end, workers);
  parsed.geometryBuffers = partitionDxfRecords(parsed.records, workers);
  parsed.propertyDb = buildDxfPropertyDb(parsed.records, parsed.geometryBuffers, workers);
  return end;
}

}  // namespace kv::dxf_internal
