/*
 * Formats numbers with std::to_chars into stack buffers and builds the unit texts on the fixed
 * form, so lengths and areas are rounded the same way.
 */
#include "commands/runtime/number_text.h"

#include <charconv>

namespace kv {

std::string generalNumberText(double value, int significantDigits) {
  char buffer[64];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                     std::chars_format::general, significantDigits);
  std::string text(buffer, written.ptr);
  // Zeros may go only after a decimal point, or 100 would shrink to 1, and only without an
  // exponent, or 1.5e+10 would lose its last digit.
  if (text.find('.') != std::string::npos && text.find('e') == std::string::npos) {
    while (text.back() == '0')
      text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string fixedNumberText(double value, int decimals) {
  // Room for the largest double written out in full.
  char buffer[512];
  // The largest double has 309 digits before the point, which leaves about 200 characters for
  // sign, point and decimals.
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, written.ptr);
}

std::string scientificNumberText(double value, int decimals) {
  char buffer[64];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, decimals);
  return std::string(buffer, written.ptr);
}

std::string millimetreText(double value) {
  return fixedNumberText(value, 2) + " mm";
}

std::string squareMetreText(double areaSquareMillimetres) {
  // One square metre is 1000 by 1000 millimetres. With three decimals, an area of 400 square
  // millimetres shows as 0.000.
  return fixedNumberText(areaSquareMillimetres / 1'000'000.0, 3) + " m^2";
}

std::string selectionCountText(const std::vector<std::uint64_t>& ids) {
  return std::to_string(ids.size()) + " object(s) selected";
}

}  // namespace kv
