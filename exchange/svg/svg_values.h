// Strict readers of SVG attribute values: numbers, number lists, lengths and transform lists.
// SVG user units are CSS pixels (96 per inch); lengths stay in pixels here and only the root
// viewport's width and height are turned into millimetres. Malformed lists throw a runtime error
// with a fixed message that fails the whole import; values that merely do not parse give no value
// and the caller decides.
#pragma once

#include "core/geometry/vec2.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv {

// A start tag's attributes: lower-cased name to entity-decoded value; names are unique.
using SvgAttributeMap = std::unordered_map<std::string, std::string>;

inline constexpr double kSvgMmPerPx = 0.26458333333333334;  // 25.4 / 96

// A to Z in either case: a letter ends a number in values and path data.
constexpr bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An affine map: x' = a*x + c*y + e, y' = b*x + d*y + f.
struct SvgMatrix {
  double a = 1.0;
  double b = 0.0;
  double c = 0.0;
  double d = 1.0;
  double e = 0.0;
  double f = 0.0;
};

// The value without leading and trailing blanks, tabs, CRs and LFs; a view into the argument, so
// a megabyte-long value is never copied.
std::string_view trimSvgWhitespace(std::string_view text);

// Converts one number at `pos` (optional sign, digits, full stop, exponent; locale-free) and moves
// `pos` past it. False, with `pos` and `out` untouched, when nothing converts or the number is
// not finite (out-of-range exponents included).
bool readSvgNumber(std::string_view text, std::size_t& pos, double& out);

// Numbers separated by any run of whitespace and commas; a sign right after a number starts the
// next one ("1-2" is two numbers). Throws "Invalid SVG numeric list".
std::vector<double> parseSvgNumberList(std::string_view text);

// The attribute as CSS pixels: absent gives `defaultPx`; px, mm, cm, in, pt, pc or no unit are
// converted, anything else (per cent, em, ...) gives no value.
std::optional<double> svgLengthToPx(const SvgAttributeMap& attributes, const std::string& name,
                                    double defaultPx);

// The root's width or height in millimetres; absent, per cent, unknown units and values not
// greater than zero give no value.
std::optional<double> svgRootLengthMm(const SvgAttributeMap& attributes, const std::string& name);

// A number with nothing after it, finite and at most 1e12 in absolute value.
std::optional<double> parseSvgPlainNumber(const SvgAttributeMap& attributes,
                                          const std::string& name);

// A transform list; the leftmost item is outermost. Throws "Malformed SVG transform", "Unclosed SVG
// transform", "Invalid translate", "Invalid scale", "Invalid rotate", "Invalid matrix",
// "Unsupported SVG transform: <name>" or the number list's message.
SvgMatrix parseSvgTransform(std::string_view text);

// left * right: `right` applies first.
SvgMatrix multiplySvgMatrix(const SvgMatrix& left, const SvgMatrix& right);

// Throws "SVG transformed coordinate exceeds safe CAD range" when a coordinate of the result is
// not finite or above 1e12 in absolute value.
Vec2 transformSvgPoint(const SvgMatrix& matrix, Vec2 point);

}  // namespace kv
