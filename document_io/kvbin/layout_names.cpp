// The layout section of the native file.
#include "document_io/kvbin/layout_names.h"

#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/kvbin_layout.h"

namespace kv {

namespace {

// Definition id, tab order and the name's length field in front of its bytes.
constexpr std::uint64_t kEntryFixedBytes = 12;

}  // namespace

// Sizing, counting and writing all go through this test, so they agree on which definitions get an
// entry.
bool kvbinDefinitionNeedsLayout(const BlockDefinition& definition) {
  return !definition.layoutName.empty() || definition.layoutTabOrder != 0;
}

// One definition named "A1" takes 12 + 2 bytes, and with the 4-byte count the section is 18 bytes
// long.
std::uint64_t kvbinLayoutNamesSize(const std::vector<BlockDefinition>& definitions) {
  std::uint64_t size = 0;
  for (const BlockDefinition& definition : definitions) {
    if (!kvbinDefinitionNeedsLayout(definition)) continue;
    requireKvbinStringFits(definition.layoutName.size());
    size += kEntryFixedBytes + definition.layoutName.size();
  }
  // With no entries even the count is dropped, and the caller leaves out the whole section.
  return size == 0 ? 0 : 4 + size;
}

// The count stands before the entries, so the definitions are walked twice. Call this just when
// the size is not 0: otherwise it writes a 4-byte count that the size did not include.
void writeKvbinLayoutNames(BinaryRecordWriter& writer,
                           const std::vector<BlockDefinition>& definitions) {
  std::uint32_t count = 0;
  for (const BlockDefinition& definition : definitions)
    count += kvbinDefinitionNeedsLayout(definition) ? 1 : 0;
  writer.writeU32(count);
  for (const BlockDefinition& definition : definitions) {
    if (!kvbinDefinitionNeedsLayout(definition)) continue;
    writer.writeU32(definition.id);
    // A negative order keeps its bits: -1 is stored as 0xFFFFFFFF and cast back when read.
    writer.writeU32(static_cast<std::uint32_t>(definition.layoutTabOrder));
    writer.writeString(definition.layoutName);
  }
}

// Entries are applied as they are read, so a throw can leave earlier definitions already filled.
void readKvbinLayoutNames(BinaryRecordReader& reader,
                          std::unordered_map<std::uint32_t, BlockDefinition*>& definitions,
                          std::uint64_t definitionCount) {
  const std::uint32_t count = reader.readU32();
  if (count > definitionCount) throw std::runtime_error("Layout name count overflow");
  std::unordered_set<std::uint32_t> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = reader.readU32();
    const auto tabOrder = static_cast<std::int32_t>(reader.readU32());
    std::string name = reader.readString(kKvbinMaxStringBytes);
    const auto found = definitions.find(id);
    // The insert fails for an id met before, which catches duplicates; it runs just for ids that
    // were found.
    if (found == definitions.end() || !seen.insert(id).second)
      throw std::runtime_error("Invalid layout name entry");
    found->second->layoutName = std::move(name);
    found->second->layoutTabOrder = tabOrder;
  }
}

}  // namespace kv
