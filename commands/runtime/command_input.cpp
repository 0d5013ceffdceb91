/*
 * Turns typed text into ids, points, numbers and yes or no answers, with an empty result for input
 * it refuses. parsePointText is the common path for points: it reads the mark, then a polar or
 * comma pair, adds the base and puts the result on the coordinate step. parseStretchPoint removes
 * a zero third coordinate before calling it. CommandRuntime::readPoint tries it first and then
 * takes a bare number as a distance toward the cursor.
 */
#include "commands/runtime/command_input.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "commands/runtime/command_runtime.h"
#include "core/geometry/quantize.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"

namespace kv {

namespace {

std::optional<double> fitsCoordinateStep(double value) {
  // The first call tells whether the value can be expressed in steps of 1e-6 at all; the value
  // returned comes from quantizeCoordinate.
  if (!quantizeRoundHalfEven(value, 1e-6)) return std::nullopt;
  return quantizeCoordinate(value);
}

}  // namespace

std::optional<double> parseFiniteDouble(std::string_view text) {
  return parseDouble(text);
}

std::optional<std::uint64_t> parseEntityId(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // strtoull skips leading blanks and then wraps a '-' around, so " -5" would name a huge id.
  const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string_view::npos || text[first] == '-' || text[first] == '+') {
    return std::nullopt;
  }
  // strtoull needs a terminating zero, which a view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would spoil
  // a good id.
  errno = 0;
  const unsigned long long value = std::strtoull(copy.c_str(), &end, 10);
  // The whole text must be used up, so "12a" and "12 " are refused. Zero is no valid id either.
  if (end == copy.c_str() || end != copy.c_str() + copy.size()) return std::nullopt;
  if (errno == ERANGE || value == 0) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

std::optional<Vec2> parsePointText(std::string_view text, std::optional<Vec2> base) {
  if (text.empty()) return std::nullopt;
  bool relative = false;
  // A '#' gives the same result as no mark, while '@' adds the base: "@3,4" from 10,20 gives
  // 13,24.
  if (text.front() == '#') {
    text.remove_prefix(1);
  } else if (text.front() == '@') {
    text.remove_prefix(1);
    relative = true;
  }
  if (text.empty()) return std::nullopt;

  double x = 0.0;
  double y = 0.0;
  if (const std::size_t angleMark = text.find('<'); angleMark != std::string_view::npos) {
    const std::optional<double> distance = parseDouble(text.substr(0, angleMark));
    const std::optional<double> degrees = parseDouble(text.substr(angleMark + 1));
    if (!distance || !degrees) return std::nullopt;
    // The IEEE remainder keeps the angle in [-180, 180], so 450 reads exactly as 90.
    const double radians = std::remainder(*degrees, 360.0) * std::numbers::pi / 180.0;
    x = *distance * std::cos(radians);
    y = *distance * std::sin(radians);
  } else {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::optional<double> first = parseDouble(text.substr(0, comma));
    const std::optional<double> second = parseDouble(text.substr(comma + 1));
    if (!first || !second) return std::nullopt;
    x = *first;
    y = *second;
  }
  if (relative) {
    // A relative point without a finite base is refused instead of being read as an absolute one.
    if (!base || !std::isfinite(base->x) || !std::isfinite(base->y)) return std::nullopt;
    x += base->x;
    y += base->y;
  }
  // The base is added first, so the final position is put on the step and not the typed offset.
  const std::optional<double> qx = fitsCoordinateStep(x);
  const std::optional<double> qy = fitsCoordinateStep(y);
  if (!qx || !qy) return std::nullopt;
  return Vec2{*qx, *qy};
}

std::optional<bool> parseBoolWord(std::string_view text) {
  const std::string word = asciiUpperCopy(text);
  if (word == "Y" || word == "YES" || word == "ON" || word == "1" || word == "TRUE") return true;
  if (word == "N" || word == "NO" || word == "OFF" || word == "0" || word == "FALSE") return false;
  return std::nullopt;
}

std::optional<Vec2> CommandRuntime::readPoint(const std::string& token) const {
  if (std::optional<Vec2> point = parsePointText(token, lastPoint)) return point;
  if (!lastPoint || !cursorPoint) return std::nullopt;
  // A bare number is a distance from the last point toward the cursor. With the last point at 1,1
  // and the cursor at 4,5 the length is 5, so 10 gives 1 + 10 * 3 / 5 = 7 and 1 + 10 * 4 / 5 = 9.
  // A negative number goes the opposite way.
  const std::optional<double> distance = parseDouble(token);
  if (!distance) return std::nullopt;
  const double dx = cursorPoint->x - lastPoint->x;
  const double dy = cursorPoint->y - lastPoint->y;
  const double length = std::hypot(dx, dy);
  // Also refuses a NaN cursor, whose length compares false.
  if (!(length > 1e-15)) return std::nullopt;
  return Vec2{lastPoint->x + *distance * dx / length, lastPoint->y + *distance * dy / length};
}

bool fitsCoordinateStep(Vec2 point) {
  // Both calls pick the overload for a double, so this does not call itself. The quantized values
  // are dropped; the answer is whether both exist.
  return fitsCoordinateStep(point.x).has_value() && fitsCoordinateStep(point.y).has_value();
}

std::optional<Vec2> parseStretchPoint(std::string_view text, std::optional<Vec2> base) {
  const std::size_t firstComma = text.find(',');
  const std::size_t lastComma = text.rfind(',');
  // With no comma or a single one there is no third coordinate, and the text is read as a plain
  // point.
  if (firstComma == std::string_view::npos || firstComma == lastComma) {
    return parsePointText(text, base);
  }
  const std::optional<double> z = parseDouble(text.substr(lastComma + 1));
  // A third coordinate is accepted when it is zero, so "3,4,0" is read as "3,4" and "3,4,5" is
  // refused.
  if (!z || *z != 0.0) return std::nullopt;
  return parsePointText(text.substr(0, lastComma), base);
}

}  // namespace kv
