/*
 * Splits a font reference into its name and kind, reduces it to a bare SHX file name and uses that
 * name to pick the code page for big-font characters. parseFontReference decides the kind,
 * normalizeShxFontName builds on it, and bigfontCodeFor builds on the normalised name.
 * utf8ToCodePoints stands apart from these and turns text into code points.
 */
#include "text/shx/font_reference.h"

#include "core/encoding/utf8.h"
#include "platform/codepage/codepage.h"
#include "text/ascii_text.h"

namespace kv::shx {
namespace {

std::string_view trimQuotesAndSpaces(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '"'))
    text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '"'))
    text.remove_prefix(1);
  return text;
}

// Folds the text but not the suffix, which must be given in lower case.
bool endsWithFolded(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         toLowerAscii(std::string(text.substr(text.size() - suffix.size()))) == suffix;
}

std::uint32_t codePageOfBigfont(const std::string& fileName) {
  if (fileName == "whgdtxt.shx" || fileName == "whgtxt.shx" || fileName == "whtgtxt.shx" ||
      fileName == "whtmtxt.shx") {
    return 949;
  }
  if (fileName == "gbcbig.shx") return 936;
  if (fileName == "chineset.shx") return 950;
  if (fileName == "bigfont.shx" || fileName == "extfont.shx" || fileName == "extfont2.shx")
    return 932;
  return 0;
}

// Writes at most three bytes, so the caller must keep c at or below 0xFFFF and outside the
// surrogates. U+AC00 becomes EA B0 80.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// The returned name is a view into s and is valid only as long as the caller's text.
FontReference parseFontReference(std::string_view s) {
  enum class Prefix { none, shx, ttf } prefix = Prefix::none;
  if (s.size() >= 4) {
    const std::string head = toLowerAscii(std::string(s.substr(0, 4)));
    if (head == "shx:") prefix = Prefix::shx;
    if (head == "ttf:") prefix = Prefix::ttf;
    if (prefix != Prefix::none) s.remove_prefix(4);
  }
  const std::size_t bar = s.find('|');
  FontReference reference{s.substr(0, bar), FontReferenceKind::unspecified};
  // The extension is judged on the part before the first comma: "txt.shx,big.shx" counts as
  // "txt.shx".
  const std::string_view base =
      trimQuotesAndSpaces(reference.name.substr(0, reference.name.find(',')));
  const bool shxExtension = endsWithFolded(base, ".shx");
  bool trueTypeExtension = false;
  for (std::string_view extension : {".ttf", ".otf", ".ttc", ".otc"})
    trueTypeExtension = trueTypeExtension || endsWithFolded(base, extension);
  // SHX evidence wins on either side: both "shx:arial.ttf" and "ttf:txt.shx" are SHX references.
  if (prefix == Prefix::shx || shxExtension) {
    reference.kind = FontReferenceKind::shx;
  } else if (prefix == Prefix::ttf || trueTypeExtension) {
    reference.kind = FontReferenceKind::trueType;
  }
  const bool textAfterBar = bar != std::string_view::npos && bar + 1 < s.size();
  // A bare "shx:" names nothing and loses its kind, while "ttf:|b1" keeps it because text follows
  // the bar.
  if (base.empty() && !textAfterBar) reference.kind = FontReferenceKind::unspecified;
  return reference;
}

std::string normalizeShxFontName(std::string_view s) {
  const FontReference reference = parseFontReference(s);
  std::string_view name;
  switch (reference.kind) {
    case FontReferenceKind::trueType:
      return {};
    case FontReferenceKind::unspecified:
      // Without a prefix or known extension, a plain word such as "romans" passes but "notes.txt"
      // does not.
      if (s.find_first_of(":|.") != std::string_view::npos) return {};
      name = s;
      break;
    case FontReferenceKind::shx:
      name = reference.name;
      break;
  }
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  const std::size_t slash = text.rfind('/');
  if (slash != std::string::npos) text.erase(0, slash + 1);
  // No extension is added here: "shx:C:\Fonts\TXT.SHX" gives "txt.shx", but "romans" stays
  // "romans".
  return toLowerAscii(std::string(trimQuotesAndSpaces(text)));
}

std::uint16_t bigfontCodeFor(std::uint32_t c, std::string_view fontName) {
  if (c < 128) return static_cast<std::uint16_t>(c);
  std::string fileName = normalizeShxFontName(fontName);
  if (!fileName.ends_with(".shx")) fileName += ".shx";
  const std::uint32_t codePage = codePageOfBigfont(fileName);
  if (codePage == 0 || c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  std::string utf8;
  appendUtf8(utf8, c);
  std::string bytes;
  // A one-byte result has no lead byte and counts as no code. In code page 932, U+3042 encodes as
  // 82 A0 and returns 0x82A0.
  if (!platform::encodeCodePage(utf8, codePage, bytes) || bytes.size() != 2) return 0;
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                    static_cast<unsigned char>(bytes[1]));
}

std::vector<std::uint32_t> utf8ToCodePoints(std::string_view text) {
  std::vector<std::uint32_t> points;
  // The check up front lets the loop rely on the lead bytes and read continuation bytes without
  // testing the length.
  if (!isValidUtf8(text)) return points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t c = length == 1   ? lead
                      : length == 2 ? lead & 0x1F
                      : length == 3 ? lead & 0x0F
                                    : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(c);
    i += length;
  }
  return points;
}

}  // namespace kv::shx
