/*
 * Splits a 0xRRGGBB value into fractions of 255, ignoring higher bits: 0xFF8000 gives 1, about
 * 0.502 and 0.
 */
#include "plot/pdf_export/pdf_color_operands.h"

#include "plot/pdf/internal/pdf_numbers.h"

namespace kv {

void writePdfColorOperands(std::string& out, std::uint32_t rgb) {
  internal::appendPdfFixed(out, ((rgb >> 16) & 0xFF) / 255.0, 4);
  out += ' ';
  internal::appendPdfFixed(out, ((rgb >> 8) & 0xFF) / 255.0, 4);
  out += ' ';
  internal::appendPdfFixed(out, (rgb & 0xFF) / 255.0, 4);
}

}  // namespace kv
