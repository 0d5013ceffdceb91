// Entity runs, classes and the compact property columns.
#include "dxf/dxf_property_db.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/ascii_upper.h"

namespace kv {
namespace {

// Leaving out the groups gives a record with nothing but its type.
DxfRecord record(std::string type, std::vector<DxfGroup> groups = {}) {
  return DxfRecord{std::move(type), std::move(groups)};
}

// The whole name has to match: "LINES" is not taken for a LINE. Types without a class of their own
// fall to kDeferred, as does a VERTEX looked up by itself.
TEST(DxfEntityClass, MapsTypesWhateverTheirCase) {
  struct Case {
    const char* type;
    DxfEntityClass expected;
  };
  const Case cases[] = {
      {"INSERT", DxfEntityClass::kBlockInserts},
      {"line", DxfEntityClass::kLines},
      {"Point", DxfEntityClass::kPoints},
      {"LWPOLYLINE", DxfEntityClass::kPolylines},
      {"MLINE", DxfEntityClass::kPolylines},
      {"ELLIPSE", DxfEntityClass::kCurves},
      {"SPLINE", DxfEntityClass::kCurves},
      {"ATTDEF", DxfEntityClass::kAnnotations},
      {"DIMENSION", DxfEntityClass::kAnnotations},
      {"WIPEOUT", DxfEntityClass::kSurfaces},
      {"HATCH", DxfEntityClass::kSurfaces},
      {"VERTEX", DxfEntityClass::kDeferred},
      {"3DFACE", DxfEntityClass::kPolylines},
      {"trace", DxfEntityClass::kSurfaces},
      {"ARC_DIMENSION", DxfEntityClass::kAnnotations},
      {"ACAD_TABLE", DxfEntityClass::kDeferred},
      {"LINES", DxfEntityClass::kDeferred},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(dxfEntityClass(c.type), c.expected);
  }
}

// A run is a half-open range of record indices. The POLYLINE at 0 takes in its two vertices and
// the SEQEND at 3, so its run is 0 to 4 and the LINE starts at 4. A VERTEX with no POLYLINE before
// it becomes a deferred run of one record.
TEST(PartitionDxfRecords, KeepsAPolylineWithItsVerticesAsOneRun) {
  struct Case {
    const char* name;
    std::vector<const char*> types;
    std::vector<DxfRun> runs;
  };
  const Case cases[] = {
      {"polyline, vertices, seqend, line",
       {"POLYLINE", "VERTEX", "VERTEX", "SEQEND", "LINE"},
       {{DxfEntityClass::kPolylines, 0, 4}, {DxfEntityClass::kLines, 4, 5}}},
      {"polyline straight before a line",
       {"POLYLINE", "LINE"},
       {{DxfEntityClass::kPolylines, 0, 1}, {DxfEntityClass::kLines, 1, 2}}},
      {"stray vertex",
       {"VERTEX", "POLYLINE", "VERTEX"},
       {{DxfEntityClass::kDeferred, 0, 1}, {DxfEntityClass::kPolylines, 1, 3}}},
      {"lone seqend", {"SEQEND"}, {{DxfEntityClass::kDeferred, 0, 1}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DxfRecord> records;
    for (const char* type : c.types)
      records.push_back(record(type));
    const DxfGeometryBuffers buffers = partitionDxfRecords(records);
    ASSERT_EQ(buffers.runs.size(), c.runs.size());
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(buffers.runs[i].entityClass, c.runs[i].entityClass);
      EXPECT_EQ(buffers.runs[i].first, c.runs[i].first);
      EXPECT_EQ(buffers.runs[i].end, c.runs[i].end);
      // Each run is also listed under its class with the same bounds, so the two views of the
      // records must agree.
      const auto& ranges = buffers.classRanges[static_cast<std::size_t>(c.runs[i].entityClass)];
      EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [&](const DxfRecordSpan& s) {
        return s.first == c.runs[i].first && s.end == c.runs[i].end;
      }));
    }
  }
}

// Tables and dimensions are drawn from their blocks as INSERTs are; a LINE's group 2 names none.
TEST(BuildDxfPropertyDb, TablesAndDimensionsReferenceTheirBlocksAsInsertsDo) {
  const std::vector<DxfRecord> records = {
      record("INSERT", {{2, "door"}}),   record("ACAD_TABLE", {{2, "*T1"}}),
      record("DIMENSION", {{2, "*D2"}}), record("ARC_DIMENSION", {{2, "*T1"}}),
      record("LARGE_RADIAL_DIMENSION"),  record("LINE", {{2, "X"}}),
  };
  const DxfPropertyDb db = buildDxfPropertyDb(records, partitionDxfRecords(records));
  // Ids count from 1 in order of first use and 0 means no name. The ARC_DIMENSION names *T1 again
  // and so shares id 2 with the table.
  EXPECT_EQ(db.blockIds, (std::vector<std::uint32_t>{1, 2, 3, 2, 0, 0}));
  EXPECT_EQ(db.blockNames, (std::vector<std::string>{"DOOR", "*T1", "*D2"}));
  std::vector<bool> references;
  for (const std::uint16_t flags : db.flags)
    references.push_back((flags & kDxfRunReferencesBlock) != 0);
  // The flag follows the type and not the name: the LARGE_RADIAL_DIMENSION has no group 2 and id 0
  // but is still marked, while the LINE with a group 2 is not.
  EXPECT_EQ(references, (std::vector<bool>{true, true, true, true, true, false}));
}

TEST(BuildDxfPropertyDb, FillsOneRowPerRun) {
  // Eight records make six runs. A run takes its properties from its first record, so the layer
  // "ignored" of the VERTEX must not appear in any column or name table.
  const std::vector<DxfRecord> records = {
      record("POLYLINE", {{8, "A"}, {330, "1F"}}),
      record("VERTEX", {{8, "ignored"}}),
      record("SEQEND"),
      record("LINE", {{8, "a"}}),
      record("INSERT", {{8, "B"}, {2, "door"}}),
      record("INSERT", {{2, "DOOR"}}),
      record("INSERT", {{8, "B"}}),
      record("TEXT", {{8, "0"}}),
  };
  const DxfGeometryBuffers buffers = partitionDxfRecords(records);
  const DxfPropertyDb db = buildDxfPropertyDb(records, buffers);
  ASSERT_EQ(db.classes.size(), 6u);
  EXPECT_EQ(db.firsts, (std::vector<std::uint32_t>{0, 3, 4, 5, 6, 7}));
  EXPECT_EQ(db.ends, (std::vector<std::uint32_t>{3, 4, 5, 6, 7, 8}));
  // "A" and "a" are one layer, and the INSERT without group 8 falls on layer "0". That run is the
  // first to need "0", which therefore gets id 3, and the TEXT that names it outright shares the
  // id.
  EXPECT_EQ(db.layerIds, (std::vector<std::uint32_t>{1, 1, 2, 3, 2, 3}));
  EXPECT_EQ(db.layerNames, (std::vector<std::string>{"A", "B", "0"}));
  // The first two INSERTs spell the block in different cases and share id 1; the third names no
  // block and gets 0.
  EXPECT_EQ(db.blockIds, (std::vector<std::uint32_t>{0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(db.blockNames, (std::vector<std::string>{"DOOR"}));
  // The value 2 is kDxfRunReferencesBlock, set for all three INSERTs even where the block name is
  // missing. The value 1 is set here for every run but the TEXT.
  EXPECT_EQ(db.flags, (std::vector<std::uint16_t>{1, 1, 3, 3, 3, 0}));
  // FNV-1a of "1F", and of the empty text for records without an owner.
  EXPECT_EQ(db.ownerHashes[0], ((0x811C9DC5u ^ '1') * 16777619u ^ 'F') * 16777619u);
  EXPECT_EQ(db.ownerHashes[1], 0x811C9DC5u);
  EXPECT_EQ(db.footprintBytes(), 6u * 23u);
}

// Only the first run yields a row. The second is empty and the third ends at 2, past the single
// record. Dropping them means a row's number can differ from its run's number.
TEST(BuildDxfPropertyDb, SkipsRunsOutsideTheRecords) {
  const std::vector<DxfRecord> records = {record("LINE")};
  DxfGeometryBuffers buffers;
  buffers.runs = {{DxfEntityClass::kLines, 0, 1},
                  {DxfEntityClass::kLines, 1, 1},
                  {DxfEntityClass::kLines, 0, 2}};
  EXPECT_EQ(buildDxfPropertyDb(records, buffers).classes.size(), 1u);
}

// Enough records and runs for several chunks on several threads. Names come back in other
// cases and new names first appear deep in the drawing, so every chunk numbers names its own way
// before they join the drawing's tables. A polyline long enough to cross where chunks would
// split, and stray vertices and sequence ends, test where the chunks start.
std::vector<DxfRecord> recordsForManyChunks() {
  // Counts the steps of the loop, not the records: the polylines add their vertices and sequence
  // ends on top.
  constexpr std::size_t kRecords = 72000;
  std::vector<DxfRecord> records;
  records.reserve(kRecords + 1);
  for (std::size_t i = 0; i < kRecords; ++i) {
    // A new "Deep" name comes up every 8000 steps, the last of them only after step 64000, while
    // the 13 "Layer" names keep coming back throughout.
    std::string layer =
        i % 7 == 0 ? "Deep" + std::to_string(i / 8000) : "Layer" + std::to_string(i % 13);
    // One name in three is upper-cased, so the same layer turns up in two spellings that must get
    // one id.
    if (i % 3 == 0) layer = asciiUpperCopy(layer);
    const std::string owner = std::to_string(i % 97);
    if (i == 20000) {
      records.push_back(record("POLYLINE", {{8, layer}}));
      for (int vertex = 0; vertex < 30000; ++vertex)
        records.push_back(record("Vertex"));
      records.push_back(record("SEQEND"));
      // The polyline was closed by the SEQEND before, so this second one and the VERTEX after it
      // stand alone.
      records.push_back(record("seqend"));
      records.push_back(record("VERTEX"));
    } else if (i % 11 == 0) {
      records.push_back(record("insert", {{8, layer}, {2, "Door" + std::to_string(i / 10000)}}));
    } else if (i % 17 == 0) {
      records.push_back(record("POLYLINE", {{8, layer}}));
      records.push_back(record("VERTEX", {{8, "vertex"}}));
      records.push_back(record("SEQEND"));
    } else {
      // Every TEXT lacks both layer and owner, which mixes the defaults in with the named values.
      records.push_back(i % 5 == 0 ? record("TEXT") : record("LINE", {{8, layer}, {330, owner}}));
    }
  }
  // This layer and block are first named by the very last record, so they must get the highest ids
  // however the work is split.
  records.push_back(record("INSERT", {{8, "last"}, {2, "last"}}));
  return records;
}

// The result of one thread is the reference. Runs and class ranges must match it in content and in
// order, since later steps address records through these indices.
TEST(PartitionDxfRecords, GivesTheSameRunsOnEveryThreadCount) {
  const DxfRecordTable table(recordsForManyChunks());
  const DxfGeometryBuffers one = partitionDxfRecords(table, 1);
  // The runs must reach the end of the table, or the comparison below could pass with the same
  // records missing from both sides.
  ASSERT_EQ(one.runs.back().end, table.size());
  for (const std::uint32_t workers : {2u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    const DxfGeometryBuffers many = partitionDxfRecords(table, workers);
    ASSERT_EQ(many.runs.size(), one.runs.size());
    for (std::size_t r = 0; r < one.runs.size(); ++r) {
      ASSERT_EQ(many.runs[r].entityClass, one.runs[r].entityClass) << r;
      ASSERT_EQ(many.runs[r].first, one.runs[r].first) << r;
      ASSERT_EQ(many.runs[r].end, one.runs[r].end) << r;
    }
    for (std::size_t c = 0; c < kDxfEntityClassCount; ++c) {
      ASSERT_EQ(many.classRanges[c].size(), one.classRanges[c].size()) << c;
      for (std::size_t r = 0; r < one.classRanges[c].size(); ++r) {
        ASSERT_EQ(many.classRanges[c][r].first, one.classRanges[c][r].first) << c;
        ASSERT_EQ(many.classRanges[c][r].end, one.classRanges[c][r].end) << c;
      }
    }
  }
}

TEST(BuildDxfPropertyDb, GivesTheSameColumnsOnEveryThreadCount) {
  const DxfRecordTable table(recordsForManyChunks());
  // Not const, because two bad runs are added below: an empty one in the middle and one that ends
  // a record past the table.
  DxfGeometryBuffers buffers = partitionDxfRecords(table);
  // Runs outside the records get no row, wherever they are.
  buffers.runs.insert(buffers.runs.begin() + 40000, {DxfEntityClass::kLines, 5, 5});
  buffers.runs.push_back({DxfEntityClass::kLines, 0, table.size() + 1});

  const DxfPropertyDb one = buildDxfPropertyDb(table, buffers, 1);
  // The two added runs get no row, so every row after the one in the middle moves up by one. Each
  // chunk has to know how many rows come before it for the columns to line up.
  ASSERT_EQ(one.classes.size(), buffers.runs.size() - 2);
  EXPECT_EQ(one.layerNames.back(), "LAST");
  // Ids count from 1, so the id of the last name equals the size of its table. The last row
  // belongs to the final INSERT, as the bad run after it is skipped.
  EXPECT_EQ(one.layerIds.back(), one.layerNames.size());
  // Step 0 is a multiple of 11 and so an INSERT, which makes its "Door0" the first block name.
  EXPECT_EQ(one.blockNames.front(), "DOOR0");
  EXPECT_EQ(one.blockIds.back(), one.blockNames.size());
  // Names are numbered chunk by chunk before they are joined, so equal ids and equal name tables
  // show that the joined order is still that of first use.
  for (const std::uint32_t workers : {2u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    const DxfPropertyDb many = buildDxfPropertyDb(table, buffers, workers);
    EXPECT_EQ(many.classes, one.classes);
    EXPECT_EQ(many.firsts, one.firsts);
    EXPECT_EQ(many.ends, one.ends);
    EXPECT_EQ(many.layerIds, one.layerIds);
    EXPECT_EQ(many.blockIds, one.blockIds);
    EXPECT_EQ(many.ownerHashes, one.ownerHashes);
    EXPECT_EQ(many.flags, one.flags);
    EXPECT_EQ(many.layerNames, one.layerNames);
    EXPECT_EQ(many.blockNames, one.blockNames);
  }
}

// Five columns of 4 bytes, 2 bytes of flags and 1 byte of class make 23 for each run. The names
// are stored once per table and are left out of the sum.
TEST(DxfPropertyDb, FootprintIsTwentyThreeBytesPerRun) {
  DxfPropertyDb db;
  db.classes.resize(1000);
  db.firsts.resize(1000);
  db.ends.resize(1000);
  db.layerIds.resize(1000);
  db.blockIds.resize(1000);
  db.ownerHashes.resize(1000);
  db.flags.resize(1000);
  db.layerNames.assign(50, "LONG LAYER NAME THAT DOES NOT COUNT");
  EXPECT_EQ(db.footprintBytes(), 23000u);
}

TEST(DxfGeometryBuffers, AddsClassCountsAfterTheBlockDefinitionCounter) {
  std::vector<DxfRecord> records = {record("INSERT"), record("LINE"), record("LINE"),
                                    record("HATCH"), record("LEADER")};
  const DxfGeometryBuffers buffers = partitionDxfRecords(records);
  // The first slot holds a count of block definitions, which addCounts must leave at 5. The next
  // slot starts at 1 to show that counts are added and not overwritten: one INSERT makes it 2.
  std::array<std::uint64_t, 9> counters = {5, 1, 0, 0, 0, 0, 0, 0, 0};
  buffers.addCounts(counters);
  EXPECT_EQ(counters, (std::array<std::uint64_t, 9>{5, 2, 2, 0, 0, 0, 0, 1, 1}));
}

// The id is the name's position in the table plus 1, which leaves 0 free for no name. Only ASCII
// letters are upper-cased: the two UTF-8 bytes of the accented letter stay as they are.
TEST(InternDxfString, GivesOneIdPerUpperCasedName) {
  std::unordered_map<std::string, std::uint32_t> ids;
  std::vector<std::string> table;
  EXPECT_EQ(internDxfString("Walls", ids, table), 1u);
  EXPECT_EQ(internDxfString("WALLS", ids, table), 1u);
  EXPECT_EQ(internDxfString("doors\xC3\xA9", ids, table), 2u);
  EXPECT_EQ(table, (std::vector<std::string>{"WALLS", "DOORS\xC3\xA9"}));
}

}  // namespace
}  // namespace kv
