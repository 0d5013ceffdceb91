// The glyph registry of a PDF font slot: registering the code points of print text, and the
// ToUnicode CMap that maps the registered CIDs back to text.
#pragma once

#include <string>
#include <string_view>

namespace kv {

struct PdfEmbeddedFont;

// Registers every code point of the text (tab, line feed and carriage return skipped) with
// its CID and width. Entries registered before a failure stay.
bool registerPdfTextGlyphs(PdfEmbeddedFont& font, std::string_view utf8,
                           std::string* error = nullptr);

// The ToUnicode CMap of the registry, in ascending code-point order.
std::string writeToUnicodeCMap(const PdfEmbeddedFont& font);

}  // namespace kv
