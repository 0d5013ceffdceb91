/*
 * Turns SVG attribute text into numbers, lengths and matrices. readSvgNumber is the base: the list
 * reader repeats it, and the length readers call it once and then look up the unit that follows.
 * The transform reader cuts its text into named items, has each argument list read as numbers, and
 * multiplies the resulting matrices from left to right. Failures take two forms: single values
 * give an empty optional, while broken lists and transforms throw. Nothing is kept between calls.
 */
#include "exchange/svg/svg_values.h"

#include "text/ascii_text.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <system_error>

namespace kv {
namespace {

// Bounds both plain numbers and transformed points, so a coordinate beyond it is refused, not
// passed on.
constexpr double kSafeCadRange = 1e12;

bool isSvgBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The unit text after a length's number, trimmed and lower-cased; units are a few bytes, so the
// copy is bounded by refusing anything longer than any known unit.
std::optional<std::string> lengthUnit(std::string_view rest) {
  rest = trimSvgWhitespace(rest);
  // "rem" is turned away here, while "%" and "em" pass and then match no unit in the tables below.
  if (rest.size() > 2) return std::nullopt;
  return toLowerAscii(std::string(rest));
}

// Pixels per one of the unit; no value for units this reader does not know.
std::optional<double> pxPerUnit(const std::string& unit) {
  // A number without a unit is already in pixels. The others go through millimetres: one inch is
  // 25.4 / 0.264583 = 96 pixels.
  if (unit.empty() || unit == "px") return 1.0;
  if (unit == "mm") return 1.0 / kSvgMmPerPx;
  if (unit == "cm") return 10.0 / kSvgMmPerPx;
  if (unit == "in") return 25.4 / kSvgMmPerPx;
  // A point is 1/72 inch, so "12pt" is 16 pixels; a pica is 1/6 inch, also 16 pixels.
  if (unit == "pt") return 25.4 / 72.0 / kSvgMmPerPx;
  if (unit == "pc") return 25.4 / 6.0 / kSvgMmPerPx;
  return std::nullopt;
}

// Must know the same units as pxPerUnit, or a unit would work on the root and fail on an element,
// or the reverse.
std::optional<double> mmPerUnit(const std::string& unit) {
  if (unit.empty() || unit == "px") return kSvgMmPerPx;
  if (unit == "mm") return 1.0;
  if (unit == "cm") return 10.0;
  if (unit == "in") return 25.4;
  if (unit == "pt") return 25.4 / 72.0;
  if (unit == "pc") return 25.4 / 6.0;
  return std::nullopt;
}

const std::string* findAttribute(const SvgAttributeMap& attributes, const std::string& name) {
  const auto it = attributes.find(name);
  // The pointer refers to the caller's map and is valid while that entry exists; null means
  // absent, which differs from an empty value.
  return it == attributes.end() ? nullptr : &it->second;
}

SvgMatrix transformItem(const std::string& name, const std::vector<double>& v) {
  const std::size_t n = v.size();
  if (name == "translate") {
    if (n != 1 && n != 2) throw std::runtime_error("Invalid translate");
    // A missing second argument means no vertical shift, whereas a scale below repeats its first
    // factor for both axes.
    return {1.0, 0.0, 0.0, 1.0, v[0], n == 2 ? v[1] : 0.0};
  }
  if (name == "scale") {
    if (n != 1 && n != 2) throw std::runtime_error("Invalid scale");
    return {v[0], 0.0, 0.0, n == 2 ? v[1] : v[0], 0.0, 0.0};
  }
  if (name == "rotate") {
    if (n != 1 && n != 3) throw std::runtime_error("Invalid rotate");
    const double theta = v[0] * std::numbers::pi / 180.0;
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    // The fields run a, b, c, d, e, f, that is, column by column. With 90 degrees the point (1, 0)
    // goes to (0, 1).
    SvgMatrix m{cosT, sinT, -sinT, cosT, 0.0, 0.0};
    if (n == 3) {
      const double cx = v[1];
      const double cy = v[2];
      // Moves the centre to the origin, turns, and moves it back, so the centre stays fixed. For
      // "rotate(90 10 0)" e is 10 and f is -10, and (10, 0) maps to x = -0 + 10 = 10, y = 10 - 10
      // = 0.
      m.e = cx - cx * cosT + cy * sinT;
      m.f = cy - cx * sinT - cy * cosT;
    }
    return m;
  }
  if (name == "matrix") {
    if (n != 6) throw std::runtime_error("Invalid matrix");
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  // Skews end here as well. The name in the message is the lower-cased one.
  throw std::runtime_error("Unsupported SVG transform: " + name);
}

}  // namespace

std::string_view trimSvgWhitespace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isSvgBlank(text[begin]))
    ++begin;
  while (end > begin && isSvgBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

bool readSvgNumber(std::string_view text, std::size_t& pos, double& out) {
  // Work is done on a copy of the position, so a failure leaves the caller's cursor where it was.
  std::size_t start = pos;
  // std::from_chars takes no "+"; step over one, but never in front of another sign.
  if (start < text.size() && text[start] == '+') {
    ++start;
    // Without this test "+-5" would be read as -5.
    if (start < text.size() && (text[start] == '+' || text[start] == '-')) return false;
  }
  double value = 0.0;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars also accepts words such as "inf" and "nan"; the finiteness test refuses them.
  if (ec != std::errc{} || ptr == first || !std::isfinite(value)) return false;
  pos = static_cast<std::size_t>(ptr - text.data());
  out = value;
  return true;
}

std::vector<double> parseSvgNumberList(std::string_view text) {
  std::vector<double> numbers;
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && (isSvgBlank(text[pos]) || text[pos] == ','))
      ++pos;
    // Text that is empty or holds just separators gives an empty list, so callers must check the
    // count themselves.
    if (pos == text.size()) return numbers;
    double value = 0.0;
    if (!readSvgNumber(text, pos, value)) throw std::runtime_error("Invalid SVG numeric list");
    numbers.push_back(value);
  }
}

