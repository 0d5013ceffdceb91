/*
 * Writes the PDF operators for stroke state and text into the context's content string, which is
 * drained into the spool when there is one. The number and point writers format the operands for
 * the larger pieces. The stroke state stays in force for the stroke operators that follow it,
 * while a text run encloses its text object in q and Q. Failures leave as exceptions.
 */
#include "plot/pdf_export/pdf_page_content.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/layers/layer_table.h"
#include "core/text/drawn_text_slant.h"
#include "core/text/text_block_lines.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf/internal/pdf_numbers.h"
#include "plot/pdf/pdf_output_stream.h"
#include "plot/pdf_export/pdf_book.h"
#include "plot/pdf_export/pdf_color_operands.h"
#include "plot/pdf_export/pdf_font_runs.h"
#include "plot/plot_styles/plot_color.h"
#include "plot/plot_styles/plot_style_table.h"
#include "text/linetypes/builtin_linetypes.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv {
namespace {

// Scales at or below this count as unset.
constexpr double kMinLinetypeScale = 1e-12;

const PlotStyleEntry& entryOf(const PdfPageContext& context, const EntityStyle& style) {
  return context.plotStyles[plotStyleIndexOf(style)];
}

bool plotStyleApplies(const PdfPageContext& context, const EntityStyle& style) {
  return kv::plotStyleApplies(style, context.plotStyles, context.setup->applyPlotStyles);
}

// The sign is tested before the cast, which would turn -1 into 4294967295.
const LayerRecord* layerOf(const PdfPageContext& context, const EntityStyle& style) {
  return context.layers && style.layerId >= 0
             ? context.layers->findById(static_cast<std::uint32_t>(style.layerId))
             : nullptr;
}

// A reason left in the context by the failing call wins; the fallback serves when there is no
// error string or it is empty.
[[noreturn]] void failWith(const PdfPageContext& context, const char* fallback) {
  throw std::runtime_error(context.error && !context.error->empty() ? *context.error : fallback);
}

}  // namespace

// Without a spool the content stays whole in memory. It is cleared after the write has succeeded,
// so a failed write leaves it in place.
void writePdfContent(const PdfPageContext& context) {
  if (!context.spool) return;
  if (!context.spool->write(*context.content))
    throw std::runtime_error("PDF graphics spool write failed");
  context.content->clear();
}

// The size is tested after appending, so a piece can exceed the limit by whatever was added since
// the last call.
void flushPdfContent(const PdfPageContext& context) {
  if (context.content->size() >= kPdfContentChunkBytes) writePdfContent(context);
}

// The test comes before anything is appended, so a throw leaves out as it was.
void appendPdfContentNumber(std::string& out, double value) {
  if (!std::isfinite(value)) throw std::runtime_error("non-finite number in PDF page content");
  internal::appendPdfFixed(out, value, 4);
}

void appendPdfContentPoint(std::string& out, const PdfPageTransform& transform, Vec2 p) {
  appendPdfContentNumber(out, transform.x(p.x));
  out += ' ';
  appendPdfContentNumber(out, transform.y(p.y));
}

void writePdfStrokeState(const PdfPageContext& context, const EntityStyle& style) {
  std::string& out = *context.content;
  writePdfColorOperands(
      out, resolvePlotColor(style, context.plotStyles, context.setup->applyPlotStyles));
  out += " RG\n";

  // With no plot style in force the width is 0, which PDF draws as the thinnest line the device
  // can make. A plotted 0.25 mm becomes 0.7087 points.
  const bool styled = plotStyleApplies(context, style);
  double widthMm =
      styled ? render::plottedLineweightMm(entryOf(context, style), style, layerOf(context, style))
             : 0.0;
  // The negated comparison also catches NaN.
  if (!(widthMm > 0.0) || !std::isfinite(widthMm)) widthMm = 0.0;
  appendPdfContentNumber(out, widthMm * kPdfPointsPerMm);
  out += " w\n";

  // A linetype set by the plot style wins over that of the object or its layer.
  const LinetypeDefinition* plotted =
      styled ? render::plotStyleLinetype(entryOf(context, style)) : nullptr;
  const LinetypeDefinition* linetype =
      plotted ? plotted : render::objectLinetype(style, layerOf(context, style));
  if (!linetype || linetype->pattern.empty()) {
    // Solid has to be written out, or the dashes of the entity before would stay in force.
    out += "[] 0 d\n";
    return;
  }
  const double objectScale =
      std::isfinite(style.linetypeScale) && style.linetypeScale > kMinLinetypeScale
          ? static_cast<double>(style.linetypeScale)
          : 1.0;
  // Takes pattern lengths to points: an element of 12.7 with all three scales at 1 gives 36.
  const double factor =
      objectScale * context.linetypeScale * context.transform.scale * kPdfPointsPerMm;
  out += '[';
  for (const double element : linetype->pattern) {
    // PDF reads the lengths as on and off in turn and allows no negative ones, so the sign is
    // dropped.
    appendPdfContentNumber(out, std::fabs(element) * factor);
    out += ' ';
  }
  out += "] 0 d\n";
}

