// TABLES records: layers, text styles and block records; dimension styles have their own reader.
#include <cmath>
#include <span>
#include <utility>

#include "core/text/ascii_upper.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/sections/section_readers.h"
#include "dxf/parsed_dxf.h"

namespace kv::dxf_internal {
namespace {

// Transparency values whose top byte is 2 carry an alpha in their low byte.
constexpr std::uint32_t kTransparencyByAlpha = 2;

// The file name of a font reference, whatever folder (with either slash) it was written with.
std::string fontFileName(std::string_view text) {
  std::string font(text);
  for (char& c : font)
    if (c == '\\') c = '/';
  const std::size_t slash = font.rfind('/');
  return slash == std::string::npos ? font : font.substr(slash + 1);
}

bool isOutlineFont(const std::string& font) {
  const std::size_t dot = font.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = asciiUpperCopy(std::string_view(font).substr(dot));
  return extension == ".TTF" || extension == ".OTF" || extension == ".TTC";
}

void readLayer(const DxfRecordView& record, ParsedDxf& parsed) {
  DxfLayerRecord layer;
  layer.name = std::string(groupOr(record, 2, "0"));
  layer.flags = parseIntOr(groupOr(record, 70, "0"), 0);
  layer.colorIndex = parseIntOr(groupOr(record, 62, "7"), 0);
  layer.linetype = std::string(groupOr(record, 6, "Continuous"));
  layer.plottable = parseIntOr(groupOr(record, 290, "1"), 1) != 0;
  layer.lineweight = parseIntOr(groupOr(record, 370, "-3"), -3);
  if (const auto color = findDxfGroup(record.groups, 420)) {
    if (const auto value = parseU32(*color)) {
      layer.trueColor = *value & 0xFFFFFFu;
      layer.hasTrueColor = true;
    }
  }
  if (const auto transparency = findDxfGroup(record.groups, 440)) {
    if (const auto value = parseU32(*transparency); value && (*value >> 24) == kTransparencyByAlpha)
      layer.transparency = static_cast<std::int32_t>(*value & 0xFFu);
  }
  layer.plotStyle = std::string(groupOr(record, 390, ""));
  parsed.layers.push_back(std::move(layer));
}

// STYLE flag of a record that names a shape file rather than a text style.
constexpr std::int32_t kShapeFileStyle = 1;

void readStyle(const DxfRecordView& record, ParsedDxf& parsed) {
  const std::string name(groupOr(record, 2, "Standard"));
  const std::string font = fontFileName(groupOr(record, 3, ""));
  if ((parseIntOr(groupOr(record, 70, "0"), 0) & kShapeFileStyle) != 0 && !font.empty())
    parsed.shapeFiles.push_back(font);
  std::string reference;
  if (isOutlineFont(font)) {
    reference = "ttf:" + font;
  } else {
    const std::string bigFont = fontFileName(groupOr(record, 4, ""));
    reference = bigFont.empty() ? font : font + "," + bigFont;
  }
  parsed.styleFonts[asciiUpperCopy(name)] = reference;
  const auto handle = findDxfGroup(record.groups, 5);
  if (!handle) return;
  DxfTextStyle style;
  style.name = name;
  style.font = std::move(reference);
  const double height = parseDoubleOr(groupOr(record, 40, "0"), 0.0) * unitScale(parsed);
  style.height = std::isfinite(height) && height > 0.0 ? height : 0.0;
  const double width = parseDoubleOr(groupOr(record, 41, "1"), 1.0);
  style.widthFactor = std::isfinite(width) && width > 0.0 ? width : 1.0;
  parsed.stylesByHandle[asciiUpperCopy(*handle)] = std::move(style);
}

// Only a record with a handle can be found from a LAYOUT, a BLOCK, an entity that names a block
// by its record (a multileader's block content does) or a dimension style naming its arrowheads.
void readBlockRecord(const DxfRecordView& record, ParsedDxf& parsed) {
  const auto handle = findDxfGroup(record.groups, 5);
  if (!handle) return;
  DxfBlockRecord block;
  block.name = std::string(groupOr(record, 2, ""));
  block.blockKey = asciiUpperCopy(block.name);
  block.layoutHandle = asciiUpperCopy(groupOr(record, 340, ""));
  parsed.blockRecords[asciiUpperCopy(*handle)] = std::move(block);
}

}  // namespace

std::size_t readTableRecord(const std::vector<DxfGroup>& groups, std::size_t i, ParsedDxf& parsed) {
  const std::string_view type = groups[i].value;
  const bool layer = equalsKeyword(type, "LAYER");
  const bool style = equalsKeyword(type, "STYLE");
  const bool dimStyle = equalsKeyword(type, "DIMSTYLE");
  const bool blockRecord = equalsKeyword(type, "BLOCK_RECORD");
  if (!layer && !style && !dimStyle && !blockRecord) return i + 1;
  const std::size_t end = nextCodeZero(groups, i + 1);
  const std::string upperType = asciiUpperCopy(type);
  const DxfRecordView record(upperType, std::span(groups).subspan(i + 1, end - i - 1));
  if (layer) {
    readLayer(record, parsed);
  } else if (style) {
    readStyle(record, parsed);
  } else if (blockRecord) {
    readBlockRecord(record, parsed);
  } else {
    readDimStyle(record, parsed);
  }
  return end;
}

}  // namespace kv::dxf_internal
