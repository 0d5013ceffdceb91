/*
 * Serialises one prepared font as six consecutive objects that refer to one another by fixed
 * offsets from first: the font points to +1 and +5, the CID font to +2 and +4, the descriptor to
 * +3. The caller must reserve all six numbers. isCff has to be honoured in each object it affects,
 * since subtype, font file key and glyph map must agree.
 */
#include "plot/pdf/pdf_font_objects.h"

#include <string>

#include "plot/pdf/internal/pdf_numbers.h"
#include "plot/pdf/native_pdf_writer.h"
#include "plot/pdf/pdf_page.h"

namespace kv {
namespace {

std::string_view bytesAsText(const void* data, std::uint64_t size) {
  return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

}  // namespace

// The name is copied unescaped after a slash in three objects, so it must already be a valid PDF
// name without the slash.
void writePdfFontObjects(NativePdfWriter& writer, std::uint32_t first, const PdfFontResource& font,
                         std::string_view baseFontName) {
  const std::string_view name = baseFontName;

  writer.beginObject(first);
  // Identity-H makes each two-byte code in page text the CID itself, so the widths and the
  // ToUnicode map must be keyed by those same CIDs.
  std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /";
  type0 += name;
  type0 += " /Encoding /Identity-H /DescendantFonts [";
  internal::appendPdfReference(type0, first + 1);
  type0 += "] /ToUnicode ";
  internal::appendPdfReference(type0, first + 5);
  type0 += " >>\nendobj\n";
  writer.write(type0);

  writer.beginObject(first + 1);
  std::string cidFont = "<< /Type /Font /Subtype /";
  cidFont += font.isCff ? "CIDFontType0" : "CIDFontType2";
  cidFont += " /BaseFont /";
  cidFont += name;
  cidFont +=
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
      "/FontDescriptor ";
  internal::appendPdfReference(cidFont, first + 2);
  cidFont += ' ';
  if (!font.isCff) {
    cidFont += "/CIDToGIDMap ";
    internal::appendPdfReference(cidFont, first + 4);
    cidFont += ' ';
  }
  // DW is the width a reader uses for any CID that the W array leaves out.
  cidFont += " /DW 1000 /W [";
  cidFont += bytesAsText(font.widths, font.widthsLength);
  cidFont += "] >>\nendobj\n";
  writer.write(cidFont);

  writer.beginObject(first + 2);
  std::string descriptor = "<< /Type /FontDescriptor /FontName /";
  descriptor += name;
  descriptor += " /Flags 4 /FontBBox [-200 -300 1800 1200] /ItalicAngle 0 /Ascent ";
  internal::appendPdfInteger(descriptor, font.ascent);
  descriptor += " /Descent ";
  internal::appendPdfInteger(descriptor, font.descent);
  descriptor += " /CapHeight ";
  internal::appendPdfInteger(descriptor, font.capHeight);
  descriptor += " /StemV 80 /";
  descriptor += font.isCff ? "FontFile3" : "FontFile2";
  descriptor += ' ';
  internal::appendPdfReference(descriptor, first + 3);
  descriptor += " >>\nendobj\n";
  writer.write(descriptor);

  // Length counts the program bytes alone, not the line break before endstream. Length1 is the
  // decoded size and equals Length because no filter is applied.
  writer.beginObject(first + 3);
  std::string program = "<< /Length ";
  internal::appendPdfInteger(program, font.programLength);
  if (font.isCff) {
    program += " /Subtype /OpenType";
  } else {
    program += " /Length1 ";
    internal::appendPdfInteger(program, font.programLength);
  }
  program += " >>\nstream\n";
  writer.write(program);
  writer.write(bytesAsText(font.program, font.programLength));
  writer.write("\nendstream\nendobj\n");

  // A CFF font needs no CIDToGIDMap, but its number is still filled with a null object, so
  // ToUnicode stays at first + 5 for both kinds.
  if (font.isCff) {
    writer.beginObject(first + 4);
    writer.write("null\nendobj\n");
  } else {
    writer.writeStreamObject(first + 4, "", bytesAsText(font.cidToGidMap, font.cidToGidMapLength));
  }
  writer.writeStreamObject(first + 5, "", bytesAsText(font.toUnicode, font.toUnicodeLength));
}

}  // namespace kv
