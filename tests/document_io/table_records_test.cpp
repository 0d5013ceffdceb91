// Layer, block definition, block instance, placement-source and base-height records.
#include <gtest/gtest.h>

#include <bit>
#include <sstream>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/block_records.h"
#include "document_io/kvbin/layer_records.h"

namespace kv::test {
namespace {

// Checks the binary form of drawing tables by writing small records to a string and reading them
// back, whole or damaged. Bytes come from capture; the tests then patch, cut or extend a copy and
// hand it to readTableError, which turns an exception into its message so that it can be compared.
// Layer, definition and instance records begin with a 32-bit length that excludes itself, so a
// changed size usually calls for setU32 at offset 0, unless the wrong length is the point. The
// offsets are sums of field sizes and must follow the writers.
template <typename Write>
std::string capture(Write write) {
  std::ostringstream out(std::ios::binary);
  BinaryRecordWriter writer{&out, nullptr, 0};
  write(writer);
  return out.str();
}

// An empty result means that read returned without throwing. Bytes left unread are not reported,
// so a case expecting "" proves acceptance, not that the whole string was consumed.
template <typename Read>
std::string readTableError(const std::string& bytes, Read read) {
  std::istringstream in(bytes, std::ios::binary);
  BinaryRecordReader reader{&in, bytes.size(), nullptr, 0};
  try {
    read(reader);
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// Overwrites four bytes in place, lowest first: 47 becomes 2F 00 00 00. The string keeps its size,
// so offset + 3 must already lie inside it.
void setU32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// Goes from the highest byte down, so the byte at offset ends up lowest. The cast to unsigned char
// matters: a byte such as 0xF0 could otherwise be sign-extended and set the bits above it.
std::uint64_t getU64(const std::string& bytes, std::size_t offset) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

LayerRecord readLayer(const std::string& bytes) {
  std::istringstream in(bytes, std::ios::binary);
  BinaryRecordReader reader{&in, bytes.size(), nullptr, 0};
  return readKvbinLayer(reader);
}

TEST(KvbinLayerRecords, LayerZeroIs49BytesAndOlderRecordsKeepDefaults) {
  LayerRecord zero;
  const std::string bytes = capture([&](auto& w) { writeKvbinLayer(w, zero); });
  // 4 bytes of length plus a body of 45; the next check reads the low byte of that length.
  ASSERT_EQ(bytes.size(), 49u);
  EXPECT_EQ(bytes[0], 45);
  EXPECT_EQ(readLayer(bytes), zero);

  LayerRecord custom;
  custom.name = "Walls";
  custom.isFrozen = true;
  custom.sourceAci = 5;
  custom.sourceLineweight = 50;
  custom.sourcePlotStyleHandle = "P1";
  const std::string full = capture([&](auto& w) { writeKvbinLayer(w, custom); });
  EXPECT_EQ(readLayer(full), custom);

  // Cut after the linetype name: the tail keeps its defaults.
  std::string older = full.substr(0, 4 + 12 + 4 + 5 + 4 + 10);
  // The cut leaves 39 bytes, so the length becomes 35. With the old length the record would claim
  // bytes that the string no longer has.
  setU32(older, 0, static_cast<std::uint32_t>(older.size() - 4));
  const LayerRecord read = readLayer(older);
  EXPECT_EQ(read.name, "Walls");
  // The full record held 50 here and 5 for the colour below, so these values can only be the
  // defaults.
  EXPECT_EQ(read.sourceLineweight, -3);
  EXPECT_EQ(read.sourceAci, -32768);
  EXPECT_TRUE(read.sourcePlotStyleHandle.empty());
}

TEST(KvbinLayerRecords, MalformedLayers) {
  const std::string good = capture([](auto& w) { writeKvbinLayer(w, LayerRecord{}); });
  std::string shortLength = good;
  setU32(shortLength, 0, 15);
  std::string longLength = good;
  // One more than 16 * 1024 * 1024.
  setU32(longLength, 0, 16777217);
  std::string badTag = good;
  badTag[38] = 'X';
  std::string truncatedTail = good;
  // 45 - 1 - 13 = 31 is the body ahead of the 14-byte tail, so a length of 43 leaves the tail 12
  // bytes. The string itself stays whole: the declared length alone causes the error.
  setU32(truncatedTail, 0, 45 - 1 - 13 + 12);
  std::string overflow = good;
  // The first 12 bytes, the name's length and its single character take 17 of the 20, leaving 3
  // where the linetype name's 4-byte length should stand.
  setU32(overflow, 0, 20);
  std::string extra = good + "zz";
  // 45 plus the two added bytes: a layer may be longer than its known fields.
  setU32(extra, 0, 47);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"length 15", shortLength, "invalid KVBIN06 layer record length"},
      {"length above 16 MiB", longLength, "invalid KVBIN06 layer record length"},
      {"tag", badTag, "Unsupported layer metadata tail"},
      {"tail shorter than 14 bytes", truncatedTail, "KVBIN06 layer metadata truncated"},
      {"strings beyond the length", overflow, "KVBIN06 layer record overflow"},
      {"bytes after the fields", extra, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readTableError(c.bytes, [](auto& r) { readKvbinLayer(r); }), c.message);
  }
}

// The two offsets differ, so a swapped or transposed placement shows up in the matrix test.
BlockDefinition sampleDefinition() {
  BlockDefinition definition;
  definition.id = 4;
  definition.name = "Door";
  BlockComponent component;
  component.componentId = 9;
  component.entityId = 77;
  component.placement.tx = 5;
  component.placement.ty = 7;
  component.name = "LINE";
  definition.components.push_back(component);
  return definition;
}

TEST(KvbinBlockRecords, ComponentPlacementIsStoredAsARowMajorMatrix) {
  const BlockDefinition definition = sampleDefinition();
  const std::string bytes = capture([&](auto& w) { writeKvbinBlockDefinition(w, definition); });
  ASSERT_EQ(bytes.size(), 4 + kvbinBlockDefinitionLength(definition));
  // Length, 44 fixed bytes, name "Door", empty source name, component count; the component's
  // matrix follows its first 28 bytes.
  const std::size_t matrixAt = 4 + 44 + 8 + 4 + 4 + 28;
  // Row by row, the offsets 5 and 7 land at indexes 2 and 5; column by column they would land at 6
  // and 7.
  const double expected[9] = {1, 0, 5, 0, 1, 7, 0, 0, 1};
  for (int i = 0; i < 9; ++i) {
    // Compares bit patterns, so even -0.0 in place of 0 would fail.
    EXPECT_EQ(getU64(bytes, matrixAt + 8 * i), std::bit_cast<std::uint64_t>(expected[i]));
  }
  std::uint64_t total = 0;
  std::istringstream in(bytes, std::ios::binary);
  BinaryRecordReader reader{&in, bytes.size(), nullptr, 0};
  const BlockDefinition read = readKvbinBlockDefinition(reader, total);
  EXPECT_EQ(total, 1u);
  // sampleDefinition leaves memberEntityIds unset; 77 is the entityId of its component.
  EXPECT_EQ(read.memberEntityIds, std::vector<std::uint64_t>{77});
  EXPECT_EQ(read.components[0].placement.tx, 5.0);
  EXPECT_EQ(read.components[0].placement.ty, 7.0);
}

TEST(KvbinBlockRecords, DefinitionTailsAndReferencePaths) {
  BlockDefinition plain = sampleDefinition();
  plain.referencePath = "stale.dwg";  // not a reference: dropped on reading
  plain.overlay = 1;
  const std::string good = capture([&](auto& w) { writeKvbinBlockDefinition(w, plain); });
  std::uint64_t total = 0;
  std::istringstream in(good, std::ios::binary);
  BinaryRecordReader reader{&in, good.size(), nullptr, 0};
  const BlockDefinition read = readKvbinBlockDefinition(reader, total);
  EXPECT_TRUE(read.referencePath.empty());
  EXPECT_EQ(read.overlay, 0);

  // The provenance closes the record and includes the path, although reading drops it: 28 + 9 = 37
  // bytes for "stale.dwg".
  const std::size_t provenance = 28 + plain.referencePath.size();
  std::string noProvenance = good.substr(0, good.size() - provenance);
  // Makes the shortened record consistent, so the reader misses the provenance rather than running
  // past the end.
  setU32(noProvenance, 0, static_cast<std::uint32_t>(noProvenance.size() - 4));
  std::string withTail = good + "t";
  // One byte too many is refused here, whereas layers and instances accept extra bytes.
  setU32(withTail, 0, static_cast<std::uint32_t>(withTail.size() - 4));
  std::string tooShort = good;
  setU32(tooShort, 0, 47);
  std::string tooMany = good;
  setU32(tooMany, 4 + 44 + 8 + 4, 10000001);  // component count
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t totalBefore;
    const char* message;
  };
  // The limit of 10000000 applies to the running total and is inclusive: 9999999 plus this
  // definition's one component passes, 10000000 plus one does not. The oversized count fails with
  // the limit's message although the string holds a single component, so it is checked before the
  // components are read.
  const Case cases[] = {
      {"no provenance", noProvenance, 0,
       "KVBIN06 block definition lacks required v1.0.3 provenance"},
      {"compatibility tail", withTail, 0,
       "KVBIN06 block definition has unsupported compatibility tail"},
      {"length 47", tooShort, 0, "invalid KVBIN06 block definition length"},
      {"total at the limit", good, 9999999, ""},
      {"total above the limit", good, 10000000, "KVBIN06 block component safety limit exceeded"},
      {"count above the limit", tooMany, 0, "KVBIN06 block component safety limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy, because the reader takes the total by reference and adds to it.
    std::uint64_t running = c.totalBefore;
    EXPECT_EQ(readTableError(c.bytes, [&](auto& r) { readKvbinBlockDefinition(r, running); }),
              c.message);
  }
}

TEST(KvbinBlockRecords, InstanceLengthsAndTitleFieldLimit) {
  BlockInstance instance;
  instance.instanceId = 3;
  instance.definitionId = 4;
  instance.handle = "AB";
  instance.titleFields = {{"TITLE", "Plan"}};
  const std::string good = capture([&](auto& w) { writeKvbinBlockInstance(w, instance); });
  // Length, 136 fixed bytes, handle "AB", two 4-byte string lengths, then "TITLE" and "Plan": 159
  // in all.
  EXPECT_EQ(good.size(), 4u + 136 + 2 + 8 + 5 + 4);
  std::string extra = good + "??";
  setU32(extra, 0, static_cast<std::uint32_t>(extra.size() - 4));
  std::string shortLength = good;
  setU32(shortLength, 0, 131);
  std::string manyFields = good;
  // The field count is the last 4 of the 136 fixed bytes and comes after the handle, whose 2
  // characters push it to offset 138.
  setU32(manyFields, 4 + 136 - 4 + 2, 1000001);
  std::string limitFields = good;
  // Exactly the limit gets past the limit check and fails only when the record runs out of fields,
  // hence the different message below.
  setU32(limitFields, 4 + 136 - 4 + 2, 1000000);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"bytes after the fields", extra, ""},
      {"length 131", shortLength, "invalid KVBIN06 block instance length"},
      {"title fields above the limit", manyFields, "KVBIN06 title field safety limit exceeded"},
      {"title fields at the limit", limitFields, "binary record exceeds declared payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readTableError(c.bytes, [](auto& r) { readKvbinBlockInstance(r); }), c.message);
  }
}

TEST(KvbinBlockRecords, PlacementSourcesAndBaseHeights) {
  BlockComponent component;
  component.componentId = 9;
  component.textSource =
      makeSpatialSource(nullptr, {SpatialSourceField{"Kalvenor.Elevation", 1, {2.0}}});
  const std::string one = capture([&](auto& w) {
    writeKvbinComponentPlacementSources(w, std::vector<const BlockComponent*>{&component});
  });
  BlockComponent target;
  // The stored id 9 finds its component through this map; target's own componentId is not set.
  std::unordered_map<std::uint64_t, BlockComponent*> owners{{9, &target}};
  EXPECT_EQ(readTableError(one, [&](auto& r) { readKvbinComponentPlacementSources(r, owners, 1); }),
            "");
  ASSERT_TRUE(target.textSource);
  EXPECT_EQ(*target.textSource->payload, *component.textSource->payload);

  const std::string entry = one.substr(4);
  // Repeats the entry for id 9 behind a count of 2. The call also allows 2, so the refusal
  // concerns the repeated identity and not the count.
  std::string twice = one + entry;
  setU32(twice, 0, 2);
  EXPECT_EQ(
      readTableError(twice, [&](auto& r) { readKvbinComponentPlacementSources(r, owners, 2); }),
      "Invalid placement source identity");
  // The last argument caps the count: one stored entry against 0 allowed.
  EXPECT_EQ(readTableError(one, [&](auto& r) { readKvbinComponentPlacementSources(r, owners, 0); }),
            "Placement source count overflow");
  std::string garbage = one;
  garbage[4 + 8 + 4] = 9;  // payload version
  EXPECT_EQ(
      readTableError(garbage, [&](auto& r) { readKvbinComponentPlacementSources(r, owners, 1); }),
      "unsupported spatial source version");
  // Keeps the count and the component id, then gives a payload length of zero.
  std::string empty = one.substr(0, 4 + 8);
  empty += std::string(4, '\0');
  EXPECT_EQ(
      readTableError(empty, [&](auto& r) { readKvbinComponentPlacementSources(r, owners, 1); }),
      "Invalid placement source length");

  std::vector<BlockDefinition> definitions(1);
  definitions[0].id = 4;
  definitions[0].baseZ = 2.5;
  const std::string heights = capture([&](auto& w) { writeKvbinBlockBaseHeights(w, definitions); });
  EXPECT_EQ(heights.size(), 16u);
  BlockDefinition other;
  // The stored height belongs to id 4, which this map lacks, so reading fails; the same bytes
  // succeed once the map holds 4.
  std::unordered_map<std::uint32_t, BlockDefinition*> byId{{5, &other}};
  EXPECT_EQ(readTableError(heights, [&](auto& r) { readKvbinBlockBaseHeights(r, byId, 1); }),
            "Invalid block base Z");
  byId = {{4, &other}};
  EXPECT_EQ(readTableError(heights, [&](auto& r) { readKvbinBlockBaseHeights(r, byId, 1); }), "");
  EXPECT_EQ(other.baseZ, 2.5);
}

}  // namespace
}  // namespace kv::test