std::optional<double> svgLengthToPx(const SvgAttributeMap& attributes, const std::string& name,
                                    double defaultPx) {
  const std::string* raw = findAttribute(attributes, name);
  // The default covers an absent attribute only; one that is present but blank has no number and
  // gives no value.
  if (raw == nullptr) return defaultPx;
  const std::string_view text = trimSvgWhitespace(*raw);
  std::size_t pos = 0;
  double value = 0.0;
  if (!readSvgNumber(text, pos, value)) return std::nullopt;
  // Blanks may stand between number and unit, so "10 mm" reads like "10mm".
  const std::optional<std::string> unit = lengthUnit(text.substr(pos));
  if (!unit) return std::nullopt;
  const std::optional<double> scale = pxPerUnit(*unit);
  if (!scale) return std::nullopt;
  return value * *scale;
}

std::optional<double> svgRootLengthMm(const SvgAttributeMap& attributes, const std::string& name) {
  const std::string* raw = findAttribute(attributes, name);
  if (raw == nullptr) return std::nullopt;
  const std::string_view text = trimSvgWhitespace(*raw);
  if (text.find('%') != std::string_view::npos) return std::nullopt;
  std::size_t pos = 0;
  double value = 0.0;
  // Written as a negated comparison, so zero and negative sizes are refused alike.
  if (!readSvgNumber(text, pos, value) || !(value > 0.0)) return std::nullopt;
  const std::optional<std::string> unit = lengthUnit(text.substr(pos));
  if (!unit) return std::nullopt;
  const std::optional<double> scale = mmPerUnit(*unit);
  if (!scale) return std::nullopt;
  // "96" and "1in" both give 25.4 mm.
  return value * *scale;
}

std::optional<double> parseSvgPlainNumber(const SvgAttributeMap& attributes,
                                          const std::string& name) {
  const std::string* raw = findAttribute(attributes, name);
  if (raw == nullptr) return std::nullopt;
  const std::string_view text = trimSvgWhitespace(*raw);
  std::size_t pos = 0;
  double value = 0.0;
  // Anything left over, even a unit as in "12mm", refuses the value.
  if (!readSvgNumber(text, pos, value) || pos != text.size()) return std::nullopt;
  if (std::fabs(value) > kSafeCadRange) return std::nullopt;
  return value;
}

SvgMatrix parseSvgTransform(std::string_view text) {
  // Starts as the identity, which is also the result for blank text.
  SvgMatrix current;
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && (isSvgBlank(text[pos]) || text[pos] == ','))
      ++pos;
    if (pos == text.size()) return current;
    const std::size_t nameStart = pos;
    while (pos < text.size() && isAsciiLetter(text[pos]))
      ++pos;
    const std::string name = toLowerAscii(std::string(text.substr(nameStart, pos - nameStart)));
    while (pos < text.size() && isSvgBlank(text[pos]))
      ++pos;
    // The name ends at the first character that is not a letter, so a digit or a missing bracket
    // is caught here.
    if (pos == text.size() || text[pos] != '(') throw std::runtime_error("Malformed SVG transform");
    const std::size_t open = pos;
    // Finds the bracket that matches the opening one. Nested brackets are thus kept in the
    // argument text, where the number list rejects them.
    std::size_t depth = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open; i < text.size(); ++i) {
      if (text[i] == '(') {
        ++depth;
      } else if (text[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string_view::npos) throw std::runtime_error("Unclosed SVG transform");
    const std::vector<double> numbers = parseSvgNumberList(text.substr(open + 1, close - open - 1));
    // Each new item goes on the right and so acts on the point before the earlier ones:
    // "translate(10 0) scale(2)" takes x = 1 to 2 and then to 12.
    current = multiplySvgMatrix(current, transformItem(name, numbers));
    pos = close + 1;
  }
}

SvgMatrix multiplySvgMatrix(const SvgMatrix& l, const SvgMatrix& r) {
  return {l.a * r.a + l.c * r.b, l.b * r.a + l.d * r.b,       l.a * r.c + l.c * r.d,
          l.b * r.c + l.d * r.d, l.a * r.e + l.c * r.f + l.e, l.b * r.e + l.d * r.f + l.f};
}

Vec2 transformSvgPoint(const SvgMatrix& m, Vec2 p) {
  const Vec2 out{m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
  // The finiteness tests are needed beside the range tests, because a comparison with NaN is false
  // and would let it through.
  if (!std::isfinite(out.x) || !std::isfinite(out.y) || std::fabs(out.x) > kSafeCadRange ||
      std::fabs(out.y) > kSafeCadRange)
    throw std::runtime_error("SVG transformed coordinate exceeds safe CAD range");
  return out;
}

}  // namespace kv
