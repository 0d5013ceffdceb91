// Readers of the DXF sections, called by the section walk at the group that starts their item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dxf/dxf_group.h"

namespace kv {
struct DimensionMetadata;
struct ParsedDxf;
}  // namespace kv

namespace kv::dxf_internal {

// At a code-9 group of HEADER: reads $INSUNITS, $MEASUREMENT, $LTSCALE or $CELTSCALE with the
// group after it.
// Returns the index to continue at.
std::size_t readHeaderVariable(const std::vector<DxfGroup>& groups, std::size_t i,
                               ParsedDxf& parsed);

// At a code-0 group of TABLES: decodes a LAYER, STYLE, DIMSTYLE or BLOCK_RECORD record. Returns
// the index to continue at (the next code-0 group), or i + 1 for any other table record.
std::size_t readTableRecord(const std::vector<DxfGroup>& groups, std::size_t i, ParsedDxf& parsed);

// At a code-0 group of OBJECTS: decodes a LAYOUT object into parsed.layouts and an IMAGEDEF into
// parsed.imageDefinitions. Returns the index to continue at (the next code-0 group), or i + 1
// for any other object.
std::size_t readObjectRecord(const std::vector<DxfGroup>& groups, std::size_t i, ParsedDxf& parsed);

// Decodes the groups of one DIMSTYLE record into parsed.dimStyles and parsed.dimScales, and keeps
// them in parsed.dimStyleRecords.
void readDimStyle(const DxfRecordView& record, ParsedDxf& parsed);

// The values of one DIMSTYLE record in millimetres, before its text style is resolved and its
// scale applied.
DimensionMetadata readDimStyleValues(const DxfRecordView& record, const ParsedDxf& parsed);

// Resolves the style's text style by handle and applies its scale to its lengths.
void finishDimStyle(DimensionMetadata& style, const ParsedDxf& parsed);

// After the walk: finishes each DIMSTYLE.
void finishDimStyles(ParsedDxf& parsed);

// At a code-0 BLOCK group: decodes the block up to its ENDBLK (or the end of the groups) and
// returns the index after the ENDBLK group. The block's records are cut from the shared groups.
std::size_t readBlock(const std::shared_ptr<std::vector<DxfGroup>>& groups, std::size_t i,
                      ParsedDxf& parsed);

// The first code-0 ENDSEC or EOF group at or after i, or the end of the groups; many groups are
// searched on up to workers threads (0 and 1: the calling thread alone).
std::size_t findSectionEnd(const std::vector<DxfGroup>& groups, std::size_t i,
                           std::uint32_t workers);

// The groups [first, end) of one ENTITIES section.
struct DxfGroupRange {
  std::size_t first = 0;
  std::size_t end = 0;
};

// Cuts the records of the ENTITIES sections from the shared groups. A drawing that a program
// wrote in several ENTITIES sections keeps the content of all of them, in file order. Its
// records, runs and property columns are made on up to workers threads.
void readEntities(const std::shared_ptr<std::vector<DxfGroup>>& groups,
                  std::span<const DxfGroupRange> sections, ParsedDxf& parsed,
                  std::uint32_t workers);

// The value of the record's first group with the code, or missing.
inline std::string_view groupOr(const DxfRecordView& record, std::int32_t code,
                                std::string_view missing) {
  return findDxfGroup(record.groups, code).value_or(missing);
}

// The first code-0 group at or after i that is not part of the current item.
std::size_t nextCodeZero(const std::vector<DxfGroup>& groups, std::size_t i);

// The millimetres per unit of the $INSUNITS read so far.
double unitScale(const ParsedDxf& parsed);

}  // namespace kv::dxf_internal
