/*
 * Turns SVG colour text and style declarations into the stroke and fill that an element hands on
 * to its children. For each element, resolveSvgStyle starts from a copy of the parent's style and
 * feeds every declaration through applySvgStyleProperty, which parses colours with parseSvgColor
 * and adds to the caller's warning list. Later declarations overwrite earlier ones, so the order
 * of the calls decides the result. entityColor then reduces the finished style to a single colour.
 */
#include "exchange/svg/svg_style.h"

#include "text/ascii_text.h"

#include <cmath>
#include <unordered_map>

namespace kv {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint32_t> namedColor(const std::string& name) {
  // Built once, on first use; the initialisation of a function-local static is thread-safe.
  static const std::unordered_map<std::string, std::uint32_t> table = {
      {"black", 0x000000}, {"white", 0xFFFFFF},   {"red", 0xFF0000},  {"green", 0x008000},
      {"blue", 0x0000FF},  {"gray", 0x808080},    {"grey", 0x808080}, {"yellow", 0xFFFF00},
      {"cyan", 0x00FFFF},  {"magenta", 0xFF00FF},
  };
  const auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> hexColor(std::string_view digits) {
  std::uint32_t rgb = 0;
  for (const char c : digits) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    rgb = (rgb << 4) | static_cast<std::uint32_t>(d);
  }
  return rgb;
}

}  // namespace

// Fill starts out black, so an element without any styling gets 0x000000; defaultRgb is reached
// only when stroke is empty and fill has been cleared, for example by "fill: none".
std::uint32_t SvgStyle::entityColor(std::uint32_t defaultRgb) const {
  if (stroke) return *stroke;
  if (fill) return *fill;
  return defaultRgb;
}

int clampColorChannel(double value) {
  // Written as a negated comparison so that NaN also gives 0. Together with the upper test it
  // leaves lround only values between 0 and 255.
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<int>(std::lround(value));
}

std::optional<std::uint32_t> parseSvgColor(std::string_view text) {
  // Works on a view of the value: an rgb() call may be long, and only the short forms are copied.
  const std::string_view value = trimSvgWhitespace(text);
  if (value.size() == 4 && value[0] == '#') {
    // Each short digit is doubled, so "#f80" is read as ff8800. The view passed on needs the
    // explicit size because the array has no terminating null.
    const char doubled[] = {value[1], value[1], value[2], value[2], value[3], value[3]};
    if (const std::optional<std::uint32_t> rgb = hexColor({doubled, sizeof doubled})) return rgb;
  }
  if (value.size() == 7 && value[0] == '#') {
    // Text with a non-hex digit is not rejected here but falls through to the name lookup, where
    // no entry starts with #, so it gives no colour.
    if (const std::optional<std::uint32_t> rgb = hexColor(value.substr(1))) return rgb;
  }
  if (value.size() >= 5 && toLowerAscii(std::string(value.substr(0, 4))) == "rgb(" &&
      value.back() == ')') {
    // Dropping five characters removes "rgb(" and the closing parenthesis: "rgb(1,2,3)" has ten,
    // which leaves the five of "1,2,3". The clamped channels fit in eight bits each and cannot
    // overlap when shifted, so 255, 128, 0 gives 0xFF8000.
    const std::vector<double> channels = parseSvgNumberList(value.substr(4, value.size() - 5));
    if (channels.size() == 3)
      return static_cast<std::uint32_t>(clampColorChannel(channels[0]) << 16 |
                                        clampColorChannel(channels[1]) << 8 |
                                        clampColorChannel(channels[2]));
  }
  // "none", "transparent" and every name outside the table give no colour.
  constexpr std::size_t kLongestColorName = 7;
  // Seven is the length of "magenta"; a longer name added to the table is found only if this limit
  // grows with it.
  if (value.size() > kLongestColorName) return std::nullopt;
  return namedColor(toLowerAscii(std::string(value)));
}

void applySvgStyleProperty(SvgStyle& style, std::string_view name, std::string_view value,
                           std::vector<std::string>& warnings) {
  const std::string property = toLowerAscii(std::string(trimSvgWhitespace(name)));
  const std::string_view text = trimSvgWhitespace(value);
  if (property == "stroke") {
    // An unrecognised colour or "none" assigns an empty value, which clears an inherited stroke
    // instead of keeping it.
    style.stroke = parseSvgColor(text);
  } else if (property == "fill") {
    style.fill = parseSvgColor(text);
  } else if (property == "stroke-width") {
    // The comparison is textual, so "1.0" warns too, and an element that sets the width both in
    // its style and as an attribute adds two warnings.
    if (text != "1" && text != "1px") warnings.emplace_back(kSvgStrokeWidthWarning);
  }
  // opacity, fill-opacity and stroke-opacity are accepted and change nothing the import creates;
  // every other property is ignored.
}

SvgStyle resolveSvgStyle(const SvgStyle& parent, const SvgAttributeMap& attributes,
                         std::vector<std::string>& warnings) {
  SvgStyle style = parent;
  if (const auto it = attributes.find("style"); it != attributes.end()) {
    std::string_view rest = it->second;
    while (!rest.empty()) {
      const std::size_t semicolon = rest.find(';');
      // Without a semicolon the count is npos and substr takes the whole remainder, so the last
      // declaration needs no terminator. Pieces without a colon, such as the blank after a
      // trailing semicolon, are skipped.
      const std::string_view piece = rest.substr(0, semicolon);
      if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos)
        applySvgStyleProperty(style, piece.substr(0, colon), piece.substr(colon + 1), warnings);
      if (semicolon == std::string_view::npos) break;
      rest.remove_prefix(semicolon + 1);
    }
  }
  static constexpr std::string_view kPresentation[] = {
      "stroke", "fill", "opacity", "fill-opacity", "stroke-opacity", "stroke-width"};
  for (const std::string_view name : kPresentation) {
    if (const auto it = attributes.find(std::string(name)); it != attributes.end())
      applySvgStyleProperty(style, name, it->second, warnings);
  }
  return style;
}

}  // namespace kv
