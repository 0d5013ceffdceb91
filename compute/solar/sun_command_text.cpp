/*
 * Builds the SUNTIME and SUNLOCATION command lines from a civil time and a site. Date and time
 * fields go through zero padding, while the offset and coordinates go through locale-independent
 * number formatting, so the decimal mark is a point.
 */
#include "compute/solar/sun_command_text.h"

#include <charconv>

namespace kv {
namespace {

// Default notation with the given significant digits, whatever the locale.
std::string significantDigits(double value, int digits) {
  char text[64];
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
  return std::string(text, end.ptr);
}

// The sign is set apart and put back after padding, so it does not count towards the width: -5 at
// width 2 gives "-05".
std::string zeroPadded(int value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < static_cast<std::size_t>(width))
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

}  // namespace

std::string formatSunTimeCommand(const CivilTime& time) {
  return "SUNTIME " + zeroPadded(time.year, 4) + "-" + zeroPadded(time.month, 2) + "-" +
         zeroPadded(time.day, 2) + " " + zeroPadded(time.hour, 2) + ":" +
         zeroPadded(time.minute, 2) + " " + significantDigits(time.utcOffsetHours, 10);
}

std::string formatSunLocationCommand(double latitude, double longitude) {
  return "SUNLOCATION " + significantDigits(latitude, 12) + " " + significantDigits(longitude, 12);
}

}  // namespace kv
