// DXF group pairs and the records cut from them.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The text of one group. Parsed values borrow the loaded file's bytes, which the parsed model
// keeps alive, so loading a file costs no allocation per group; values built from strings (and
// values the code-page pass rewrote) hold their own copy. A copy of a borrowed value borrows the
// same bytes. Values are at most 2^31 - 1 bytes long, as are the files they come from.
class DxfValue {
 public:
  DxfValue() noexcept { store(emptyWord()); }
  DxfValue(std::string_view text) { own(text); }
  DxfValue(const char* text) : DxfValue(std::string_view(text)) {}
  DxfValue(const std::string& text) : DxfValue(std::string_view(text)) {}
  DxfValue(const DxfValue& other);
  DxfValue(DxfValue&& other) noexcept;
  DxfValue& operator=(const DxfValue& other);
  DxfValue& operator=(DxfValue&& other) noexcept;
  ~DxfValue();

  // A value viewing bytes that the caller keeps alive for as long as the value and its copies;
  // a text too long for a borrowed value's length field is copied instead.
  static DxfValue borrow(std::string_view text);

  std::string_view view() const noexcept {
    const std::uint64_t word = load();
    const char* data = reinterpret_cast<const char*>(word & kPointerMask);
    const auto size = static_cast<std::size_t>((word >> kSizeShift) & kSizeField);
    if (size != kLongSize) return {data, size};
    std::uint32_t longSize;  // owned long values keep their length in front of their bytes
    std::memcpy(&longSize, data - sizeof longSize, sizeof longSize);
    return {data, longSize};
  }
  operator std::string_view() const noexcept { return view(); }
  bool empty() const noexcept { return ((load() >> kSizeShift) & kSizeField) == 0; }

  friend bool operator==(const DxfValue& value, std::string_view text) noexcept {
    return value.view() == text;
  }

 private:
  // One 64-bit word: the address in the low 48 bits (user-space addresses on 64-bit Linux), the
  // length in the next 15 and whether the bytes are the value's own in the top bit. Lengths from
  // kLongSize on are owned, with the length stored in front of the bytes.
  static constexpr unsigned kSizeShift = 48;
  static constexpr std::uint64_t kPointerMask = (std::uint64_t{1} << kSizeShift) - 1;
  static constexpr std::uint64_t kSizeField = 0x7FFF;
  static constexpr std::size_t kLongSize = 0x7FFF;
  static constexpr std::uint64_t kOwnedBit = std::uint64_t{1} << 63;
  static constexpr std::size_t kMaxSize = 0x7FFFFFFF;

  // The empty value views "", never a null pointer.
  static std::uint64_t emptyWord() noexcept { return reinterpret_cast<std::uintptr_t>(""); }

  std::uint64_t load() const noexcept {
    std::uint64_t word;
    std::memcpy(&word, word_, sizeof word);
    return word;
  }
  void store(std::uint64_t word) noexcept { std::memcpy(word_, &word, sizeof word); }
  bool owned() const noexcept { return (load() & kOwnedBit) != 0; }
  static std::uint64_t wordOf(const char* data, std::size_t size, bool owned);
  void own(std::string_view text);
  void release() noexcept;

  // Four-byte aligned, so that a group takes 12 bytes: a drawing holds tens of millions of them.
  alignas(4) unsigned char word_[sizeof(std::uint64_t)];
};

struct DxfGroup {
  std::int32_t code = 0;
  DxfValue value;  // UTF-8 for text codes after loading
};

static_assert(sizeof(DxfGroup) == 12, "groups are stored by the ten million");

// A code-0 group and the groups after it up to the next code-0 group, built in code.
struct DxfRecord {
  std::string type;  // upper-cased (a-z only)
  std::vector<DxfGroup> groups;
};

// The groups of one record, viewed. Converting to a vector copies them; borrowed values keep
// borrowing.
class DxfGroupSpan : public std::span<const DxfGroup> {
 public:
  using std::span<const DxfGroup>::span;
  DxfGroupSpan(std::span<const DxfGroup> groups) noexcept : std::span<const DxfGroup>(groups) {}
  operator std::vector<DxfGroup>() const { return {begin(), end()}; }
};

// A record's type and groups, viewed: what readers and decoders take, whether the record lives in
// a parsed record table or was built in code. Valid while the record it views lives.
struct DxfRecordView {
  DxfRecordView(std::string_view recordType, DxfGroupSpan recordGroups) noexcept
      : type(recordType), groups(recordGroups) {}
  DxfRecordView(const DxfRecord& record) noexcept : type(record.type), groups(record.groups) {}

  // A record of its own with copies of the groups.
  operator DxfRecord() const;

  std::string_view type;  // upper-cased (a-z only)
  DxfGroupSpan groups;
};

// The value of the first group with the code; empty when the record has none.
std::optional<std::string_view> findDxfGroup(std::span<const DxfGroup> groups, std::int32_t code);

// Cuts the pairs [first, end) into records of their own, as DxfRecordTable::cut does: the
// code-0 values of that range are upper-cased in place. Pairs before the first code-0 pair and
// after a code-0 pair with an empty value are dropped.
std::vector<DxfRecord> groupDxfRecords(std::vector<DxfGroup>& pairs, std::size_t first,
                                       std::size_t end);

}  // namespace kv
