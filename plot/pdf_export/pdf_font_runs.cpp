/*
 * Decodes a text one code point at a time and joins neighbours drawn with the same font into runs.
 * The Unicode font comes first; the symbol font is loaded when a character first needs it. Failure
 * returns an empty vector, as does empty input, so callers must rule out empty text to tell them
 * apart.
 */
#include "plot/pdf_export/pdf_font_runs.h"

#include <cstddef>

#include "plot/pdf/pdf_embedded_font.h"
#include "plot/pdf/pdf_font_loading.h"
#include "plot/pdf/pdf_text_code_points.h"

namespace kv {
namespace {

// The length of the sequence a lead byte starts; 0 for a byte that cannot lead.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

bool hasGlyph(const PdfEmbeddedFont& font, std::uint32_t c) {
  std::uint16_t gid = 0;
  std::uint16_t advance = 0;
  // Empty bytes mean no font is loaded, so no lookup is tried.
  return !font.bytes.empty() && font.lookupGlyph(c, gid, advance);
}

}  // namespace

std::vector<PdfFontRun> splitPdfFontRuns(std::string_view utf8, PdfEmbeddedFont& unicodeFont,
                                         PdfEmbeddedFont& symbolFont, bool& symbolFontLoaded,
                                         std::string* error) {
  std::vector<PdfFontRun> runs;
  const auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return std::vector<PdfFontRun>{};
  };
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t length = sequenceLength(lead);
    if (length == 0) return fail("Invalid UTF-8 in plot text");
    if (utf8.size() - at < length) return fail("Truncated UTF-8 plot text");
    // Keeps the payload bits of the lead byte. For E2 82 AC the mask is 0x0F, leaving 2; the
    // continuation bytes then make 0x82 and 0x20AC.
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(utf8[at + i]);
      if ((next & 0xC0) != 0x80) return fail("Invalid UTF-8 continuation");
      c = (c << 6) | (next & 0x3F);
    }

    std::uint8_t slot = kPdfUnicodeFontSlot;
    // Tab, line feed and carriage return stay in the Unicode slot without a glyph, so they neither
    // load the symbol font nor fail the text.
    if (c != 0x09 && c != 0x0A && c != 0x0D && !hasGlyph(unicodeFont, c)) {
      if (!symbolFontLoaded) {
        if (!loadPdfSymbolFont(symbolFont, error)) return {};
        symbolFontLoaded = true;
      }
      if (!hasGlyph(symbolFont, c)) {
        return fail("PDF font coverage missing U+" + hexUpper(c) + " in main and symbol fonts");
      }
      slot = kPdfSymbolFontSlot;
    }
    // A change of slot starts a new run, so a symbol between two letters gives three runs.
    if (runs.empty() || runs.back().fontSlot != slot) runs.push_back({{}, slot});
    runs.back().text.append(utf8.substr(at, length));
    at += length;
  }
  return runs;
}

}  // namespace kv
