// The clip boundary and attribute values that block instances (after the "INS1" tag of their
// record) and components (in the "CMP1" entries of the component extension) carry in one form,
// the insert's own style that follows them under its "IST1" tag, and the attribute values' flags
// under their "ATF1" tag after that.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/clip/xclip_boundary.h"
#include "core/store/entity_style.h"

namespace kv {

struct BinaryRecordReader;
struct BinaryRecordWriter;

// Only a boundary that clips, remembers a polygon or an inversion, or any attribute value,
// needs the tail.
bool kvbinInsertTailNeeded(const XclipBoundary& clip,
                           const std::vector<BlockAttributeValue>& attributes);

// The bytes of the tail after its tag, checked against every limit the reader applies. The
// owner ("block instance", "component") names the record in the messages.
std::uint64_t kvbinInsertTailBytes(const XclipBoundary& clip,
                                   const std::vector<BlockAttributeValue>& attributes,
                                   std::string_view owner);
void writeKvbinInsertTail(BinaryRecordWriter& writer, const XclipBoundary& clip,
                          const std::vector<BlockAttributeValue>& attributes);

// Reads within one record: every read is checked against the bytes the record has left first,
// so a short tail never reads into the next record.
struct KvbinTailReader {
  BinaryRecordReader& reader;
  std::uint64_t start;   // reader.bytesRead at the start of the record
  std::uint64_t length;  // record bytes after the start
  std::string_view owner;

  void need(std::uint64_t n) const;
  std::string string() const;
};

// Reads the tail after its tag. The clip is rebuilt from its polygon so bounds, hash and shape
// come from the one place that normalises boundaries; only an unresolved boundary keeps its
// stored shape.
void readKvbinInsertTail(const KvbinTailReader& tail, XclipBoundary& clip,
                         std::vector<BlockAttributeValue>& attributes);

// The insert's style after the tail: its tag and the style's 20 bytes. Readers that predate it
// skip it as bytes after the known fields.
inline constexpr std::uint64_t kKvbinInsertStyleBytes = 24;

// Only a style other than the default (layer "0", colour and linetype by layer) is written; a
// record without one reads back with the default.
bool kvbinInsertStyleNeeded(const EntityStyle& style);
// A linetype scale that is not finite or not above 0 is written as 1.
void writeKvbinInsertStyle(BinaryRecordWriter& writer, const EntityStyle& style);
// Reads the style when the record's next bytes open with its tag, and says whether they did;
// otherwise the style stays as it is and whatever is left of the record is the caller's to skip.
bool readKvbinInsertStyle(const KvbinTailReader& tail, EntityStyle& style);

// The attribute values marked invisible, after the style under their own tag: a count, then a
// byte of flags per value. Only a record with such a value needs them, and it then writes the
// style before them even when that is the default. Readers that predate them skip them.
bool kvbinAttributeFlagsNeeded(const std::vector<BlockAttributeValue>& attributes);
std::uint64_t kvbinAttributeFlagsBytes(const std::vector<BlockAttributeValue>& attributes);
void writeKvbinAttributeFlags(BinaryRecordWriter& writer,
                              const std::vector<BlockAttributeValue>& attributes);
// Reads the flags when the record's next bytes open with their tag; a count other than the
// record's number of values is refused.
void readKvbinAttributeFlags(const KvbinTailReader& tail,
                             std::vector<BlockAttributeValue>& attributes);

}  // namespace kv
