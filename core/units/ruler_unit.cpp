/*
 * Maps settings keywords to ruler unit codes through an upper-case table, and toggles the ruler
 * between inches and millimetres.
 */
#include "core/units/ruler_unit.h"

#include <string>

#include "core/text/ascii_upper.h"

namespace kv {
namespace {

// Longer values are not keywords at all; the settings reader keeps the unit it has.
constexpr std::size_t kMaxRulerUnitLength = 19;

// Words must be stored in upper case, since the input is upper-cased before comparing.
struct RulerKeyword {
  std::string_view word;
  int unit;
};

constexpr RulerKeyword kRulerKeywords[] = {
    {"MM", 0},          {"MILLIMETER", 0}, {"MILLIMETERS", 0}, {"CM", 1},     {"CENTIMETER", 1},
    {"CENTIMETERS", 1}, {"M", 2},          {"METER", 2},       {"METERS", 2}, {"IN", 3},
    {"INCH", 3},        {"INCHES", 3},     {"FT", 4},          {"FOOT", 4},   {"FEET", 4},
};

}  // namespace

std::optional<int> parseRulerUnit(std::string_view text) {
  if (text.empty() || text.size() > kMaxRulerUnitLength) return std::nullopt;
  const std::string upper = asciiUpperCopy(text);
  for (const RulerKeyword& keyword : kRulerKeywords)
    if (upper == keyword.word) return keyword.unit;
  // An unknown word such as "yard" gives millimetres, unlike an empty or overlong text, which
  // gives no unit.
  return kRulerUnitMillimetres;
}

int nextRulerUnit(int unit) {
  // Centimetres, metres and feet go to inches, and further toggling does not bring them back.
  return unit == kRulerUnitInches ? kRulerUnitMillimetres : kRulerUnitInches;
}

}  // namespace kv
