// Printing one drawing on one sheet of a spooler queue: the queues to offer, the job itself
// (place, rehearse, then stream one PDF page into the spooled document) and its options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/core/render_backend.h"
#include "render/core/scene_render_types.h"

namespace kv {

class Document;
struct PlotPageSetup;
struct PrinterPagePlacement;
struct PrinterPageMetrics;

// The spooled document's name.
inline constexpr const char* kPrintDocumentName = "Kalvenor Drawing";
// The resolution the page is laid out at, whatever the queue prints at.
inline constexpr double kPrinterDpi = 600.0;

struct PrinterJobResult {
  std::uint8_t status = 2;  // 0 printed, 2 failed
  // The queue's name, set once the queue took the paper (it stays set when a later step fails).
  std::string printerName;
  bool clipped = false;  // the drawing was larger than the printable area at the chosen scale
  // Printed, but nothing on the page marks the sheet: everything there is in the paper's colour.
  bool nothingVisible = false;
};

// The queues to offer, the default first; empty when there is none or no spooler answers.
std::vector<std::string> listPrinters();

// Prints the drawing on the named queue (UTF-8). ownerWindow is not used. On failure error,
// when given, receives the one-line reason; success leaves it untouched. The caller's drawing
// never changes.
PrinterJobResult printToWindowsPrinter(void* ownerWindow, const Document& document,
                                       const PlotPageSetup& setup, const std::string& printerName,
                                       std::string* error = nullptr);

// What the job asks the queue for: the paper as a PWG media name and the orientation
// ("4" landscape, "3" portrait).
struct PrinterJobOptions {
  std::string media;
  std::string orientation;
};
PrinterJobOptions printerJobOptions(const PlotPageSetup& setup);

// The renderer options of the job's two passes: the rehearsal, then the printed pass.
render::SceneRenderOptions printRenderOptions(const PlotPageSetup& setup, bool rehearsal);

// The frame of the placed page: the window in 1/96 inch at the printer's resolution.
render::FrameInfo printFrame(const PrinterPagePlacement& placement,
                             const PrinterPageMetrics& metrics);

}  // namespace kv
