// Finding groups in records and cutting group pairs into records.
#include "dxf/dxf_group.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "dxf/internal/ascii_case.h"

namespace kv {

std::uint64_t DxfValue::wordOf(const char* data, std::size_t size, bool owned) {
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  if ((address & ~kPointerMask) != 0) throw std::runtime_error("DXF value address out of range");
  return address | (std::uint64_t{std::min(size, kLongSize)} << kSizeShift) |
         (owned ? kOwnedBit : 0);
}

DxfValue::DxfValue(const DxfValue& other) {
  if (other.owned()) {
    own(other.view());
  } else {
    store(other.load());
  }
}

DxfValue::DxfValue(DxfValue&& other) noexcept {
  store(other.load());
  other.store(emptyWord());
}

DxfValue& DxfValue::operator=(const DxfValue& other) {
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
  char* block = new char[sizeof size + text.size()];
  std::memcpy(block, &size, sizeof size);
  std::memcpy(block + sizeof size, text.data(), text.size());
  try {
    store(wordOf(block + sizeof size, text.size(), true));
  } catch (...) {
    delete[] block;
    throw;
  }
}

void DxfValue::release() noexcept {
  if (owned()) delete[](view().data() - sizeof(std::uint32_t));
  store(emptyWord());
}

DxfRecordView::operator DxfRecord() const {
  return DxfRecord{std::string(type), groups};
}

std::optional<std::string_view> findDxfGroup(std::span<const DxfGroup> groups, std::int32_t code) {
  for (const DxfGroup& group : groups)
    if (group.code == code) return group.value.view();
  return std::nullopt;
}

std::vector<DxfRecord> groupDxfRecords(std::vector<DxfGroup>& pairs, std::size_t first,
                                       std::size_t end) {
  end = std::min(end, pairs.size());
  // Exact sizes up front: growing millions of small vectors by doubling costs both the copies
  // and up to twice the memory.
  std::size_t recordCount = 0;
  for (std::size_t i = first; i < end; ++i)
    if (pairs[i].code == 0) ++recordCount;
  std::vector<DxfRecord> records;
  records.reserve(recordCount);
  std::size_t i = first;
  while (i < end && pairs[i].code != 0)
    ++i;  // pairs before the first record are dropped
  while (i < end) {
    DxfRecord record;
    record.type = pairs[i].value.view();
    dxf_internal::upperAsciiInPlace(record.type);
    std::size_t next = i + 1;
    while (next < end && pairs[next].code != 0)
      ++next;
    // A record with an empty type is not kept, and neither are its groups.
    if (!record.type.empty()) {
      record.groups.reserve(next - i - 1);
      for (std::size_t k = i + 1; k < next; ++k)
        record.groups.push_back(std::move(pairs[k]));
      records.push_back(std::move(record));
    }
    i = next;
  }
  return records;
}

}  // namespace kv
