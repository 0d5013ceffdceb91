/*
 * Turns a JsonValue tree into compact JSON text, appended to one string the caller owns.
 * writeJsonValue picks the form by the value's kind; arrays and objects call back into it for
 * their elements, so the recursion goes as deep as the tree. Strings and numbers have writers of
 * their own, which also serve code that builds JSON text by hand. The helpers at the end build
 * small trees, where the first value given for a key wins.
 */
#include "mcp/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <variant>

namespace kv {
namespace {

// The 17-digit general form needs at most 24 characters; the margin is free.
constexpr std::size_t kNumberBufferBytes = 64;
// Seventeen significant digits tell any two doubles apart, so the text reads back as the same
// value; 0.1 becomes 0.10000000000000001.
constexpr int kSignificantDigits = 17;
constexpr double kIntegerPrintLimit = 9007199254740992.0;  // 2^53

void writeArray(const JsonValue::Array& elements, std::string& output) {
  output.push_back('[');
  bool first = true;
  for (const JsonValue& element : elements) {
    if (!first) output.push_back(',');
    first = false;
    writeJsonValue(element, output);
  }
  output.push_back(']');
}

// Nothing is sorted here: members come out in the iteration order of JsonValue::Object, so the key
// order the header promises rests on that container.
void writeObject(const JsonValue::Object& members, std::string& output) {
  output.push_back('{');
  bool first = true;
  for (const auto& [key, member] : members) {
    if (!first) output.push_back(',');
    first = false;
    appendJsonQuoted(key, output);
    output.push_back(':');
    writeJsonValue(member, output);
  }
  output.push_back('}');
}

}  // namespace

void writeJsonNumber(double number, std::string& output) {
  if (!std::isfinite(number)) {
    output += "null";
    return;
  }
  // The sign is written apart so that the branches below deal with a magnitude alone. signbit also
  // sees negative zero, which a test for below zero would miss.
  if (std::signbit(number)) output.push_back('-');
  const double magnitude = std::fabs(number);
  if (magnitude == 0.0) {
    output.push_back('0');
    return;
  }
  std::array<char, kNumberBufferBytes> buffer;
  // Whole numbers up to 2^53 (ids, counts) have fewer than 17 digits, so the general form below
  // would print exactly their integer digits; the integer conversion is much quicker.
  if (magnitude <= kIntegerPrintLimit && magnitude == std::floor(magnitude)) {
    const std::to_chars_result written = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                       static_cast<std::uint64_t>(magnitude));
    output.append(buffer.data(), written.ptr);
    return;
  }
  // The general form of to_chars is printf's %.17g: fixed for decimal exponents -4 to 16,
  // scientific otherwise, trailing fraction zeros and a bare point removed.
  const std::to_chars_result written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                    std::chars_format::general, kSignificantDigits);
  output.append(buffer.data(), written.ptr);
}

// Plain bytes are copied in runs, flushed when a byte needs an escape. For a"b the run a goes out
// at index 1, then \", plain moves to 2, and the tail b follows after the loop.
void appendJsonQuoted(std::string_view bytes, std::string& output) {
  static constexpr char kHex[] = "0123456789abcdef";
  output.push_back('"');
  std::size_t plain = 0;  // start of the run of bytes that pass unchanged
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // As a signed char, a UTF-8 byte such as 0xC3 would be negative, fall below 0x20 and be
    // escaped.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    output.append(bytes.data() + plain, i - plain);
    plain = i + 1;
    switch (byte) {
      case 0x08:
        output += "\\b";
        break;
      case 0x09:
        output += "\\t";
        break;
      case 0x0A:
        output += "\\n";
        break;
      case 0x0C:
        output += "\\f";
        break;
      case 0x0D:
        output += "\\r";
        break;
      case '"':
        output += "\\\"";
        break;
      case '\\':
        output += "\\\\";
        break;
      default:
        output += "\\u00";
        output.push_back(kHex[byte >> 4]);
        output.push_back(kHex[byte & 0x0F]);
    }
  }
  output.append(bytes.data() + plain, bytes.size() - plain);
  output.push_back('"');
}

std::string jsonQuote(std::string_view bytes) {
  std::string quoted;
  quoted.reserve(bytes.size() + 2);
  appendJsonQuoted(bytes, quoted);
  return quoted;
}

void writeJsonValue(const JsonValue& value, std::string& output) {
  switch (value.kind()) {
    case JsonValue::kNull:
      output += "null";
      return;
    case JsonValue::kBoolean:
      output += std::get<bool>(value.data) ? "true" : "false";
      return;
    case JsonValue::kNumber:
      writeJsonNumber(std::get<double>(value.data), output);
      return;
    case JsonValue::kString:
      appendJsonQuoted(std::get<std::string>(value.data), output);
      return;
    case JsonValue::kArray:
      writeArray(std::get<JsonValue::Array>(value.data), output);
      return;
    case JsonValue::kObject:
      writeObject(std::get<JsonValue::Object>(value.data), output);
      return;
  }
}

// The pairs of an initializer list are const, so keys and values are copied, whole subtrees
// included.
JsonValue makeJsonObject(std::initializer_list<JsonMember> members) {
  JsonValue::Object object;
  for (const JsonMember& member : members)
    object.emplace(member.first, member.second);
  return JsonValue(std::move(object));
}

JsonValue makeJsonArray(std::initializer_list<JsonValue> elements) {
  return JsonValue(JsonValue::Array(elements));
}

// Throws std::bad_variant_access when the value is not an object.
void addJsonMember(JsonValue& object, std::string key, JsonValue value) {
  std::get<JsonValue::Object>(object.data).try_emplace(std::move(key), std::move(value));
}

}  // namespace kv
