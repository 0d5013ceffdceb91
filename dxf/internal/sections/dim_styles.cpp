// DIMSTYLE table records: dimension style values in millimetres, text styles and scales.
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "core/text/ascii_upper.h"
#include "dxf/dxf_numbers.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"

namespace kv {

double dimStyleLengthMm(const DxfRecordView& record, const ParsedDxf& parsed, std::int32_t code) {
  return parseDoubleOr(findDxfGroup(record.groups, code).value_or("0"), 0.0) *
         dxf_internal::unitScale(parsed);
}

namespace dxf_internal {
namespace {

// Decimal places beyond this are not a precision a dimension can show.
constexpr std::int32_t kMaxDecimalPlaces = 16;
// DIMDEC where neither the style nor the header sets it.
constexpr std::int32_t kDefaultDecimalPlaces = 4;

// The DIMSTYLE groups of the nine placement options, in the order the metadata keeps them:
// text vertical, inside and outside horizontal, justification, movement, fit, zero suppression,
// tolerances and limits.
constexpr std::int32_t kOptionCodes[] = {77, 73, 74, 280, 279, 289, 78, 71, 72};
// The text vertical option (DIMTAD, group 77) stands first.
constexpr std::size_t kTextVerticalOption = 0;
static_assert(std::size(kOptionCodes) ==
              std::tuple_size_v<decltype(DimensionMetadata::sourceOptions)>);

// Suppression groups and the flag each sets: dimension lines first, then extension lines.
constexpr struct {
  std::int32_t code;
  std::int32_t flag;
} kSuppressions[] = {{281, 1}, {282, 2}, {75, 4}, {76, 8}};

// The sizes a DIMSTYLE record may leave out, with the values DXF gives them then, in drawing
// units of an imperial and of a metric ($MEASUREMENT 1) drawing.
struct SizeDefault {
  std::int32_t code;
  double DimensionMetadata::*size;
  double imperial;
  double metric;
};
constexpr SizeDefault kSizeDefaults[] = {
    {140, &DimensionMetadata::textHeight, 0.18, 2.5},          // DIMTXT
    {41, &DimensionMetadata::arrowSize, 0.18, 2.5},            // DIMASZ
    {147, &DimensionMetadata::textGap, 0.09, 0.625},           // DIMGAP
    {42, &DimensionMetadata::extensionOffset, 0.0625, 0.625},  // DIMEXO
    {44, &DimensionMetadata::extensionOverrun, 0.18, 1.25},    // DIMEXE
};

// A positive finite length or 0, which leaves the size to the drawing's own dimension style. An
// infinite size ("inf", or a finite value scaled past the range of a double) is refused the same
// way, since no dimension could be stored with it.
double positiveOrZero(double value) {
  return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// A DIMSCALE of 0 is kept as written but scales nothing.
double dimScaleFactor(const DimensionMetadata& style) {
  return style.dimScale > 0.0 ? style.dimScale : 1.0;
}

}  // namespace

DimensionMetadata readDimStyleValues(const DxfRecordView& record, const ParsedDxf& parsed) {
  const double u = unitScale(parsed);
  DimensionMetadata style;
  if (const auto text = findDxfGroup(record.groups, 271)) {
    const std::int32_t places = parseIntOr(*text, -1);
    if (places >= 0 && places <= kMaxDecimalPlaces) style.precision = places;
  }
  if (const auto text = findDxfGroup(record.groups, 144)) {
    const double scale = parseDoubleOr(*text, 1.0);
    if (std::isfinite(scale) && scale > 0.0) style.linearScale = scale;
  }
  if (const auto text = findDxfGroup(record.groups, 140))
    style.textHeight = positiveOrZero(parseDoubleOr(*text, 0.0) * u);
  if (const auto text = findDxfGroup(record.groups, 41))
    style.arrowSize = positiveOrZero(parseDoubleOr(*text, 0.0) * u);
  if (const auto post = findDxfGroup(record.groups, 3)) {
    // DIMPOST places the measurement at "<>"; without the mark it is no prefix or suffix.
    if (const std::size_t mark = post->find("<>"); mark != std::string_view::npos) {
      style.textPrefix = std::string(post->substr(0, mark));
      style.textSuffix = std::string(post->substr(mark + 2));
    }
  }
  style.textGap = positiveOrZero(dimStyleLengthMm(record, parsed, 147));
  style.extensionOffset = positiveOrZero(dimStyleLengthMm(record, parsed, 42));
  style.extensionOverrun = positiveOrZero(dimStyleLengthMm(record, parsed, 44));
  style.dimLineExtension = positiveOrZero(dimStyleLengthMm(record, parsed, 46));
  style.dimLineColor = parseIntOr(groupOr(record, 176, "-1"), -1);
  style.extLineColor = parseIntOr(groupOr(record, 177, "-1"), -1);
  style.textColor = parseIntOr(groupOr(record, 178, "-1"), -1);
  for (const auto& [code, flag] : kSuppressions)
    if (parseIntOr(groupOr(record, code, "0"), 0) != 0) style.suppressFlags |= flag;
  style.textStyleName = std::string(groupOr(record, 340, ""));
  const double dimScale = parseDoubleOr(groupOr(record, 40, "1"), 1.0);
  style.dimScale = std::isfinite(dimScale) && dimScale >= 0.0 ? dimScale : 1.0;
  for (std::size_t i = 0; i < std::size(kOptionCodes); ++i)
    if (const auto text = findDxfGroup(record.groups, kOptionCodes[i]))
      style.sourceOptions[i] = parseIntOr(*text, -1);
  for (const SizeDefault& size : kSizeDefaults)
    if (!findDxfGroup(record.groups, size.code))
      style.*size.size = (parsed.metric ? size.metric : size.imperial) * u;
  // DIMTAD left out centres the text on the dimension line in an imperial drawing and sets it
  // above the line in a metric one, as DXF gives it then.
  if (!findDxfGroup(record.groups, kOptionCodes[kTextVerticalOption]))
    style.sourceOptions[kTextVerticalOption] = parsed.metric ? 1 : 0;
  return style;
}

void readDimStyle(const DxfRecordView& record, ParsedDxf& parsed) {
  const std::string key = asciiUpperCopy(groupOr(record, 2, "Standard"));
  DimensionMetadata style = readDimStyleValues(record, parsed);
  parsed.dimScales[key] = dimScaleFactor(style);
  parsed.dimStyles[key] = std::move(style);
  parsed.dimStyleRecords[key] = record.groups;
}

void finishDimStyle(DimensionMetadata& style, const ParsedDxf& parsed) {
  // A style that sets no decimal places shows the drawing's.
  if (style.precision < 0) {
    style.precision = parsed.dimdec >= 0 && parsed.dimdec <= kMaxDecimalPlaces
                          ? parsed.dimdec
                          : kDefaultDecimalPlaces;
  }
  // Group 340 names the text style by handle; the STYLE table may come after DIMSTYLE.
  if (!style.textStyleName.empty()) {
    const auto found = parsed.stylesByHandle.find(asciiUpperCopy(style.textStyleName));
    if (found == parsed.stylesByHandle.end()) {
      style.textStyleName.clear();
    } else {
      const DxfTextStyle& text = found->second;
      style.textStyleName = text.name;
      style.sourceFont = text.font;
      if (text.height > 0.0) style.textHeight = text.height;
      style.auxScale = text.widthFactor;  // the width factor of the dimension's text
    }
  }
  const double s = dimScaleFactor(style);
  for (double* length : {&style.textHeight, &style.arrowSize, &style.textGap,
                         &style.extensionOffset, &style.extensionOverrun, &style.dimLineExtension})
    *length = positiveOrZero(*length * s);
}

void finishDimStyles(ParsedDxf& parsed) {
  for (auto& [key, style] : parsed.dimStyles)
    finishDimStyle(style, parsed);
}

}  // namespace dxf_internal
}  // namespace kv
