/*
 * Builds a PDF in two stages. Each addDrawingPage call fits one plot store onto the sheet,
 * registers its glyphs in the book's shared fonts, writes its graphics to a spool file and records
 * the page. Then assemble turns the glyphs gathered from the pages into font resources, points
 * each page at them and has the file written. It must therefore follow the last page, and the book
 * must live until it returns, because the destructor deletes the spools.
 */
#include "plot/pdf_export/pdf_book.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "core/dimension/dimension_geometry.h"
#include "core/io/staged_output_path.h"
#include "core/store/geometry_store.h"
#include "core/text/cad_text.h"
#include "core/units/paper_size.h"
#include "platform/fs/file_descriptor.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf/pdf_file_writer.h"
#include "plot/pdf/pdf_glyph_registry.h"
#include "plot/pdf/pdf_output_stream.h"
#include "plot/pdf_export/pdf_font_runs.h"
#include "plot/pdf_export/pdf_page_content.h"
#include "plot/pdf_export/pdf_page_primitives.h"
#include "plot/pdf_export/plot_geometry_collection.h"

namespace kv {
namespace {

// Smallest box side divided by, so a point-sized drawing still gets a finite scale.
constexpr double kMinBoxSide = 1e-9;
// Global linetype scales at or below this count as unset.
constexpr double kMinGlobalLinetypeScale = 1e-12;

// Prefers the reason a failed callee left in *error and uses the fallback when there is none. The
// public methods catch the exception and put its text back into *error.
[[noreturn]] void fail(std::string* error, const char* fallback) {
  throw std::runtime_error(error && !error->empty() ? *error : fallback);
}

// The glyphs of one page's texts, registered before any content is written so that the
// content can be produced in a single pass.
void registerPageGlyphs(PdfBook& book, GeometryStore& store, std::string* error) {
  for (const std::uint64_t id : store.entityIds()) {
    const auto kind = static_cast<EntityKind>(store.entityKind(id));
    if (kind != EntityKind::kDimension && kind != EntityKind::kText) continue;
    const TextRecord* record = kind == EntityKind::kText ? store.textRecord(id) : nullptr;
    std::string text = record ? record->text : dimensionText(*store.findDimension(id), 2);
    if (text.empty()) continue;
    // As cadText draws it.
    text = drawnCadText(text, record && record->isMText != 0);
    std::replace(text.begin(), text.end(), '\t', ' ');
    // The font is loaded at the first non-empty text, so a book without any text carries no font.
    if (!book.unicodeFontLoaded) {
      if (!book.unicodeFont.loadUnicodeFallback(error))
        fail(error, "Native PDF Unicode font unavailable");
      book.unicodeFontLoaded = true;
    }

    // Walks the lines between newlines: "AB\n\nC" gives "AB", an empty line that is skipped, and
    // "C". After the last line start is one past the size, which ends the loop.
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + start, end - start);
      start = end + 1;
      if (line.empty()) continue;
      const std::vector<PdfFontRun> runs =
          splitPdfFontRuns(line, book.unicodeFont, book.symbolFont, book.symbolFontLoaded, error);
      // Blank lines were skipped above, so an empty result can only mean failure here.
      if (runs.empty()) fail(error, "PDF glyph run construction failed");
      for (const PdfFontRun& run : runs) {
        PdfEmbeddedFont& font =
            run.fontSlot == kPdfSymbolFontSlot ? book.symbolFont : book.unicodeFont;
        if (!registerPdfTextGlyphs(font, run.text, error))
          fail(error, "PDF Unicode glyph registration failed");
      }
    }
  }
}

// The distinct quantised opacities below 1 of the page's surfaces, ascending.
std::vector<double> pageOpacities(GeometryStore& store) {
  std::vector<double> levels;
  for (const std::uint64_t id : store.entityIds()) {
    if (store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kSurface)) continue;
    // A surface without a hatch record takes the default material's opacity.
    const double opacity =
        quantizedSurfaceOpacity(store.findSurfaceHatch(id).value_or(SurfaceMaterial{}));
    if (opacity < 1.0) levels.push_back(opacity);
  }
  // Sorting brings equal levels together, which unique needs: 0.5, 0.25, 0.5 becomes 0.25, 0.5.
  // The same list goes to the entity writer and into the page's alphas, so both see one order.
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  return levels;
}

