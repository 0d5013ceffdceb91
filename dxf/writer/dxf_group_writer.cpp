/*
 * Writes DXF group pairs and formats reals and handles as text. Numbers go through std::to_chars
 * into stack buffers, so the stream's locale and format flags do not affect them. writeDxfGroup
 * passes its value on unchanged, so callers must keep line breaks out of it.
 */
#include "dxf/writer/dxf_group_writer.h"

#include <cctype>
#include <charconv>

namespace kv {
namespace {

void writeCode(std::ostream& out, int code) {
  char digits[16];
  // to_chars writes no terminator; the LF goes where it stopped, and the + 1 below counts it. Code
  // 10 becomes three bytes.
  const auto result = std::to_chars(digits, digits + sizeof digits, code);
  *result.ptr = '\n';
  out.write(digits, result.ptr - digits + 1);
}

}  // namespace

void writeDxfGroup(std::ostream& out, int code, std::string_view value) {
  writeCode(out, code);
  out.write(value.data(), static_cast<std::streamsize>(value.size()));
  out.put('\n');
}

void writeDxfInt(std::ostream& out, int code, std::int64_t value) {
  writeCode(out, code);
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  *result.ptr = '\n';
  out.write(digits, result.ptr - digits + 1);
}

std::string dxfRealText(double value, int digits) {
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
  return std::string(text, result.ptr);
}

void writeDxfReal(std::ostream& out, int code, double value, int digits) {
  writeCode(out, code);
  char text[64];
  // The end is one short of the buffer to keep room for the LF.
  const auto result =
      std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, digits);
  *result.ptr = '\n';
  out.write(text, result.ptr - text + 1);
}

// 255 becomes "FF", and zero becomes "0", not an empty string.
std::string dxfHandleText(std::uint64_t value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value, 16);
  for (char* c = text; c != result.ptr; ++c)
    *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  return std::string(text, result.ptr);
}

}  // namespace kv
