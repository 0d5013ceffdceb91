// SVG files into a drawing: lines, polylines, sampled curves and single-line texts on a new
// layer named after the file, in millimetres with y up, all or nothing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "exchange/svg/svg_import_report.h"
#include "exchange/svg/svg_style.h"
#include "exchange/svg/svg_values.h"

namespace kv {

class Document;
class LayerTable;

// Limits of one import.
inline constexpr std::uintmax_t kMaxSvgImportBytes = 32ull << 20;
inline constexpr std::uint64_t kMaxSvgImportEntities = 200000;
inline constexpr std::uint64_t kMaxSvgImportPoints = 4000000;
// A file of millions of tiny unsupported elements would otherwise hold gigabytes of repeated
// warnings; the report keeps the first ones.
inline constexpr std::size_t kMaxSvgImportWarnings = 10000;

// One open element of the walk: its name, the product of its own and its ancestors' transforms
// below the root, its resolved style, and whether it and its subtree are left out.
struct SvgElementFrame {
  std::string name;
  SvgMatrix ctm;
  SvgStyle style;
  bool skip = false;
};

// Containers whose content is drawn only where something refers to it.
bool isSvgNonRenderedElement(std::string_view name);
// The elements the import turns into geometry, with the groups around them.
bool isSvgSupportedElement(std::string_view name);

// The base name, else the base name with " (2)", " (3)" ... " (9999)", whichever the table does
// not hold (ignoring case); past that the base name with " imported".
std::string uniqueSvgLayerName(const LayerTable& layers, const std::string& base);

// Adds the file's content to the drawing and selects exactly what it added. On failure false
// with the reason in *error (when given), the drawing and the report untouched; no exception
// escapes.
bool importSvgFile(Document& document, const std::filesystem::path& path, SvgImportReport* report,
                   std::string* error);

}  // namespace kv
