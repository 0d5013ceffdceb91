// OBJECTS records: the LAYOUT objects that name the drawing's sheets, and the image definitions
// that name an IMAGE's picture.
#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "core/text/ascii_upper.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"

namespace kv::dxf_internal {
namespace {

// A LAYOUT is its plot settings, then from this subclass marker on the layout itself, whose
// groups 1 and 330 (the name and the block record) the plot settings use for other things.
constexpr std::string_view kLayoutSubclass = "AcDbLayout";

void readLayout(const DxfRecordView& record, ParsedDxf& parsed) {
  const std::span<const DxfGroup> groups = record.groups;
  const auto subclass = std::find_if(groups.begin(), groups.end(), [](const DxfGroup& group) {
    return group.code == 100 && group.value == kLayoutSubclass;
  });
  if (subclass == groups.end()) return;
  const std::span<const DxfGroup> layout(subclass + 1, groups.end());
  DxfLayoutRecord read;
  read.name = std::string(findDxfGroup(layout, 1).value_or(""));
  read.tabOrder = parseIntOr(findDxfGroup(layout, 71).value_or("0"), 0);
  read.handle = asciiUpperCopy(findDxfGroup(groups, 5).value_or(""));
  read.blockRecordHandle = asciiUpperCopy(findDxfGroup(layout, 330).value_or(""));
  parsed.layouts.push_back(std::move(read));
}

void readImageDefinition(const DxfRecordView& record, ParsedDxf& parsed) {
  const std::optional<std::string_view> handle = findDxfGroup(record.groups, 5);
  if (!handle) return;
  DxfImageDefinition definition;
  definition.fileName = std::string(groupOr(record, 1, ""));
  definition.width = parseDoubleOr(groupOr(record, 10, "0"), 0.0);
  definition.height = parseDoubleOr(groupOr(record, 20, "0"), 0.0);
  parsed.imageDefinitions[normalizeHexDigits(*handle)] = std::move(definition);
}

}  // namespace

std::size_t readObjectRecord(const std::vector<DxfGroup>& groups, std::size_t i,
                             ParsedDxf& parsed) {
  const bool layout = equalsKeyword(groups[i].value, "LAYOUT");
  if (!layout && !equalsKeyword(groups[i].value, "IMAGEDEF")) return i + 1;
  const std::size_t end = nextCodeZero(groups, i + 1);
  const std::span<const DxfGroup> fields = std::span(groups).subspan(i + 1, end - i - 1);
  if (layout) {
    readLayout(DxfRecordView("LAYOUT", fields), parsed);
  } else {
    readImageDefinition(DxfRecordView("IMAGEDEF", fields), parsed);
  }
  return end;
}

}  // namespace kv::dxf_internal