void writePdfTextRun(const PdfPageContext& context, std::string_view text, Vec2 anchor,
                     double height, double rotation, TextSlant slant, double lineSpacing,
                     const EntityStyle& style) {
  if (text.empty()) return;
  const PdfPageTransform& transform = context.transform;
  // The height is that of the capitals, the font's em a little more.
  const double fontSize = height * kEmsPerTextHeight * transform.scale * kPdfPointsPerMm;
  // Leaving here, before q and BT, keeps the operators balanced; the negated test covers NaN too.
  if (!(fontSize > 0.0) || !std::isfinite(fontSize)) return;

  std::string& out = *context.content;
  writePdfColorOperands(
      out, resolvePlotColor(style, context.plotStyles, context.setup->applyPlotStyles));
  out += " rg\nq\nBT\n";
  const double w = drawnWidthFactor(slant.widthFactor);
  const double lean = drawnObliqueLean(slant.obliqueAngle);
  const double pitch = std::max(lineSpacing, 1.0) * height;
  const double c = std::cos(rotation);
  const double n = std::sin(rotation);
  PdfBook& book = *context.book;

  std::size_t lineIndex = 0;
  // A trailing line feed adds no line, since start then equals the size. The index also advances
  // over empty lines, which keep their place.
  for (std::size_t start = 0; start < text.size(); ++lineIndex) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;

    // Tm replaces the text matrix, so each line is placed from the anchor and not from the line
    // before. Upright text of factor 1 gives 1 0 0 1, a quarter turn 0 1 -1 0.
    const double i = static_cast<double>(lineIndex);
    // The text's x axis along the baseline, its y axis up and leaning forward along it.
    for (const double value : {w * c, w * n, lean * c - n, c + lean * n}) {
      appendPdfContentNumber(out, value);
      out += ' ';
    }
    // Lines step at right angles to the baseline: unrotated with a pitch of 15, the third line
    // starts 30 units below the anchor.
    appendPdfContentNumber(out, transform.x(anchor.x + pitch * n * i));
    out += ' ';
    appendPdfContentNumber(out, transform.y(anchor.y - pitch * c * i));
    out += " Tm\n";
    if (line.empty()) continue;

    const std::vector<PdfFontRun> runs = splitPdfFontRuns(line, book.unicodeFont, book.symbolFont,
                                                          book.symbolFontLoaded, context.error);
    // The line is not empty here, so an empty list can only mean failure.
    if (runs.empty()) failWith(context, "Cannot prepare native PDF text run");
    for (const PdfFontRun& run : runs) {
      const bool symbol = run.fontSlot == kPdfSymbolFontSlot;
      std::string hex;
      if (!(symbol ? book.symbolFont : book.unicodeFont).encodeText(run.text, hex, context.error))
        failWith(context, "Cannot encode native PDF Unicode glyph");
      // Tj moves the text position past its glyphs, so a run in the other font continues where
      // this one ended.
      out += symbol ? "/F3 " : "/F2 ";
      appendPdfContentNumber(out, fontSize);
      out += " Tf <";
      out += hex;
      out += "> Tj\n";
    }
  }
  out += "ET\nQ\n";
}

}  // namespace kv
