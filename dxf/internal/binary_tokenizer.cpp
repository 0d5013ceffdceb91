// Reading the group codes and values of a binary DXF file through one bounded cursor, and writing
// each value as the text the ASCII form holds.
#include "dxf/internal/binary_tokenizer.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/codec/little_endian.h"
#include "dxf/internal/group_code_types.h"
#include "dxf/internal/tokenizer.h"

namespace kv::dxf_internal {
namespace {

// A one-byte group code of this value stands for the two-byte code that follows it.
constexpr std::uint8_t kWideCodeEscape = 255;
// Room for the text of any number: a double's shortest form takes at most 24 characters.
constexpr std::size_t kNumberTextRoom = 32;

std::string_view asText(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The file's bytes from an offset on; every read checks what is left before it touches a byte.
class BinaryCursor {
 public:
  BinaryCursor(std::span<const std::byte> data, std::size_t at) : data_(data), at_(at) {}

  std::size_t offset() const { return at_; }
  bool atEnd() const { return at_ >= data_.size(); }

  // The next n bytes, or none (and nothing consumed) when fewer are left.
  std::optional<std::span<const std::byte>> take(std::size_t n) {
    if (at_ > data_.size() || data_.size() - at_ < n) return std::nullopt;
    const std::span<const std::byte> bytes = data_.subspan(at_, n);
    at_ += n;
    return bytes;
  }

  // The bytes before the next NUL, the NUL consumed too; none when no NUL is left.
  std::optional<std::span<const std::byte>> takeUntilNul() {
    if (atEnd()) return std::nullopt;
    const std::byte* start = data_.data() + at_;
    const void* nul = std::memchr(start, 0, data_.size() - at_);
    if (nul == nullptr) return std::nullopt;
    const auto length = static_cast<std::size_t>(static_cast<const std::byte*>(nul) - start);
    const std::span<const std::byte> bytes = data_.subspan(at_, length);
    at_ += length + 1;
    return bytes;
  }

 private:
  std::span<const std::byte> data_;
  std::size_t at_ = 0;
};

struct BinaryPair {
  std::int32_t code = 0;
  DxfGroupType type = DxfGroupType::kText;
  std::span<const std::byte> value;  // a string without its NUL, a number, or a chunk's bytes
};

// The pairs of the file in order, up to and with its end mark.
class BinaryPairReader {
 public:
  explicit BinaryPairReader(std::span<const std::byte> data)
      : cursor_(data, kBinaryDxfSentinel.size()), wideCodes_(opensWithWideCode(data)) {}

  std::optional<BinaryPair> next() {
    if (ended_ || cursor_.atEnd()) return std::nullopt;
    const std::size_t codeAt = cursor_.offset();
    BinaryPair pair;
    pair.code = readCode(codeAt);
    pair.type = dxfGroupType(pair.code);
    if (pair.type == DxfGroupType::kUndefined)
      throw std::runtime_error("unknown binary DXF group code " + std::to_string(pair.code) +
                               " at byte " + std::to_string(codeAt));
    pair.value = readValue(pair);
    ended_ = pair.code == 0 && dxfGroupValueText(0, asText(pair.value)) == "EOF";
    return pair;
  }

 private:
  // The first pair is a code 0 ("SECTION"): written in two bytes, its second byte is NUL, where
  // after a one-byte code the first character of the value follows.
  static bool opensWithWideCode(std::span<const std::byte> data) {
    const std::size_t first = kBinaryDxfSentinel.size();
    return data.size() > first + 1 && data[first] == std::byte{0} &&
           data[first + 1] == std::byte{0};
  }

  std::int32_t readCode(std::size_t codeAt) {
    std::optional<std::span<const std::byte>> bytes = cursor_.take(wideCodes_ ? 2 : 1);
    if (bytes && !wideCodes_ && std::to_integer<std::uint8_t>((*bytes)[0]) == kWideCodeEscape)
      bytes = cursor_.take(2);
    if (!bytes)
      throw std::runtime_error("truncated binary DXF group code at byte " + std::to_string(codeAt));
    return bytes->size() == 2 ? loadU16Le(bytes->data())
                              : std::to_integer<std::int32_t>((*bytes)[0]);
  }

  std::span<const std::byte> readValue(const BinaryPair& pair) {
    const std::size_t valueAt = cursor_.offset();
    std::optional<std::span<const std::byte>> bytes;
    switch (pair.type) {
      case DxfGroupType::kText:
      case DxfGroupType::kHandle:
        bytes = cursor_.takeUntilNul();
        if (!bytes)
          throw std::runtime_error("unterminated binary DXF string of group " +
                                   std::to_string(pair.code) + " at byte " +
                                   std::to_string(valueAt));
        return *bytes;
      case DxfGroupType::kDouble:
      case DxfGroupType::kInt64:
        bytes = cursor_.take(8);
        break;
      case DxfGroupType::kInt32:
        bytes = cursor_.take(4);
        break;
      case DxfGroupType::kInt16:
        bytes = cursor_.take(2);
        break;
      case DxfGroupType::kBoolean:
        bytes = cursor_.take(1);
        break;
      case DxfGroupType::kChunk:
        // A length byte, then that many bytes.
        bytes = cursor_.take(1);
        if (bytes) bytes = cursor_.take(std::to_integer<std::size_t>((*bytes)[0]));
        break;
      case DxfGroupType::kUndefined:
        break;
    }
    if (!bytes)
      throw std::runtime_error("truncated binary DXF value of group " + std::to_string(pair.code) +
                               " at byte " + std::to_string(valueAt));
    return *bytes;
  }

  BinaryCursor cursor_;
  bool wideCodes_ = false;
  bool ended_ = false;
};

template <typename Number>
std::string_view numberText(Number value, char (&room)[kNumberTextRoom]) {
  const std::to_chars_result result = std::to_chars(room, room + kNumberTextRoom, value);
  return {room, static_cast<std::size_t>(result.ptr - room)};
}

// The value's text as the ASCII form writes it, but for a chunk, whose text is hexChunkText's.
// Strings view the file's bytes, numbers the room.
std::string_view valueText(const BinaryPair& pair, char (&room)[kNumberTextRoom]) {
  const std::byte* at = pair.value.data();
  switch (pair.type) {
    case DxfGroupType::kText:
    case DxfGroupType::kHandle:
      return dxfGroupValueText(pair.code, asText(pair.value));
    case DxfGroupType::kDouble:
      return numberText(loadF64Le(at), room);
    case DxfGroupType::kInt16:
      return numberText(static_cast<std::int16_t>(loadU16Le(at)), room);
    case DxfGroupType::kInt32:
      return numberText(static_cast<std::int32_t>(loadU32Le(at)), room);
    case DxfGroupType::kInt64:
      return numberText(static_cast<std::int64_t>(loadU64Le(at)), room);
    case DxfGroupType::kBoolean:
      return numberText(std::to_integer<unsigned>(at[0]), room);
    case DxfGroupType::kChunk:
    case DxfGroupType::kUndefined:
      break;
  }
  return {};
}

std::size_t textSize(const BinaryPair& pair, char (&room)[kNumberTextRoom]) {
  if (pair.type == DxfGroupType::kChunk) return 2 * pair.value.size();
  return valueText(pair, room).size();
}

// Writes the value's text at out and returns its length.
std::size_t writeText(const BinaryPair& pair, char* out, char (&room)[kNumberTextRoom]) {
  if (pair.type == DxfGroupType::kChunk) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const std::byte byte : pair.value) {
      *out++ = kDigits[std::to_integer<unsigned>(byte) >> 4];
      *out++ = kDigits[std::to_integer<unsigned>(byte) & 0xF];
    }
    return 2 * pair.value.size();
  }
  const std::string_view text = valueText(pair, room);
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

}  // namespace

bool isBinaryDxf(std::string_view bytes) {
  return bytes.starts_with(kBinaryDxfSentinel);
}

platform::FileBytes tokenizeBinaryDxfPairs(std::span<const std::byte> data,
                                           std::vector<DxfGroup>& out) {
  // The first reading checks the file and measures its text, so that the text is one block of
  // its exact size and no value moves once borrowed; the second writes it.
  char room[kNumberTextRoom];
  std::size_t pairs = 0;
  std::size_t textBytes = 0;
  for (BinaryPairReader reader(data); const std::optional<BinaryPair> pair = reader.next();) {
    ++pairs;
    textBytes += textSize(*pair, room);
  }
  if (pairs == 0) throw std::runtime_error("empty DXF");
  platform::FileBytes text(textBytes);
  out.reserve(out.size() + pairs);
  char* at = text.data();
  for (BinaryPairReader reader(data); const std::optional<BinaryPair> pair = reader.next();) {
    const std::size_t size = writeText(*pair, at, room);
    out.push_back({pair->code, size == 0 ? DxfValue() : DxfValue::borrow({at, size})});
    at += size;
  }
  return text;
}

}  // namespace kv::dxf_internal
