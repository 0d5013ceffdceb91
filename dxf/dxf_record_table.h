// The records of one DXF container as index ranges of one group array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "dxf/dxf_group.h"

namespace kv {

// Records of model space or of a block. Each record is its code-0 group's index in a group array
// that every table of a parsed file shares, and its group count: loading a file allocates nothing
// per record, and the groups are stored once. Tables are moved, never copied.
class DxfRecordTable {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;  // elements are views made on access
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = DxfRecordView;
    using difference_type = std::ptrdiff_t;
    using reference = DxfRecordView;
    using pointer = void;

    Iterator() = default;
    Iterator(const DxfRecordTable* table, std::size_t index) : table_(table), index_(index) {}

    DxfRecordView operator*() const { return (*table_)[index_]; }
    DxfRecordView operator[](difference_type n) const { return *(*this + n); }
    Iterator& operator++() { return *this += 1; }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() { return *this -= 1; }
    Iterator operator--(int) {
      Iterator before = *this;
      --*this;
      return before;
    }
    Iterator& operator+=(difference_type n) {
      index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
      return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

   private:
    const DxfRecordTable* table_ = nullptr;
    std::size_t index_ = 0;
  };

  DxfRecordTable() = default;
  DxfRecordTable(DxfRecordTable&&) noexcept = default;
  DxfRecordTable& operator=(DxfRecordTable&&) noexcept = default;
  DxfRecordTable(const DxfRecordTable&) = delete;
  DxfRecordTable& operator=(const DxfRecordTable&) = delete;

  // A table with a group array of its own holding copies of the records, types as they stand.
  DxfRecordTable(const std::vector<DxfRecord>& records);

  // Cuts the groups [first, end) of the shared array into records, each a code-0 group and the
  // groups after it up to the next, without moving a value: the code-0 values of the range are
  // upper-cased in place (a-z only) and become the record types. Groups before the first code-0
  // group are dropped, and so is a record with an empty type. Many groups are cut on up to
  // workers threads (0 and 1: the calling thread alone), into the same records for every thread
  // count. Throws std::length_error when an index does not fit 32 bits.
  static DxfRecordTable cut(const std::shared_ptr<std::vector<DxfGroup>>& groups, std::size_t first,
                            std::size_t end, std::uint32_t workers = 1);

  std::size_t size() const noexcept { return records_.size(); }
  bool empty() const noexcept { return records_.empty(); }
  DxfRecordView operator[](std::size_t i) const {
    const Record record = records_[i];
    const DxfGroup* head = groups_->data() + record.head;
    return {head->value.view(), DxfGroupSpan(head + 1, record.groupCount)};
  }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, records_.size()}; }

 private:
  struct Record {
    std::uint32_t head = 0;        // the code-0 group, whose value is the upper-cased type
    std::uint32_t groupCount = 0;  // the groups after it that belong to the record
  };

  void add(std::size_t head, std::size_t groupCount);

  std::shared_ptr<const std::vector<DxfGroup>> groups_;
  std::vector<Record> records_;
};

}  // namespace kv