// Releases the buffers a font resource views together with the resource.
struct PreparedFont {
  std::string cidToGidMap;
  std::string toUnicode;
  std::string widths;
  PdfFontResource resource;
};

// The resource only borrows: it points into the font's bytes and into the three strings kept
// beside it. The strings are therefore stored before their addresses are taken, and neither the
// font nor the prepared object may be changed, moved or copied while the resource is in use.
void prepareFont(const PdfEmbeddedFont& font, PreparedFont& prepared) {
  prepared.cidToGidMap = font.cidToGidMap();
  prepared.toUnicode = writeToUnicodeCMap(font);
  prepared.widths = font.widthArray();
  PdfFontResource& r = prepared.resource;
  r.program = font.bytes.data();
  r.programLength = font.bytes.size();
  r.cidToGidMap = reinterpret_cast<const std::uint8_t*>(prepared.cidToGidMap.data());
  r.cidToGidMapLength = prepared.cidToGidMap.size();
  r.toUnicode = prepared.toUnicode.data();
  r.toUnicodeLength = prepared.toUnicode.size();
  r.widths = prepared.widths.data();
  r.widthsLength = prepared.widths.size();
  r.ascent = font.ascent;
  r.descent = font.descent;
  r.capHeight = font.capHeight;
  r.isCff = font.isCff;
}

}  // namespace

PdfBook::~PdfBook() {
  for (const std::filesystem::path& spool : spoolFiles) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(spool, ignored);
  }
}

