// The content-stream pieces of one plotted page: the drawing-to-paper transform, the stroke
// state written before every entity and the text runs in the two embedded fonts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/geometry/point_figure.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"
#include "core/store/text_slant.h"

namespace kv {

class LayerTable;
class PdfBook;
class PdfOutputStream;
struct PlotPageSetup;
struct PlotStyleEntry;

// PDF points per paper millimetre.
inline constexpr double kPdfPointsPerMm = 72.0 / 25.4;

// Drawing units to page points: ((v - min) * scale + offset) * kPdfPointsPerMm.
struct PdfPageTransform {
  double minX = 0.0;
  double minY = 0.0;
  double scale = 1.0;    // paper millimetres per drawing unit
  double offsetX = 0.0;  // paper millimetres
  double offsetY = 0.0;

  double x(double v) const { return ((v - minX) * scale + offsetX) * kPdfPointsPerMm; }
  double y(double v) const { return ((v - minY) * scale + offsetY) * kPdfPointsPerMm; }
};

// What the writers of one page share while its content is produced.
struct PdfPageContext {
  const PlotStyleEntry* plotStyles = nullptr;  // 256 entries indexed by ACI
  const PlotPageSetup* setup = nullptr;
  std::string* content = nullptr;      // operators are appended here
  PdfOutputStream* spool = nullptr;    // where content goes in pieces; null keeps it all
  const LayerTable* layers = nullptr;  // may be null
  double linetypeScale = 1.0;          // LTSCALE, already sanitised
  PdfPageTransform transform;
  // How points are drawn, and the height of the plotted area that their sizes relative to the
  // view take.
  PointDisplay pointDisplay;
  double pointViewHeight = 0.0;
  PdfBook* book = nullptr;       // the font slots text runs are encoded in
  std::string* error = nullptr;  // may be null
};

// Content is handed to the spool in pieces of about this size.
inline constexpr std::size_t kPdfContentChunkBytes = 64 * 1024;

// Moves the content to the spool once it holds a chunk, so that no primitive (an inline image of
// a large preview above all) keeps a page in memory. Throws "PDF graphics spool write failed".
void flushPdfContent(const PdfPageContext& context);
// Moves whatever content there is to the spool.
void writePdfContent(const PdfPageContext& context);

// Appends a real number in fixed notation with four decimals, locale-free. Throws
// "non-finite number in PDF page content" for infinity or NaN, which no viewer could read.
void appendPdfContentNumber(std::string& out, double value);
// Appends X(p.x) and Y(p.y) with one blank between.
void appendPdfContentPoint(std::string& out, const PdfPageTransform& transform, Vec2 p);

// Colour (RG), width (w) and dash pattern (d) of one entity.
void writePdfStrokeState(const PdfPageContext& context, const EntityStyle& style);

// One text as drawn (drawnCadText), line by line from the anchor (the start of the first baseline),
// its letters as narrow and leaning as the slant says. Throws std::runtime_error when a run cannot
// be built or encoded.
void writePdfTextRun(const PdfPageContext& context, std::string_view text, Vec2 anchor,
                     double height, double rotation, TextSlant slant, double lineSpacing,
                     const EntityStyle& style);

}  // namespace kv
