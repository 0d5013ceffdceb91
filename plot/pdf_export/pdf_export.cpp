/*
 * Takes drawings from document to finished PDF: promote the entities where needed, collect the
 * geometry into a plot store, and let a PdfBook lay out pages and write the file. The single
 * export uses a book for one page, while the binder feeds one book from a loader loop. Both switch
 * the calling thread's SHX font folder to the drawing's while they run.
 */
#include "plot/pdf_export/pdf_export.h"

#include <exception>
#include <optional>

#include "document/document.h"
#include "plot/pdf_export/pdf_book.h"
#include "plot/pdf_export/plot_geometry_collection.h"
#include "text/shx/font_lookup.h"

namespace kv {
namespace {

// Puts the calling thread's SHX font folder back on every exit, exceptions included.
class ThreadFontFolderScope {
 public:
  // Exchanging with an empty folder returns the caller's folder, which is kept for the destructor.
  ThreadFontFolderScope() : saved_(shx::exchangeThreadFontFolder({})) {}
  ~ThreadFontFolderScope() { shx::restoreThreadFontFolder(saved_); }
  ThreadFontFolderScope(const ThreadFontFolderScope&) = delete;
  ThreadFontFolderScope& operator=(const ThreadFontFolderScope&) = delete;

  // Fonts stored beside the drawing are found while it is exported.
  void useDocumentFolder(const Document& document) {
    shx::restoreThreadFontFolder(saved_);
    // The returned folder is dropped on purpose: saved_ must keep the caller's folder however many
    // drawings the binder goes through.
    shx::exchangeThreadFontFolder(document.sourcePath ? *document.sourcePath
                                                      : std::filesystem::path());
  }

 private:
  std::filesystem::path saved_;
};

}  // namespace

bool writeDrawingPdf(GeometryStore& plotStore, const PlotStyleEntry* plotStyles,
                     const PlotPageSetup& setup, const std::filesystem::path& target,
                     std::string* error, double linetypeScale, const LayerTable* layers,
                     const PointDisplay& pointDisplay) {
  // Being local, the book deletes its spool on every way out, after assemble has read it.
  PdfBook book;
  if (!book.addDrawingPage(plotStore, plotStyles, setup, target, error, linetypeScale, layers,
                           pointDisplay))
    return false;
  return book.assemble(target, error);
}

bool exportDocumentPdf(Document& document, const PlotPageSetup& setup,
                       const std::filesystem::path& target, std::string* error) {
  ThreadFontFolderScope fontFolder;
  fontFolder.useDocumentFolder(document);
  // A lazily loaded DWG keeps its entities in the semantic store; a promoted copy plots them
  // while the caller's drawing stays lazy.
  std::optional<Document> promoted;
  if (document.semanticStore) {
    promoted.emplace(document);
    if (!promoted->promoteDwgSemanticGraph(error, {})) return false;
  }
  // Binds without copying. The promoted copy is declared outside the if so that it outlives this
  // reference.
  const Document& plotted = promoted ? *promoted : document;
  GeometryStore plotStore;
  collectPlotGeometry(plotStore, plotted);
  return writeDrawingPdf(plotStore, plotted.plotStyles.entries.data(), setup, target, error,
                         plotted.ltScale, &plotted.layers, plotted.pointDisplay);
}

bool exportPdfBinder(std::uint64_t count, const PlotPageSetup& setup,
                     const std::filesystem::path& target, const PdfBinderLoader& loader,
                     std::string* error) {
  if (count == 0 || count > kMaxPdfBinderDrawings || !loader) {
    if (error) *error = "PDF Binder requires 1..64 document loaders";
    return false;
  }
  ThreadFontFolderScope fontFolder;
  try {
    // One book for all drawings, so their texts share the same two fonts.
    PdfBook book;
    for (std::uint64_t index = 0; index < count; ++index) {
      // The document and its plot store last one iteration, so a drawing is released before the
      // next is loaded; the book needs only the spooled page and the glyphs.
      Document document;
      if (!loader(index, document, error)) {
        // A reason given by the loader is kept. Otherwise the message counts pages from 1, so
        // index 2 is reported as page 3.
        if (error && error->empty())
          *error = "PDF Binder document loader failed at page " + std::to_string(index + 1);
        return false;
      }
      fontFolder.useDocumentFolder(document);
      // The loaded drawing is the binder's own: it is promoted in place.
      if (!document.promoteDwgSemanticGraph(error, {})) return false;
      GeometryStore plotStore;
      collectPlotGeometry(plotStore, document);
      if (!book.addDrawingPage(plotStore, document.plotStyles.entries.data(), setup, target, error,
                               document.ltScale, &document.layers, document.pointDisplay)) {
        return false;
      }
    }
    return book.assemble(target, error);
  } catch (const std::exception& failure) {
    // The prefix marks exceptions from loading or collecting; addDrawingPage and assemble catch
    // their own and report them without it.
    if (error) *error = std::string("PDF Binder: ") + failure.what();
    return false;
  }
}

}  // namespace kv
