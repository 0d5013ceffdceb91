// DXF group pairs and the records cut from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The text of one group. Parsed values borrow the loaded file's bytes, which the parsed model
// keeps alive, so loading a file costs no allocation per group; values built from strings (and
// values the code-page pass rewrote) hold their own copy. A copy of a borrowed value borrows the
// same bytes.
class DxfValue {
 public:
  DxfValue() = default;
  DxfValue(std::string_view text) { own(text); }
  DxfValue(const char* text) : DxfValue(std::string_view(text)) {}
  DxfValue(const std::string& text) : DxfValue(std::string_view(text)) {}
  DxfValue(const DxfValue& other);
  DxfValue(DxfValue&& other) noexcept;
  DxfValue& operator=(const DxfValue& other);
  DxfValue& operator=(DxfValue&& other) noexcept;
  ~DxfValue();

  // A value viewing bytes that the caller keeps alive for as long as the value and its copies.
  static DxfValue borrow(std::string_view text) noexcept;

  std::string_view view() const noexcept { return {data_, size_}; }
  operator std::string_view() const noexcept { return view(); }
  bool empty() const noexcept { return size_ == 0; }

  friend bool operator==(const DxfValue& value, std::string_view text) noexcept {
    return value.view() == text;
  }

 private:
  void own(std::string_view text);
  void release() noexcept;

  const char* data_ = "";
  std::uint32_t size_ = 0;
  bool owned_ = false;
};

struct DxfGroup {
  std::int32_t code = 0;
  DxfValue value;  // UTF-8 for text codes after loading
};

// A code-0 group and the groups after it up to the next code-0 group.
struct DxfRecord {
  std::string type;  // upper-cased (a-z only)
  std::vector<DxfGroup> groups;
};

// The value of the first group with the code; empty when the record has none.
std::optional<std::string_view> findDxfGroup(const std::vector<DxfGroup>& groups,
                                             std::int32_t code);

// Cuts the pairs [first, end) into records. The values of that range are moved into the
// records, so the caller must not read them afterwards. Pairs before the first code-0 pair and
// after a code-0 pair with an empty value are dropped.
std::vector<DxfRecord> groupDxfRecords(std::vector<DxfGroup>& pairs, std::size_t first,
                                       std::size_t end);

}  // namespace kv
