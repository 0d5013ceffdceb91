/*
 * Appends numbers to PDF text through std::to_chars, which ignores the locale, or digit by digit
 * where the width is fixed.
 */
#include "plot/pdf/internal/pdf_numbers.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kv::internal {
namespace {

// Room for the longest finite double in fixed notation (309 integer digits) and its decimals.
constexpr std::size_t kFixedBufferSize = 400;

}  // namespace

void appendPdfInteger(std::string& out, std::int64_t value) {
  // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot run out
  // of room and its error code needs no check.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void appendPdfInteger(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void appendPdfFixed(std::string& out, double value, int decimals) {
  char digits[kFixedBufferSize];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) throw std::runtime_error("PDF number cannot be written");
  out.append(digits, result.ptr);
}

void appendPdfTenDigits(std::string& out, std::uint64_t value) {
  char digits[10];
  // Fills from the right, so unused places become zeros: 1234 gives 0000001234. Ten digits hold
  // values below 10^10.
  for (int i = 9; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, sizeof digits);
}

}  // namespace kv::internal
