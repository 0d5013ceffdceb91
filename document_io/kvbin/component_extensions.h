// The component extension section: the clip boundary, attribute values, attribute tag and insert
// style of block components, which the definition record cannot carry (its reader refuses a
// tail).
// The section follows the placement tables and is present only when a component has one of
// them, so drawings without such components keep the bytes they always had.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/blocks/block_records.h"

namespace kv {

struct BinaryRecordReader;
struct BinaryRecordWriter;

// Whether the component has anything the section carries.
bool kvbinComponentNeedsExtension(const BlockComponent& component);
// The entry of one component after its length field, unchecked; the state key uses it too.
void writeKvbinComponentExtensionBody(BinaryRecordWriter& writer, const BlockComponent& component);

// The section's bytes, 0 when no component needs an entry; checks every entry against the
// limits the reader applies.
std::uint64_t kvbinComponentExtensionsSize(const std::vector<const BlockComponent*>& components);
void writeKvbinComponentExtensions(BinaryRecordWriter& writer,
                                   const std::vector<const BlockComponent*>& components);
// Fills the entries into the components of the file, found by id.
void readKvbinComponentExtensions(BinaryRecordReader& reader,
                                  std::unordered_map<std::uint64_t, BlockComponent*>& components,
                                  std::uint64_t componentCount);

}  // namespace kv
