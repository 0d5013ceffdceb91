// Display text: CAD text normalised to UTF-8 and split into runs by which display font draws it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Which display font has a glyph for a code point.
enum class DisplayFontClass : std::uint8_t {
  Primary = 0,  // NanumGothic
  Osifont = 1,  // not NanumGothic, but osifont
  Missing = 2,  // neither
};

struct DisplayTextRun {
  DisplayFontClass font = DisplayFontClass::Primary;
  std::string utf8;  // whole code points
  // Offsets in UTF-16 code units over the whole text, for the text layout's ranges: a code
  // point above U+FFFF counts 2, every other 1.
  std::uint64_t utf16Start = 0;
  std::uint64_t utf16Length = 0;
};

struct DisplayText {
  std::string text;                     // the normalised text, even when it is not valid UTF-8
  std::vector<DisplayTextRun> runs;     // in text order, covering the whole text; empty if invalid
  bool valid = false;                   // text is well-formed UTF-8
  std::uint64_t missingCodePoints = 0;  // code points in Missing runs; 0 when not valid
};

// The class of one code point: NanumGothic first, then osifont.
DisplayFontClass displayFontClass(std::uint32_t codePoint);

// Decodes strict UTF-8 (no overlong forms, surrogates or values above U+10FFFF) into font
// runs; combining marks and joiners that a font covers join the run before them. Returns false
// with runs empty on any malformed sequence.
bool decodeUtf8CodePoints(std::string_view text, std::vector<DisplayTextRun>& runs);

// Never refuses: malformed UTF-8 after normalisation gives valid == false with the text kept.
// MTEXT is stripped of its formatting first; then escapes and "%%" codes are decoded.
DisplayText prepareDisplayText(std::string_view text, bool mtext);

}  // namespace kv
