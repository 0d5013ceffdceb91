// Display text: CAD text normalised to UTF-8 and split into runs by which display font draws it.
#include "text/display_text.h"

#include "core/text/cad_text.h"
#include "text/display_font_coverage.h"

namespace kv {
namespace {

// Marks that belong to the character before them and should be drawn in its run.
bool isJoiningMark(std::uint32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x200D;
}

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Length of the sequence a lead byte starts; 0 for a byte that cannot lead.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

DisplayFontClass displayFontClass(std::uint32_t codePoint) {
  // NanumGothic draws the backslash as a won sign, as Korean fonts do; the drafting font draws
  // the backslash a path or a text holds.
  if (codePoint == '\\') return DisplayFontClass::Osifont;
  if (coverageContains(nanumGothicCoverage, codePoint)) return DisplayFontClass::Primary;
  if (coverageContains(osifontCoverage, codePoint)) return DisplayFontClass::Osifont;
  return DisplayFontClass::Missing;
}

bool decodeUtf8CodePoints(std::string_view text, std::vector<DisplayTextRun>& runs) {
  runs.clear();
  std::uint64_t utf16Offset = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = sequenceLength(lead);
    if (length == 0 || length > text.size() - i) {
      runs.clear();
      return false;
    }
    std::uint32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if (!isContinuation(byte)) {
        runs.clear();
        return false;
      }
      cp = (cp << 6) | (byte & 0x3Fu);
    }
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      runs.clear();
      return false;
    }
    const DisplayFontClass font = displayFontClass(cp);
    const std::uint64_t width = cp > 0xFFFF ? 2 : 1;
    const bool joins = isJoiningMark(cp) && font != DisplayFontClass::Missing && !runs.empty();
    if (!joins && (runs.empty() || runs.back().font != font)) {
      DisplayTextRun run;
      run.font = font;
      run.utf16Start = utf16Offset;
      runs.push_back(std::move(run));
    }
    runs.back().utf8.append(text.substr(i, length));
    runs.back().utf16Length += width;
    utf16Offset += width;
    i += length;
  }
  return true;
}

DisplayText prepareDisplayText(std::string_view text, bool mtext) {
  DisplayText result;
  result.text = drawnCadText(text, mtext);
  result.valid = decodeUtf8CodePoints(result.text, result.runs);
  if (!result.valid) return result;
  for (const DisplayTextRun& run : result.runs) {
    if (run.font != DisplayFontClass::Missing) continue;
    for (const char byte : run.utf8) {
      if (!isContinuation(static_cast<unsigned char>(byte))) ++result.missingCodePoints;
    }
  }
  return result;
}

}  // namespace kv
