// Record tables: records cut from a shared group array as groupDxfRecords cuts them, tables of
// records built in code, and values too long for a borrowed length.
#include "dxf/dxf_record_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dxf/dxf_group.h"

namespace kv {
namespace {

using Rows = std::vector<std::pair<std::string, std::vector<std::pair<std::int32_t, std::string>>>>;

template <typename Records>
Rows rowsOf(const Records& records) {
  Rows rows;
  for (const DxfRecordView record : records) {
    rows.emplace_back(std::string(record.type),
                      std::vector<std::pair<std::int32_t, std::string>>{});
    for (const DxfGroup& group : record.groups)
      rows.back().second.emplace_back(group.code, std::string(group.value.view()));
  }
  return rows;
}

std::vector<DxfGroup> borrowedPairs(const std::string& bytes,
                                    const std::vector<std::pair<std::int32_t, std::size_t>>& at) {
  std::vector<DxfGroup> pairs;
  for (const auto& [code, offset] : at) {
    const std::size_t end = bytes.find('|', offset);
    pairs.push_back({code, DxfValue::borrow(std::string_view(bytes).substr(offset, end - offset))});
  }
  return pairs;
}

TEST(DxfRecordTable, CutsLikeGroupDxfRecordsAndBorrowsTheSameBytes) {
  const std::string bytes = "stray|line|8|0||5|Line|Arc|10|";
  // (code, offset of the value in bytes)
  const std::vector<std::pair<std::int32_t, std::size_t>> at = {
      {8, 0}, {0, 6}, {8, 11}, {0, 15}, {5, 16}, {0, 18}, {0, 23}, {10, 27}};
  std::vector<DxfGroup> moved = borrowedPairs(bytes, at);
  const std::vector<DxfRecord> expected = groupDxfRecords(moved, 0, moved.size());

  auto shared = std::make_shared<std::vector<DxfGroup>>(borrowedPairs(bytes, at));
  const DxfRecordTable table = DxfRecordTable::cut(shared, 0, shared->size());
  EXPECT_EQ(rowsOf(table), rowsOf(expected));
  EXPECT_EQ(rowsOf(table), (Rows{{"LINE", {{8, "8"}}}, {"LINE", {}}, {"ARC", {{10, "10"}}}}));
  // Upper-case types and every group value view the bytes themselves, not copies.
  const std::string_view arcX = table[2].groups[0].value;
  EXPECT_EQ(arcX.data(), bytes.data() + 27);
  EXPECT_NE(table[0].type.data(), bytes.data() + 6);  // "line" had to be upper-cased

  const DxfRecordTable part = DxfRecordTable::cut(shared, 4, shared->size());
  EXPECT_EQ(rowsOf(part), (Rows{{"LINE", {}}, {"ARC", {{10, "10"}}}}));
}

// Enough groups for several chunks: stray groups before the first record, records of one to
// forty groups, lower-case types and empty types, so that chunk starts fall inside records.
std::vector<DxfGroup> groupsForManyChunks() {
  std::vector<DxfGroup> pairs = {{8, DxfValue("stray")}, {10, DxfValue("1")}};
  for (std::size_t record = 0; pairs.size() < 150000; ++record) {
    const char* type = record % 5 == 0 ? "line" : record % 13 == 0 ? "" : "CIRCLE";
    pairs.push_back({0, DxfValue(type)});
    for (std::size_t g = 0; g < record % 40; ++g)
      pairs.push_back({static_cast<std::int32_t>(10 + g), DxfValue(std::to_string(record))});
  }
  return pairs;
}

TEST(DxfRecordTable, CutsTheSameRecordsOnEveryThreadCount) {
  const auto one = std::make_shared<std::vector<DxfGroup>>(groupsForManyChunks());
  const DxfRecordTable expected = DxfRecordTable::cut(one, 1, one->size(), 1);
  const Rows rows = rowsOf(expected);
  // The stray groups are dropped, types upper-cased and records with an empty type left out.
  ASSERT_EQ(rows.front().first, "LINE");
  EXPECT_TRUE(rows.front().second.empty());
  EXPECT_TRUE(
      std::none_of(rows.begin(), rows.end(), [](const auto& row) { return row.first.empty(); }));
  for (const std::uint32_t workers : {2u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    const auto many = std::make_shared<std::vector<DxfGroup>>(groupsForManyChunks());
    EXPECT_EQ(rowsOf(DxfRecordTable::cut(many, 1, many->size(), workers)), rows);
  }
}

TEST(DxfRecordTable, TablesOfRecordsBuiltInCodeKeepThemAsTheyStand) {
  const std::vector<DxfRecord> records = {
      {"LINE", {{8, "A"}, {10, "1"}}}, {"vertex", {}}, {"TEXT", {{1, "x"}}}};
  const DxfRecordTable table(records);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(rowsOf(table), rowsOf(records));
  const std::vector<DxfRecord> firstTwo(table.begin(), table.begin() + 2);
  EXPECT_EQ(rowsOf(firstTwo), (Rows{{"LINE", {{8, "A"}, {10, "1"}}}, {"vertex", {}}}));
  EXPECT_EQ(table.end() - table.begin(), 3);
  EXPECT_TRUE(DxfRecordTable().empty());
}

TEST(DxfValue, LongTextsAreCopiedAndKeepTheirLength) {
  for (std::size_t size : {std::size_t{32766}, std::size_t{32767}, std::size_t{100000}}) {
    SCOPED_TRACE(size);
    const std::string text(size, 'q');
    const DxfValue borrowed = DxfValue::borrow(text);
    EXPECT_EQ(borrowed.view(), text);
    EXPECT_EQ(borrowed.view().data() == text.data(), size < 32767);
    DxfValue copy = borrowed;
    EXPECT_EQ(copy.view(), text);
    const DxfValue moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(DxfValue(text).view(), text);
  }
}

}  // namespace
}  // namespace kv
