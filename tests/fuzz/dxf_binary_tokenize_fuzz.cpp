// libFuzzer target for reading binary DXF: whatever the bytes after the sentinel, the reader
// refuses them with one of its messages or gives pairs whose values lie in the text it returns,
// each of its type's form (numbers that convert whole, even-length hexadecimal chunks); written
// back as binary DXF in the same code width, those pairs read back as themselves.
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/encoding/hex_digit.h"
#include "dxf/dxf_group.h"
#include "dxf/internal/binary_tokenizer.h"
#include "dxf/internal/group_code_types.h"
#include "dxf/internal/tokenizer.h"

namespace {

namespace internal = kv::dxf_internal;
using internal::DxfGroupType;

struct BinaryReading {
  std::vector<kv::DxfGroup> pairs;
  kv::platform::FileBytes text;
  std::string error;
};

BinaryReading readBinary(const std::string& file) {
  BinaryReading reading;
  try {
    reading.text = internal::tokenizeBinaryDxfPairs(
        std::as_bytes(std::span(file.data(), file.size())), reading.pairs);
  } catch (const std::runtime_error& e) {
    reading.error = e.what();
  }
  return reading;
}

bool isReaderMessage(std::string_view error) {
  return error == "empty DXF" || error.starts_with("truncated binary DXF group code at byte ") ||
         error.starts_with("unknown binary DXF group code ") ||
         error.starts_with("truncated binary DXF value of group ") ||
         error.starts_with("unterminated binary DXF string of group ");
}

template <typename Number>
bool convertsWhole(std::string_view text, Number& value) {
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

void appendLittle(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void appendCode(std::string& out, std::int32_t code, bool wideCodes) {
  if (!wideCodes && code < 255) {
    out += static_cast<char>(code);
    return;
  }
  if (!wideCodes) out += '\xFF';
  appendLittle(out, static_cast<std::uint64_t>(code), 2);
}

// The pair's value in its binary form; aborts for a value not of its type's form.
void appendValue(std::string& out, const kv::DxfGroup& pair) {
  const std::string_view text = pair.value.view();
  switch (internal::dxfGroupType(pair.code)) {
    case DxfGroupType::kText:
    case DxfGroupType::kHandle:
      if (text.find('\0') != std::string_view::npos) std::abort();
      out += text;
      out += '\0';
      return;
    case DxfGroupType::kDouble: {
      double value = 0;
      if (!convertsWhole(text, value)) std::abort();
      appendLittle(out, std::bit_cast<std::uint64_t>(value), 8);
      return;
    }
    case DxfGroupType::kInt16: {
      std::int16_t value = 0;
      if (!convertsWhole(text, value)) std::abort();
      appendLittle(out, static_cast<std::uint16_t>(value), 2);
      return;
    }
    case DxfGroupType::kInt32: {
      std::int32_t value = 0;
      if (!convertsWhole(text, value)) std::abort();
      appendLittle(out, static_cast<std::uint32_t>(value), 4);
      return;
    }
    case DxfGroupType::kInt64: {
      std::int64_t value = 0;
      if (!convertsWhole(text, value)) std::abort();
      appendLittle(out, static_cast<std::uint64_t>(value), 8);
      return;
    }
    case DxfGroupType::kBoolean: {
      std::uint8_t value = 0;
      if (!convertsWhole(text, value)) std::abort();
      out += static_cast<char>(value);
      return;
    }
    case DxfGroupType::kChunk:
      if (text.size() % 2 != 0 || text.size() > 2 * 255) std::abort();
      out += static_cast<char>(text.size() / 2);
      for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = kv::hexDigitValue(text[i]);
        const int low = kv::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) std::abort();
        out += static_cast<char>(high * 16 + low);
      }
      return;
    case DxfGroupType::kUndefined:
      break;
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = std::string(internal::kBinaryDxfSentinel) +
                           std::string(reinterpret_cast<const char*>(data), size);
  const BinaryReading first = readBinary(file);
  if (!first.error.empty()) {
    if (!isReaderMessage(first.error)) std::abort();
    return 0;
  }
  const std::string_view text = first.text.view();
  // Every value is a piece of the text, in order and without gaps; DxfValue::borrow copies a
  // value too long for its length field, which the text still holds.
  std::size_t textBytes = 0;
  for (const kv::DxfGroup& pair : first.pairs) {
    const std::string_view value = pair.value.view();
    if (text.substr(textBytes, value.size()) != value) std::abort();
    if (value.size() < 0x7FFF && !value.empty() && value.data() != text.data() + textBytes)
      std::abort();
    textBytes += value.size();
  }
  if (textBytes != text.size()) std::abort();

  // The width the reader chose: two bytes when the first code is a two-byte 0.
  const bool wideCodes = size >= 2 && data[0] == 0 && data[1] == 0;
  // A one-byte 0 with an empty value reads back as a two-byte 0: the one pairing the width
  // test cannot tell apart.
  if (!wideCodes && first.pairs.front().code == 0 && first.pairs.front().value.empty()) return 0;
  std::string again(internal::kBinaryDxfSentinel);
  std::vector<std::pair<std::int32_t, std::string>> expected;
  for (const kv::DxfGroup& pair : first.pairs) {
    appendCode(again, pair.code, wideCodes);
    appendValue(again, pair);
    // A string is trimmed again, as a second reading of its line would trim it.
    const DxfGroupType type = internal::dxfGroupType(pair.code);
    const bool string = type == DxfGroupType::kText || type == DxfGroupType::kHandle;
    expected.emplace_back(pair.code, string
                                         ? internal::dxfGroupValueText(pair.code, pair.value.view())
                                         : pair.value.view());
  }
  const BinaryReading second = readBinary(again);
  if (!second.error.empty() || second.pairs.size() != expected.size()) std::abort();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (second.pairs[i].code != expected[i].first ||
        second.pairs[i].value.view() != expected[i].second)
      std::abort();
  }
  return 0;
}
