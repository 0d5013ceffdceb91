// Splitting plot text into runs of the two embedded fonts: the Unicode text font first, the
// symbol font for what it lacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct PdfEmbeddedFont;

inline constexpr std::uint8_t kPdfUnicodeFontSlot = 0;  // written as /F2
inline constexpr std::uint8_t kPdfSymbolFontSlot = 1;   // written as /F3

struct PdfFontRun {
  std::string text;  // the input's UTF-8 bytes of the run
  std::uint8_t fontSlot = kPdfUnicodeFontSlot;
};

// The runs in text order, neighbours never sharing a slot; tab, line feed and carriage return
// stay in slot 0. The symbol font is loaded on the first character the Unicode font lacks and
// symbolFontLoaded set then. An empty list means failure, with the reason in *error.
std::vector<PdfFontRun> splitPdfFontRuns(std::string_view utf8, PdfEmbeddedFont& unicodeFont,
                                         PdfEmbeddedFont& symbolFont, bool& symbolFontLoaded,
                                         std::string* error);

}  // namespace kv
