// A canvas over one PDF document that Cairo streams to a callback as it writes it, so a page can
// go straight to a print spooler without a file on disk.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "platform/gfx/canvas.h"

namespace kv::platform {

class PdfStreamCanvas : public Canvas {
 public:
  // Receives each piece of the file in order; false stops the document (finish then fails).
  using Writer = std::function<bool(std::span<const std::byte>)>;

  // A document whose first page is widthPt by heightPt points (1/72 inch, y down from the top
  // left). Null when Cairo cannot make the surface.
  static std::unique_ptr<PdfStreamCanvas> create(double widthPt, double heightPt, Writer writer);
  ~PdfStreamCanvas() override;

  // Ends the current page; later drawing goes on a new page of the given size.
  void nextPage(double widthPt, double heightPt);
  // Writes the rest of the document through the writer. False when drawing failed or the
  // writer refused a piece; the canvas draws nothing afterwards.
  bool finish();

  // Where Cairo's pieces go; opaque outside the canvas.
  struct Stream;

 private:
  PdfStreamCanvas(cairo_surface_t* surface, std::unique_ptr<Stream> stream);

  cairo_surface_t* surface_;
  std::unique_ptr<Stream> stream_;
  bool finished_ = false;
};

}  // namespace kv::platform
