// OBJECTS records the entities refer to: the image definitions that name an IMAGE's picture.
#include <string>
#include <utility>

#include "core/text/ascii_upper.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"

namespace kv::dxf_internal {

std::size_t readObjectRecord(const std::vector<DxfGroup>& groups, std::size_t i,
                             ParsedDxf& parsed) {
  if (!equalsKeyword(groups[i].value, "IMAGEDEF")) return i + 1;
  const std::size_t end = nextCodeZero(groups, i + 1);
  const DxfRecordView record("IMAGEDEF", std::span(groups).subspan(i + 1, end - i - 1));
  const std::optional<std::string_view> handle = findDxfGroup(record.groups, 5);
  if (!handle) return end;
  DxfImageDefinition definition;
  definition.fileName = std::string(groupOr(record, 1, ""));
  definition.width = parseDoubleOr(groupOr(record, 10, "0"), 0.0);
  definition.height = parseDoubleOr(groupOr(record, 20, "0"), 0.0);
  parsed.imageDefinitions[normalizeHexDigits(*handle)] = std::move(definition);
  return end;
}

}  // namespace kv::dxf_internal
