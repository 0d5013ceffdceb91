/*
 * Gives each new code point of the print text a glyph, CID and width in font.glyphs, then turns
 * that table into the CMap with which readers recover the text. The CMap holds just what is
 * registered when it is written, so it has to come after the last registration.
 */
#include "plot/pdf/pdf_glyph_registry.h"

#include <algorithm>

#include "plot/pdf/internal/pdf_numbers.h"
#include "plot/pdf/pdf_embedded_font.h"
#include "plot/pdf/pdf_text_code_points.h"

namespace kv {
namespace {

// Entries per bfchar block; PDF consumers limit a block to 100.
constexpr std::size_t kCMapBlockEntries = 100;

bool isLineControl(std::uint32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D;
}

// Code points above FFFF become a surrogate pair: 1F600 less 10000 is F600, whose upper bits give
// D83D and whose low ten bits give DE00.
std::string utf16Hex(std::uint32_t c) {
  if (c <= 0xFFFF) return hex4Upper(c);
  return hex4Upper(0xD800 + ((c - 0x10000) >> 10)) + hex4Upper(0xDC00 + (c & 0x3FF));
}

}  // namespace

bool registerPdfTextGlyphs(PdfEmbeddedFont& font, std::string_view utf8, std::string* error) {
  const auto points = decodePdfTextCodePoints(utf8);
  if (!points) {
    if (error) *error = "Invalid UTF-8 print text";
    return false;
  }
  for (const std::uint32_t c : *points) {
    // Known characters are passed over before the limit is tested, so a full registry still
    // accepts text that brings nothing new.
    if (isLineControl(c) || font.glyphs.count(c)) continue;
    if (font.glyphs.size() >= kMaxPdfRegisteredGlyphs) {
      if (error) *error = "Too many distinct Unicode glyphs in one PDF";
      return false;
    }
    std::uint16_t gid = 0;
    std::uint16_t advance = 0;
    if (!font.lookupGlyph(c, gid, advance, error)) return false;
    PdfGlyphEntry entry;
    entry.gid = gid;
    // TrueType CIDs count up in order of first use and the CIDToGIDMap maps them back; a CFF
    // font is written with its glyph ids as CIDs.
    entry.cid = font.isCff ? gid : static_cast<std::uint16_t>(font.glyphs.size() + 1);
    // Scales font units to thousandths of an em, rounded: 1139 units at 2048 per em give 556.
    entry.width = static_cast<std::int32_t>(advance * 1000.0 / font.unitsPerEm + 0.5);
    // The next TrueType CID comes from the size of this map, starting at 1, so removing an entry
    // would let a CID be issued twice.
    font.glyphs.emplace(c, entry);
  }
  return true;
}

std::string writeToUnicodeCMap(const PdfEmbeddedFont& font) {
  std::string text =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << "
      "/Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n/CMapName /KalvenorUnicode "
      "def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto entry = font.glyphs.begin();
  std::size_t left = font.glyphs.size();
  while (left > 0) {
    // 250 glyphs give blocks of 100, 100 and 50; an empty registry gives none.
    const std::size_t block = std::min(left, kCMapBlockEntries);
    internal::appendPdfInteger(text, static_cast<std::uint64_t>(block));
    text += " beginbfchar\n";
    for (std::size_t k = 0; k < block; ++k, ++entry) {
      text += '<' + hex4Upper(entry->second.cid) + "> <" + utf16Hex(entry->first) + ">\n";
    }
    text += "endbfchar\n";
    left -= block;
  }
  text += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return text;
}

}  // namespace kv
