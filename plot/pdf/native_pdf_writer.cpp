/*
 * Frames the objects of one PDF file and notes the offset at which each starts, as the
 * cross-reference table needs.
 */
#include "plot/pdf/native_pdf_writer.h"

#include <stdexcept>
#include <string>

#include "plot/pdf/internal/pdf_numbers.h"
#include "plot/pdf/pdf_output_stream.h"

namespace kv {

NativePdfWriter::NativePdfWriter(PdfOutputStream& out, std::uint32_t objectCount)
    : out_(out), offsets_(objectCount, 0) {}

void NativePdfWriter::beginObject(std::uint32_t n) {
  // A nonzero offset marks an object as started, so some bytes, such as the file header, must
  // precede the first object.
  if (n == 0 || n >= offsets_.size() || offsets_[n] != 0)
    throw std::runtime_error("duplicate/out-of-range PDF object");
  offsets_[n] = pdfOutputOffset(out_);
  std::string head;
  internal::appendPdfInteger(head, n);
  head += " 0 obj\n";
  out_.write(head);
}

void NativePdfWriter::writeStreamObject(std::uint32_t n, std::string_view extra,
                                        std::string_view data) {
  beginObject(n);
  std::string dictionary = "<< /Length ";
  internal::appendPdfInteger(dictionary, static_cast<std::uint64_t>(data.size()));
  dictionary += ' ';
  dictionary += extra;
  dictionary += " >>\nstream\n";
  out_.write(dictionary);
  out_.write(data);
  // The line break before endstream is not counted in /Length, which covers data alone.
  out_.write("\nendstream\nendobj\n");
}

void NativePdfWriter::write(std::string_view text) {
  out_.write(text);
}

}  // namespace kv
