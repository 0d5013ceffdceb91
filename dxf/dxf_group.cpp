// Finding groups in records and cutting group pairs into records.
#include "dxf/dxf_group.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "dxf/internal/ascii_case.h"

namespace kv {

DxfValue::DxfValue(const DxfValue& other) {
  if (other.owned_) {
    own(other.view());
  } else {
    data_ = other.data_;
    size_ = other.size_;
  }
}

DxfValue::DxfValue(DxfValue&& other) noexcept
    : data_(std::exchange(other.data_, "")),
      size_(std::exchange(other.size_, 0)),
      owned_(std::exchange(other.owned_, false)) {}

DxfValue& DxfValue::operator=(const DxfValue& other) {
  if (this != &other) *this = DxfValue(other);
  return *this;
}

DxfValue& DxfValue::operator=(DxfValue&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, "");
    size_ = std::exchange(other.size_, 0);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

DxfValue::~DxfValue() {
  release();
}

DxfValue DxfValue::borrow(std::string_view text) noexcept {
  DxfValue value;
  value.data_ = text.data();
  value.size_ = static_cast<std::uint32_t>(text.size());
  return value;
}

void DxfValue::own(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("DXF value too long");
  if (text.empty()) return;  // the empty default needs no copy
  char* copy = new char[text.size()];
  std::memcpy(copy, text.data(), text.size());
  data_ = copy;
  size_ = static_cast<std::uint32_t>(text.size());
  owned_ = true;
}

void DxfValue::release() noexcept {
  if (owned_) delete[] data_;
  data_ = "";
  size_ = 0;
  owned_ = false;
}

std::optional<std::string_view> findDxfGroup(const std::vector<DxfGroup>& groups,
                                             std::int32_t code) {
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
