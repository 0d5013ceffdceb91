// The pages of one PDF file: each plot store becomes a page spooled beside the target, the
// glyphs of its texts are registered in the two embedded fonts, and the file is written once
// all pages are in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "plot/pdf/pdf_embedded_font.h"
#include "plot/pdf/pdf_page.h"

namespace kv {

class GeometryStore;
class LayerTable;
struct PlotPageSetup;
struct PointDisplay;
struct PlotStyleEntry;

// Used by one thread from construction to destruction.
class PdfBook {
 public:
  PdfBook() = default;
  // Deletes every spool file the book created, errors ignored.
  ~PdfBook();
  PdfBook(const PdfBook&) = delete;
  PdfBook& operator=(const PdfBook&) = delete;

  // Writes one page of the plot store fitted onto the setup's sheet; target is the final PDF
  // path, beside which the page is spooled. plotStyles holds 256 entries by ACI; layers may be
  // null; points are drawn as the point display says, the plotted area standing for the view.
  // On false *error holds the reason and no page was added.
  bool addDrawingPage(GeometryStore& plotStore, const PlotStyleEntry* plotStyles,
                      const PlotPageSetup& setup, const std::filesystem::path& target,
                      std::string* error, double linetypeScale, const LayerTable* layers,
                      const PointDisplay& pointDisplay);

  // Writes the PDF file of all pages, with the fonts their texts registered.
  bool assemble(const std::filesystem::path& target, std::string* error);

  PdfEmbeddedFont unicodeFont;  // written as /F2
  PdfEmbeddedFont symbolFont;   // written as /F3
  bool unicodeFontLoaded = false;
  bool symbolFontLoaded = false;
  std::vector<PdfPage> pages;
  std::vector<std::filesystem::path> spoolFiles;
};

}  // namespace kv
