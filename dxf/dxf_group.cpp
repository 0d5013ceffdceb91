// Finding groups in records and cutting group pairs into records.
#include "dxf/dxf_group.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "dxf/dxf_record_table.h"

namespace kv {

// The length is capped at kLongSize, so a word holding that size means "this long or longer" and
// the exact length has to come from the count own() writes before the text.
std::uint64_t DxfValue::wordOf(const char* data, std::size_t size, bool owned) {
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  if ((address & ~kPointerMask) != 0) throw std::runtime_error("DXF value address out of range");
  return address | (std::uint64_t{std::min(size, kLongSize)} << kSizeShift) |
         (owned ? kOwnedBit : 0);
}

// An owned text is copied into a new block; a borrowed one shares its address, so the copy too is
// valid only while the borrowed text lives.
DxfValue::DxfValue(const DxfValue& other) {
  if (other.owned()) {
    own(other.view());
  } else {
    store(other.load());
  }
}

DxfValue::DxfValue(DxfValue&& other) noexcept {
  store(other.load());
  // Emptied so that only one of the two values frees the block.
  other.store(emptyWord());
}

DxfValue& DxfValue::operator=(const DxfValue& other) {
  // The copy is made before the old text is released, so a failed allocation leaves this value
  // unchanged.
  if (this != &other) *this = DxfValue(other);
  return *this;
}

DxfValue& DxfValue::operator=(DxfValue&& other) noexcept {
  if (this != &other) {
    release();
    store(other.load());
    other.store(emptyWord());
  }
  return *this;
}

DxfValue::~DxfValue() {
  release();
}

DxfValue DxfValue::borrow(std::string_view text) {
  // Long text is copied even here, since a borrowed one has no count in front of it.
  if (text.size() >= kLongSize) return DxfValue(text);
  DxfValue value;
  value.store(wordOf(text.data(), text.size(), false));
  return value;
}

void DxfValue::own(std::string_view text) {
  store(emptyWord());
  if (text.size() > kMaxSize) throw std::length_error("DXF value too long");
  if (text.empty()) return;  // the empty default needs no copy
  const auto size = static_cast<std::uint32_t>(text.size());
  // A 4-byte count precedes the text: 300 characters take 304 bytes, and the word points at byte
  // 4.
  char* block = new char[sizeof size + text.size()];
  std::memcpy(block, &size, sizeof size);
  std::memcpy(block + sizeof size, text.data(), text.size());
  try {
    store(wordOf(block + sizeof size, text.size(), true));
  } catch (...) {
    // No word holds the block yet, so release() could not free it.
    delete[] block;
    throw;
  }
}

void DxfValue::release() noexcept {
  // Steps back over the count to the address that new returned.
  if (owned()) delete[](view().data() - sizeof(std::uint32_t));
  store(emptyWord());
}

DxfRecordView::operator DxfRecord() const {
  return DxfRecord{std::string(type), groups};
}

// The first match wins, and the view is valid only while its group keeps that value.
std::optional<std::string_view> findDxfGroup(std::span<const DxfGroup> groups, std::int32_t code) {
  for (const DxfGroup& group : groups)
    if (group.code == code) return group.value.view();
  return std::nullopt;
}

std::vector<DxfRecord> groupDxfRecords(std::vector<DxfGroup>& pairs, std::size_t first,
                                       std::size_t end) {
  // The record table cuts by the same rules; a handle that owns nothing lends it the pairs.
  const std::shared_ptr<std::vector<DxfGroup>> lent(&pairs, [](std::vector<DxfGroup>*) {});
  const DxfRecordTable table = DxfRecordTable::cut(lent, first, end);
  std::vector<DxfRecord> records;
  records.reserve(table.size());
  for (const DxfRecordView record : table)
    records.push_back(record);
  return records;
}

}  // namespace kv
