// The layout section of the native file: the tab name and tab order of the paper-space layout
// definitions, which the definition record cannot carry (its reader refuses a tail). The section
// follows the component extensions and is present only when a definition has a layout name or
// tab order, so drawings without them keep the bytes they always had.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/blocks/block_records.h"

namespace kv {

struct BinaryRecordReader;
struct BinaryRecordWriter;

// Whether the definition has anything the section carries.
bool kvbinDefinitionNeedsLayout(const BlockDefinition& definition);

// The section's bytes, 0 when no definition needs an entry; checks every entry against the
// limits the reader applies.
std::uint64_t kvbinLayoutNamesSize(const std::vector<BlockDefinition>& definitions);
void writeKvbinLayoutNames(BinaryRecordWriter& writer,
                           const std::vector<BlockDefinition>& definitions);
// Fills the entries into the definitions of the file, found by id. Throws "Invalid layout name
// entry" for an id the file does not hold or holds twice, and "Layout name count overflow" for
// more entries than definitions.
void readKvbinLayoutNames(BinaryRecordReader& reader,
                          std::unordered_map<std::uint32_t, BlockDefinition*>& definitions,
                          std::uint64_t definitionCount);

}  // namespace kv
