// The component extension section of the native file.
#include "document_io/kvbin/component_extensions.h"

#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/insert_tail.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/record_bounds.h"

namespace kv {

namespace {

// Sizes, writes and reads a list of optional entries that add clip, attribute and insert-style
// data to block components. Sizing and writing pick components through the same predicate and take
// each length from entryLength, so the two agree on every entry. Reading fills components that
// must already be in the map, since an entry carries only an id and the extra data. Each entry
// announces its own length, which lets reading step over content it does not know.
constexpr std::string_view kComponentOwner = "component";
// Component id and entry length in front of each entry.
constexpr std::uint64_t kEntryHeadBytes = 12;

// The entry after its length field: tag, clip and attributes, attribute tag, insert style.
std::uint64_t entryLength(const BlockComponent& component) {
  if (component.attributeTag.size() > kKvbinMaxStringBytes) {
    throw std::runtime_error("binary string too large");
  }
  // The first 4 is the tag, the second the length field of the attribute tag string. With a 5-byte
  // attribute tag and neither style nor flags, the length is 4 + the insert tail + 4 + 5.
  std::uint64_t length =
      4 + kvbinInsertTailBytes(component.clip, component.attributeValues, kComponentOwner) + 4 +
      component.attributeTag.size();
  const bool flagged = kvbinAttributeFlagsNeeded(component.attributeValues);
  if (flagged || kvbinInsertStyleNeeded(component.insertStyle)) length += kKvbinInsertStyleBytes;
  if (flagged) length += kvbinAttributeFlagsBytes(component.attributeValues);
  // The length goes out as 32 bits, so a larger sum has to be refused before the cast that would
  // cut it.
  if (length > 0xFFFFFFFFull) throw std::runtime_error("entity record exceeds 4 GiB");
  return length;
}

}  // namespace

bool kvbinComponentNeedsExtension(const BlockComponent& component) {
  return !component.attributeTag.empty() ||
         kvbinInsertTailNeeded(component.clip, component.attributeValues) ||
         kvbinInsertStyleNeeded(component.insertStyle);
}

void writeKvbinComponentExtensionBody(BinaryRecordWriter& writer, const BlockComponent& component) {
  writer.writeU32(kKvbinComponentTag);
  writeKvbinInsertTail(writer, component.clip, component.attributeValues);
  writer.writeString(component.attributeTag);
  // The attribute flags follow the style, which they bring along even when it is the default.
  const bool flagged = kvbinAttributeFlagsNeeded(component.attributeValues);
  if (flagged || kvbinInsertStyleNeeded(component.insertStyle)) {
    writeKvbinInsertStyle(writer, component.insertStyle);
  }
  if (flagged) writeKvbinAttributeFlags(writer, component.attributeValues);
}

std::uint64_t kvbinComponentExtensionsSize(const std::vector<const BlockComponent*>& components) {
  std::uint64_t size = 0;
  for (const BlockComponent* component : components) {
    if (kvbinComponentNeedsExtension(*component)) size += kEntryHeadBytes + entryLength(*component);
  }
  // The 4 is the entry count in front. With no entry even that is left out, while
  // writeKvbinComponentExtensions would still write a zero count, so call that one only when this
  // size is not 0.
  return size == 0 ? 0 : 4 + size;
}

void writeKvbinComponentExtensions(BinaryRecordWriter& writer,
                                   const std::vector<const BlockComponent*>& components) {
  std::uint32_t count = 0;
  for (const BlockComponent* component : components)
    count += kvbinComponentNeedsExtension(*component) ? 1 : 0;
  writer.writeU32(count);
  for (const BlockComponent* component : components) {
    if (!kvbinComponentNeedsExtension(*component)) continue;
    const std::uint64_t length = entryLength(*component);
    writer.writeU64(component->componentId);
    writer.writeU32(static_cast<std::uint32_t>(length));
    const std::uint64_t start = writer.bytesWritten;
    writeKvbinComponentExtensionBody(writer, *component);
    // The reader finds the next entry by this length, so a difference between entryLength and the
    // body writer would shift everything after it.
    if (writer.bytesWritten - start != length) {
      throw std::runtime_error("KVBIN06 component extension size mismatch");
    }
  }
}

void readKvbinComponentExtensions(BinaryRecordReader& reader,
                                  std::unordered_map<std::uint64_t, BlockComponent*>& components,
                                  std::uint64_t componentCount) {
  if (reader.remaining < 4) throw std::runtime_error("KVBIN06 component extension truncated");
  const std::uint32_t count = reader.readU32();
  if (count > componentCount) {
    throw std::runtime_error("KVBIN06 component extension count exceeds component count");
  }
  std::unordered_set<std::uint64_t> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (reader.remaining < kEntryHeadBytes) {
      throw std::runtime_error("KVBIN06 component extension truncated");
    }
    const std::uint64_t id = reader.readU64();
    const auto found = components.find(id);
    // An id is remembered once it is known to be in the map; a second entry for the same component
    // then fails here and cannot overwrite the first.
    if (found == components.end() || !seen.insert(id).second) {
      throw std::runtime_error("Invalid component extension identity");
    }
    const std::uint32_t length = reader.readU32();
    if (length > reader.remaining) {
      throw std::runtime_error("KVBIN06 component extension truncated");
    }
    const std::uint64_t start = reader.bytesRead;
    // An entry under another tag, and bytes after the known fields, belong to a later writer.
    if (length >= 4 && reader.readU32() == kKvbinComponentTag) {
      const KvbinTailReader tail{reader, start, length, kComponentOwner};
      BlockComponent& component = *found->second;
      readKvbinInsertTail(tail, component.clip, component.attributeValues);
      component.attributeTag = tail.string();
      if (readKvbinInsertStyle(tail, component.insertStyle))
        readKvbinAttributeFlags(tail, component.attributeValues);
    }
    // Moves to the end of the entry however much was read. A 20-byte entry under another tag has
    // had 4 bytes read, so 16 are skipped; one shorter than 4 bytes is skipped whole.
    skipBytes(reader, length - (reader.bytesRead - start));
  }
}

}  // namespace kv
