// Entity records decoded in place from the staging block against the field-by-field reader:
// the same store from a mixed drawing, the same first error from a bad record, and the look
// ahead that counts the records without moving the reader.
#include "document_io/kvbin/staged_entity_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "core/codec/binary_record_reader.h"
#include "core/codec/little_endian.h"
#include "core/store/stored_id_load.h"
#include "document_io/kvbin/entity_records.h"
#include "document_io/kvbin/entity_scan.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "tests/document_io/kvbin_fixture.h"

namespace kv::test {
namespace {

// Lines, points and plain paths between every other kind, with ids out of order and gaps left by
// erased entities, so that stored ids differ from the ids the adders hand out.
GeometryStore mixedStore() {
  GeometryStore store = makeRichParts().store;
  for (int i = 0; i < 200; ++i) {
    const double x = 0.37 * i;
    Vec2 a{x, -x}, b{x + 1.0 / 3, 2.0};
    store.addLine(a, b, EntityStyle{});
    store.addPoint(a, EntityStyle{});
    const Vec2 points[] = {a, b, {x, 7.0}};
    store.addPath(points, i % 2 == 0, i % 3 == 0 ? EntityKind::kCurve : EntityKind::kPolyline,
                  EntityStyle{});
    if (i % 7 == 0) store.eraseEntity(store.nextEntityId - 2);
  }
  EXPECT_TRUE(store.remapEntityId(store.nextEntityId - 1, 100000));
  return store;
}

// The ids descending, so that every stored id differs from the id the adder hands out.
std::vector<std::uint64_t> descendingIds(GeometryStore& store) {
  return {store.entityIds().rbegin(), store.entityIds().rend()};
}

// The reader's entity loop over the records: staged when `staged`, else field by field only.
// Returns the first error's message, or "".
std::string readRecords(const std::string& records, std::uint32_t count, bool staged,
                        GeometryStore& store) {
  std::istringstream in(records, std::ios::binary);
  std::vector<char> block(staged ? kKvbinStagingBlockBytes : 0);
  BinaryRecordReader reader{&in, records.size(), nullptr, 0, block};
  try {
    StoredIdLoad load(store);
    std::vector<Vec2> points;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (staged && readStagedKvbinEntity(reader, load, points)) continue;
      const std::uint8_t kind = reader.readU8();
      const std::uint8_t version = reader.readU8();
      const std::uint16_t word = reader.readU16();
      const std::uint32_t bodyLength = reader.readU32();
      const std::uint64_t id = reader.readU64();
      if (version != kKvbinEntityRecordVersion || id == 0 || bodyLength > reader.remaining) {
        throw std::runtime_error("invalid KVBIN06 entity record");
      }
      readKvbinEntity(reader, store, kind, id, bodyLength, word);
    }
  } catch (const std::exception& error) {
    return error.what();
  }
  EXPECT_EQ(reader.remaining, 0u);
  return {};
}

void expectSameStores(GeometryStore& fieldByField, GeometryStore& staged) {
  EXPECT_EQ(fieldByField.nextEntityId, staged.nextEntityId);
  EXPECT_EQ(fieldByField.entityIndex, staged.entityIndex);
  EXPECT_EQ(fieldByField.idsRemapped, staged.idsRemapped);
  EXPECT_EQ(fieldByField.changeCount, staged.changeCount);
  EXPECT_EQ(fieldByField.pointArena, staged.pointArena);
  KvbinParts expected;
  expected.store = fieldByField;
  KvbinContent actual;
  actual.store = staged;
  expectSameContent(expected, actual);
}

TEST(StagedKvbinEntities, MixedDrawingReadsAsFieldByField) {
  GeometryStore source = mixedStore();
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending ids" : "ascending ids");
    const std::vector<std::uint64_t> ids =
        descending
            ? descendingIds(source)
            : std::vector<std::uint64_t>(source.entityIds().begin(), source.entityIds().end());
    const std::string records = fixedEntityRecords(source, ids);
    const auto count = static_cast<std::uint32_t>(ids.size());
    GeometryStore fieldByField;
    GeometryStore staged;
    ASSERT_EQ(readRecords(records, count, false, fieldByField), "");
    ASSERT_EQ(readRecords(records, count, true, staged), "");
    expectSameStores(fieldByField, staged);
    EXPECT_EQ(staged.entityIds().size(), source.entityIds().size());
  }
}

