// Locale-free number text for PDF objects: whatever the process locale, the decimal point is
// "." and no digit grouping appears.
#pragma once

#include <cstdint>
#include <string>

namespace kv::internal {

void appendPdfInteger(std::string& out, std::int64_t value);
void appendPdfInteger(std::string& out, std::uint64_t value);
inline void appendPdfInteger(std::string& out, std::uint32_t value) {
  appendPdfInteger(out, static_cast<std::uint64_t>(value));
}
inline void appendPdfInteger(std::string& out, std::int32_t value) {
  appendPdfInteger(out, static_cast<std::int64_t>(value));
}
// An indirect reference to an object of generation 0: "<object> 0 R".
inline void appendPdfReference(std::string& out, std::uint32_t object) {
  appendPdfInteger(out, object);
  out += " 0 R";
}
// Fixed notation with the given number of decimals; the value must be finite.
void appendPdfFixed(std::string& out, double value, int decimals);
// Exactly ten digits with leading zeros, as a cross-reference entry needs.
void appendPdfTenDigits(std::string& out, std::uint64_t value);

}  // namespace kv::internal
