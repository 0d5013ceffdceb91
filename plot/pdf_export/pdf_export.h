// Writing drawings as PDF files: one drawing as one page, or up to 64 drawings from a loader as
// one combined file. Either the whole file is published or the target stays as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kv {

class Document;
class GeometryStore;
class LayerTable;
struct PlotPageSetup;
struct PointDisplay;
struct PlotStyleEntry;

// Most drawings one combined PDF takes.
inline constexpr std::uint64_t kMaxPdfBinderDrawings = 64;

// Fills the freshly constructed empty document with the drawing of the 0-based page index;
// false on failure, with its reason in *error when it has one (error may be null).
using PdfBinderLoader = std::function<bool(std::uint64_t, Document&, std::string*)>;

// The drawing as a one-page PDF; the document is not changed. Exceptions of the collection
// propagate (after the thread's font folder is restored); page and file failures give false.
bool exportDocumentPdf(Document& document, const PlotPageSetup& setup,
                       const std::filesystem::path& target, std::string* error);

// count drawings, loaded one by one, as one PDF with a page per drawing in loader order.
bool exportPdfBinder(std::uint64_t count, const PlotPageSetup& setup,
                     const std::filesystem::path& target, const PdfBinderLoader& loader,
                     std::string* error);

// A collected plot store as a one-page PDF. plotStyles holds 256 entries by ACI.
bool writeDrawingPdf(GeometryStore& plotStore, const PlotStyleEntry* plotStyles,
                     const PlotPageSetup& setup, const std::filesystem::path& target,
                     std::string* error, double linetypeScale, const LayerTable* layers,
                     const PointDisplay& pointDisplay);

}  // namespace kv