bool PdfBook::addDrawingPage(GeometryStore& plotStore, const PlotStyleEntry* plotStyles,
                             const PlotPageSetup& setup, const std::filesystem::path& target,
                             std::string* error, double linetypeScale, const LayerTable* layers,
                             const PointDisplay& pointDisplay) {
  try {
    const Aabb2 box = setup.hasWindow ? setup.window : plotDrawingExtents(plotStore);
    if (!box.isValid()) throw std::runtime_error("drawing has no plottable geometry");
    const PaperSizeMm sheet = paperSizeMm(setup.paperCode);
    const double paperWidth = setup.landscape ? sheet.height : sheet.width;
    const double paperHeight = setup.landscape ? sheet.width : sheet.height;
    if (!isValidPlotScale(setup.unitFactor))
      throw std::runtime_error("invalid drawing-to-paper unit factor");

    // A margin that is not a number counts as none.
    const double margin = std::isnan(setup.marginMm) ? 0.0 : setup.marginMm;
    // Margins wider than the sheet would leave a negative area, so at least 1 mm stays: 210 mm
    // with margins of 110 would give -10 and becomes 1.
    const double printableWidth = std::max(paperWidth - 2.0 * margin, 1.0);
    const double printableHeight = std::max(paperHeight - 2.0 * margin, 1.0);
    const double boxWidth = std::max(box.maxX - box.minX, kMinBoxSide);
    const double boxHeight = std::max(box.maxY - box.minY, kMinBoxSide);
    PdfPageTransform transform;
    transform.minX = box.minX;
    transform.minY = box.minY;
    // The scale is paper millimetres per drawing unit, and the tighter side decides. A 400 by 200
    // box on a printable 190 by 277 mm gives the smaller of 1.385 and 0.475, so the drawing fills
    // the width.
    transform.scale = setup.fitToPage
                          ? std::min(printableHeight / boxHeight, printableWidth / boxWidth)
                          : setup.scale;
    transform.offsetX = margin;
    transform.offsetY = margin;
    // Half of the unused space goes before the drawing. In the 0.475 case the height takes 95 of
    // 277 mm, so 91 mm is added to the margin. With a fixed scale too large for the sheet the
    // shift is negative and the drawing overhangs equally on both sides.
    if (setup.centre) {
      transform.offsetX += (printableWidth - transform.scale * boxWidth) * 0.5;
      transform.offsetY += (printableHeight - transform.scale * boxHeight) * 0.5;
    }

    registerPageGlyphs(*this, plotStore, error);
    const std::vector<double> opacities = pageOpacities(plotStore);

    std::filesystem::path spoolPath;
    platform::FileDescriptor spoolFile;
    if (!createStagedOutputFile(target, ".graphics.tmp", &spoolPath, &spoolFile))
      throw std::runtime_error("cannot open PDF graphics spool");
    // Recorded before anything is written, so the destructor also removes the spool of a page that
    // fails halfway.
    spoolFiles.push_back(spoolPath);
    PdfOutputStream spool(std::move(spoolFile));

    // Round line caps and round joins for the whole page.
    std::string content = "1 J 1 j\n";
    // The context lends out pointers to the local content and spool, so it is good only within
    // this call.
    PdfPageContext context;
    context.plotStyles = plotStyles;
    context.setup = &setup;
    context.content = &content;
    context.spool = &spool;
    context.layers = layers;
    // Zero, negative, infinite and NaN scales all fall back to 1.
    context.linetypeScale = std::isfinite(linetypeScale) && linetypeScale > kMinGlobalLinetypeScale
                                ? linetypeScale
                                : 1.0;
    context.transform = transform;
    context.pointDisplay = pointDisplay;
    context.pointViewHeight = box.maxY - box.minY;
    context.book = this;
    context.error = error;
    // Clips the page to the plot window. The q saves the graphics state and the Q after the last
    // entity restores it, so the two tests of hasWindow must stay paired.
    if (setup.hasWindow) {
      content += "q ";
      appendPdfContentPoint(content, transform, {box.minX, box.minY});
      for (const double side : {transform.scale * boxWidth, transform.scale * boxHeight}) {
        content += ' ';
        appendPdfContentNumber(content, side * kPdfPointsPerMm);
      }
      content += " re W n\n";
    }

    std::vector<std::uint64_t> order(plotStore.entityIds().begin(), plotStore.entityIds().end());
    // Later content paints over earlier content, so ascending handles set what ends up on top. The
    // stable sort keeps store order for equal handles.
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
      return plotStore.entityHandle(a) < plotStore.entityHandle(b);
    });
    for (const std::uint64_t id : order) {
      const EntityStyle style = plotStore.entityStyleOrDefault(id);
      writePdfStrokeState(context, style);
      writePdfEntityPrimitive(context, plotStore, id, style, opacities, box);
      flushPdfContent(context);
    }
    if (setup.hasWindow) content += "Q\n";
    // The remaining content goes to the spool, the spool's buffer to the file, and only then is it
    // closed: the page keeps just the path, so the file must be complete by then.
    writePdfContent(context);
    if (!spool.drainBuffer()) throw std::runtime_error("PDF graphics spool write failed");
    if (!spool.close()) throw std::runtime_error("PDF graphics spool close failed");

    PdfPage page;
    page.width = paperWidth * kPdfPointsPerMm;
    page.height = paperHeight * kPdfPointsPerMm;
    // spoolFiles holds its own copy of the path, so moving this one does not affect the cleanup.
    page.contentSpool = std::move(spoolPath);
    page.alphas = opacities;
    pages.push_back(std::move(page));
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

bool PdfBook::assemble(const std::filesystem::path& target, std::string* error) {
  try {
    if (pages.empty()) throw std::runtime_error("PDF book has no pages");
    // The file writer refuses a symbol font without a primary one; a page of symbols alone
    // still needs the Unicode slot, so it gets the space.
    if (!symbolFont.glyphs.empty() && !registerPdfTextGlyphs(unicodeFont, " ", error))
      fail(error, "PDF Unicode glyph registration failed");
    PreparedFont unicode;
    PreparedFont symbol;
    // A font no page used is not prepared, and the pages get null for it below.
    if (!unicodeFont.glyphs.empty()) prepareFont(unicodeFont, unicode);
    if (!symbolFont.glyphs.empty()) prepareFont(symbolFont, symbol);
    for (PdfPage& page : pages) {
      // These pointers lead to locals of this call and are valid only until it returns; each call
      // sets them anew before writing.
      page.unicodeFont = unicodeFont.glyphs.empty() ? nullptr : &unicode.resource;
      page.symbolFont = symbolFont.glyphs.empty() ? nullptr : &symbol.resource;
    }
    PdfDocumentInfo info;
    // Only the page count decides, so a binder of one drawing gets the single-drawing title.
    info.title = pages.size() >= 2 ? "Kalvenor Drawing Binder" : "Kalvenor drawing";
    info.author = "Ostrelin Inc.";
    return writePdfFile(pages.data(), pages.size(), target, error, info);
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace kv