// Offsets of each record in the records string.
std::vector<std::size_t> recordOffsets(const std::string& records, std::size_t count) {
  std::vector<std::size_t> offsets;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    offsets.push_back(at);
    at += kKvbinEntityHeaderBytes + loadU32(records, at + 4);
  }
  return offsets;
}

TEST(StagedKvbinEntities, BadRecordFailsTheReadWithTheSameFirstError) {
  GeometryStore source = mixedStore();
  const std::vector<std::uint64_t> ids(source.entityIds().begin(), source.entityIds().end());
  const std::string records = fixedEntityRecords(source, ids);
  const std::vector<std::size_t> offsets = recordOffsets(records, ids.size());
  // The first line, point and plain path after the rich part of the drawing.
  std::size_t line = 0, point = 0, path = 0;
  for (std::size_t i = ids.size() / 2; i < ids.size() && (!line || !point || !path); ++i) {
    const auto kind = static_cast<EntityKind>(records[offsets[i]]);
    if (kind == EntityKind::kLine && !line) line = i;
    if (kind == EntityKind::kPoint && !point) point = i;
    if (kind == EntityKind::kPolyline && !path) path = i;
  }
  ASSERT_TRUE(line && point && path);
  const auto storeU16At = [](std::string& bytes, std::size_t at, std::uint16_t value) {
    storeU16Le(reinterpret_cast<std::byte*>(bytes.data() + at), value);
  };
  const auto storeU64At = [](std::string& bytes, std::size_t at, std::uint64_t value) {
    storeU64Le(reinterpret_cast<std::byte*>(bytes.data() + at), value);
  };
  const struct {
    const char* name;
    std::function<void(std::string&)> edit;
    const char* message;
  } cases[] = {
      {"line under a taken id", [&](std::string& r) { storeU64At(r, offsets[line] + 8, ids[1]); },
       "duplicate or invalid stable EntityId in KVBIN06"},
      {"point under the last id", [&](std::string& r) { storeU64At(r, offsets[point] + 8, ~0ull); },
       "entity id space exhausted"},
      {"reserved style bits", [&](std::string& r) { storeU16At(r, offsets[line] + 2, 0x8200); },
       "invalid entity style metadata"},
      {"path without points", [&](std::string& r) { storeU32(r, offsets[path] + 16 + 12 + 4, 0); },
       "invalid KVBIN06 path point count"},
      {"path points past its body",
       [&](std::string& r) { storeU32(r, offsets[path] + 16 + 12 + 4, 4); },
       "invalid KVBIN06 record length"},
      {"point body too short", [&](std::string& r) { storeU32(r, offsets[point] + 4, 12 + 8); },
       "invalid KVBIN06 record length"},
      {"the earlier of two faults wins",
       [&](std::string& r) {
         storeU64At(r, offsets[line] + 8, ids[1]);
         storeU16At(r, offsets[std::max({line, point, path}) + 1] + 2, 0x8200);
       },
       "duplicate or invalid stable EntityId in KVBIN06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = records;
    c.edit(bad);
    const auto count = static_cast<std::uint32_t>(ids.size());
    GeometryStore fieldByField;
    GeometryStore staged;
    EXPECT_EQ(readRecords(bad, count, false, fieldByField), c.message);
    EXPECT_EQ(readRecords(bad, count, true, staged), c.message);
  }
}

// Serves the records without seeking, as a pipe would.
class OneWayView : public std::streambuf {
 public:
  explicit OneWayView(std::string& bytes) {
    setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
  }
};

TEST(StagedKvbinEntities, LookAheadCountsPresentRecordsAndLeavesTheReader) {
  GeometryStore source = mixedStore();
  const std::vector<std::uint64_t> ids(source.entityIds().begin(), source.entityIds().end());
  std::string records = fixedEntityRecords(source, ids);
  const auto count = static_cast<std::uint32_t>(ids.size());
  // A small block so that the scan continues from the stream; the reader stands after the
  // first record.
  std::vector<char> block(4096);
  std::istringstream in(records, std::ios::binary);
  BinaryRecordReader reader{&in, records.size(), nullptr, 0, block};
  std::string first(kKvbinEntityHeaderBytes + loadU32(records, 4), '\0');
  reader.readBytes(first.data(), first.size());
  const std::streampos position = in.tellg();
  const std::size_t at = reader.blockAt;
  const GeometryStore::ImportCounts counts = scanKvbinEntityCounts(reader, count - 1);
  EXPECT_EQ(counts.entityCapacity, count - 1);
  EXPECT_EQ(in.tellg(), position);
  EXPECT_EQ(reader.blockAt, at);
  EXPECT_EQ(reader.bytesRead, first.size());
  EXPECT_EQ(reader.remaining, records.size() - first.size());

  std::istringstream whole(records, std::ios::binary);
  BinaryRecordReader fresh{&whole, records.size(), nullptr, 0, block};
  const GeometryStore::ImportCounts all = scanKvbinEntityCounts(fresh, count);
  EXPECT_EQ(all.entityCapacity, ids.size());
  EXPECT_EQ(all.lineCapacity, source.entityIdsOfKind(1).size());
  EXPECT_EQ(all.pointCapacity, source.entityIdsOfKind(6).size());
  EXPECT_EQ(all.pathCapacity, source.entityIdsOfKind(2).size() + source.entityIdsOfKind(3).size());
  EXPECT_GE(all.pathPointCapacity, 600u);
  EXPECT_EQ(whole.tellg(), std::streampos(0));

  // A record cut short is not counted, nor is anything after the declared count.
  std::istringstream cut(records.substr(0, records.size() - 1), std::ios::binary);
  BinaryRecordReader cutReader{&cut, records.size(), nullptr, 0, block};
  EXPECT_EQ(scanKvbinEntityCounts(cutReader, count).entityCapacity, ids.size() - 1);
  EXPECT_EQ(scanKvbinEntityCounts(fresh, 5).entityCapacity, 5u);

  OneWayView pipe(records);
  std::istream oneWay(&pipe);
  BinaryRecordReader oneWayReader{&oneWay, records.size(), nullptr, 0, block};
  EXPECT_EQ(scanKvbinEntityCounts(oneWayReader, count).entityCapacity, 0u);
}

// The look ahead of the fixed layout only reserves, and the packed layout looks nowhere ahead:
// a file of either reads the same from a stream that cannot seek back.
TEST(StagedKvbinEntities, OneWayStreamReadsTheSameDrawing) {
  KvbinParts parts = makeRichParts();
  parts.store = mixedStore();
  for (std::string image : {writeFixedLayoutImage(parts), writeImage(parts)}) {
    SCOPED_TRACE(loadU32(image, 8) & 0xFFFF);
    OneWayView pipe(image);
    std::istream oneWay(&pipe);
    KvbinContent content;
    readKvbinParts(oneWay, content);
    expectSameContent(parts, content);
    KvbinContent seekable = readImage(image);
    EXPECT_EQ(content.store.entityIndex, seekable.store.entityIndex);
    EXPECT_EQ(content.store.pointArena, seekable.store.pointArena);
    EXPECT_EQ(content.store.nextEntityId, seekable.store.nextEntityId);
  }
}

}  // namespace
}  // namespace kv::test
