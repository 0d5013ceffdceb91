/*
 * Writes a PDF through Cairo, handing each piece of output to the caller's writer. Cairo calls
 * writePdfPiece with the Stream as its closure; once the writer refuses a piece, failed stays set
 * and the writer is not called again. The canvas owns both surface and Stream, and finish reports
 * whether the whole document got through.
 */
#include "platform/gfx/pdf_stream_canvas.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <utility>

namespace kv::platform {

struct PdfStreamCanvas::Stream {
  Writer writer;
  bool failed = false;
};

namespace {

cairo_status_t writePdfPiece(void* closure, const unsigned char* data, unsigned int length) {
  auto* stream = static_cast<PdfStreamCanvas::Stream*>(closure);
  if (stream->failed) return CAIRO_STATUS_WRITE_ERROR;
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  if (!stream->writer(std::span<const std::byte>(bytes, length))) {
    stream->failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::unique_ptr<PdfStreamCanvas> PdfStreamCanvas::create(double widthPt, double heightPt,
                                                         Writer writer) {
  // The negated comparisons also turn away NaN, for which every comparison is false.
  if (!writer || !(widthPt > 0.0) || !(heightPt > 0.0)) return nullptr;
  auto stream = std::make_unique<Stream>();
  stream->writer = std::move(writer);
  // Cairo keeps the Stream's heap address, which stays the same when the unique_ptr moves into the
  // canvas.
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(writePdfPiece, stream.get(), widthPt, heightPt);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::unique_ptr<PdfStreamCanvas>(new PdfStreamCanvas(surface, std::move(stream)));
}

PdfStreamCanvas::PdfStreamCanvas(cairo_surface_t* surface, std::unique_ptr<Stream> stream)
    : Canvas(cairo_create(surface)), surface_(surface), stream_(std::move(stream)) {}

PdfStreamCanvas::~PdfStreamCanvas() {
  cairo_destroy(context_);
  // Destroying an unfinished surface would still write the document; a canvas given up on
  // must not send anything more.
  stream_->failed = true;
  cairo_surface_destroy(surface_);
}

void PdfStreamCanvas::nextPage(double widthPt, double heightPt) {
  cairo_show_page(context_);
  // Cairo applies the size to the current page and wants it before any drawing there, so this
  // follows cairo_show_page.
  cairo_pdf_surface_set_size(surface_, widthPt, heightPt);
}

bool PdfStreamCanvas::finish() {
  if (finished_) return false;
  finished_ = true;
  const bool drawn = cairo_status(context_) == CAIRO_STATUS_SUCCESS;
  // Finishing writes the remaining pieces, so failed is read only after it.
  cairo_surface_finish(surface_);
  return drawn && !stream_->failed && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

}  // namespace kv::platform
