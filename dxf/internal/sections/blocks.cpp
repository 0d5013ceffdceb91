// BLOCK definitions: header, base point in millimetres, reference flags, the block's records and
// the tags of its attribute definitions by handle.
#include <span>
#include <utility>

#include "core/text/ascii_upper.h"
#include "dxf/dxf_geometry.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"

namespace kv::dxf_internal {
namespace {

// Bits of the block's group 70, tested one by one: a value of 12 sets both flags.
constexpr std::int32_t kBlockIsXref = 4;
constexpr std::int32_t kBlockIsOverlay = 8;

}  // namespace

std::size_t readBlock(const std::shared_ptr<std::vector<DxfGroup>>& sharedGroups, std::size_t i,
                      ParsedDxf& parsed) {
  const std::vector<DxfGroup>& groups = *sharedGroups;
  // The header stops at the first code 0 after i, so a group 2 of a record inside the block is
  // never read as the block's name. For an empty block k is already the ENDBLK pair.
  const std::size_t k = nextCodeZero(groups, i + 1);
  std::size_t end = k;
  // Without an ENDBLK the block takes in everything up to the end of the groups.
  while (end < groups.size() &&
         !(groups[end].code == 0 && equalsKeyword(groups[end].value, "ENDBLK")))
    ++end;

  const DxfRecordView header("BLOCK", std::span(groups).subspan(i + 1, k - i - 1));
  std::string name;
  // Group 3 is asked only when group 2 is absent; an empty group 2 still wins.
  if (const auto group2 = findDxfGroup(header.groups, 2)) {
    name = *group2;
  } else if (const auto group3 = findDxfGroup(header.groups, 3)) {
    name = *group3;
  }

  const double u = unitScale(parsed);
  ParsedDxfBlock block;
  const Vec2 base = readDxfPoint(header, 10, 20, u);
  block.baseX = base.x;
  block.baseY = base.y;
  block.baseZ = parseScaledDxfCoordinate(findDxfGroup(header.groups, 30).value_or("0"), 30, u);
  const std::int32_t flags = parseIntOr(findDxfGroup(header.groups, 70).value_or("0"), 0);
  block.isXref = (flags & kBlockIsXref) != 0;
  block.isOverlay = (flags & kBlockIsOverlay) != 0;
  block.xrefPath = std::string(findDxfGroup(header.groups, 1).value_or(""));
  block.handle = std::string(findDxfGroup(header.groups, 5).value_or(""));
  block.name = name;
  block.records = DxfRecordTable::cut(sharedGroups, k, end);
  // An ATTDEF lacking a handle or a tag is skipped, and a repeated handle keeps the last tag. Keys
  // are upper-cased, so lookups must upper-case the handle too.
  for (const DxfRecordView record : block.records) {
    if (!equalsKeyword(record.type, "ATTDEF")) continue;
    const auto handle = findDxfGroup(record.groups, 5);
    const auto tag = findDxfGroup(record.groups, 2);
    if (handle && tag) parsed.attributeTagsByHandle[asciiUpperCopy(*handle)] = std::string(*tag);
  }
  block.geometryBuffers = partitionDxfRecords(block.records);
  block.propertyDb = buildDxfPropertyDb(block.records, block.geometryBuffers);
  // Names differing only in ASCII case share a key, and the later block replaces the earlier;
  // block.name keeps the spelling of the file.
  parsed.blocks[asciiUpperCopy(name)] = std::move(block);
  // Resumes just past the ENDBLK pair: with ENDBLK at index 40 the result is 41, where ENDBLK's
  // own groups, if it has some, are still to be passed over.
  return end < groups.size() ? end + 1 : end;
}

}  // namespace kv::dxf_internal
