#include "core/text/format_fixed.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kv::ui {
namespace {

// More decimals only add zeros after the shortest form; the bound keeps the text small.
constexpr int kMaxDecimals = 340;

// Adds one unit at the last digit of digits (ASCII, no point), carrying leftwards; a carry out
// of the first digit puts a "1" in front.
void incrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::string formatFixed(double value, int decimals) {
  // The shortest fixed form that reads back as the value: 2.345, not 2.34499999999999997.
  // The largest double has 309 integer digits and the smallest 324 decimals after the point.
  char buffer[400];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (written.ec != std::errc()) return {};
  std::string shortest(buffer, written.ptr);
  if (!std::isfinite(value)) return shortest;

  const bool negative = shortest.front() == '-';
  if (negative) shortest.erase(shortest.begin());
  const std::size_t point = shortest.find('.');
  std::string integerPart = shortest.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : shortest.substr(point + 1);

  const std::size_t wanted = static_cast<std::size_t>(std::clamp(decimals, 0, kMaxDecimals));
  if (fraction.size() > wanted) {
    const bool roundUp = fraction[wanted] >= '5';
    fraction.resize(wanted);
    if (roundUp) {
      std::string digits = integerPart + fraction;
      incrementDigits(digits);
      integerPart = digits.substr(0, digits.size() - wanted);
      fraction = digits.substr(digits.size() - wanted);
    }
  }
  fraction.resize(wanted, '0');

  std::string text = negative ? "-" : "";
  text += integerPart;
  if (wanted > 0) text += "." + fraction;
  return text;
}

}  // namespace kv::ui
