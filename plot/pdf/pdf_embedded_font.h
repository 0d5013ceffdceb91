// One embedded-font slot of a PDF being built: the whole font file, its cmap and metrics, and
// the registry of the code points the document's text uses.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The registry value of one code point.
struct PdfGlyphEntry {
  std::uint16_t cid = 0;   // written in text runs, /W, the CIDToGIDMap and the ToUnicode CMap
  std::uint16_t gid = 0;   // glyph id in the font
  std::int32_t width = 0;  // advance in 1/1000 em, rounded
};

// Distinct code points one PDF may register: CIDs are 16-bit and CID 0 and 0xFFFF stay free.
inline constexpr std::size_t kMaxPdfRegisteredGlyphs = 65534;

struct PdfEmbeddedFont {
  std::vector<std::uint8_t> bytes;  // the whole font file; empty means no font
  std::map<std::uint32_t, PdfGlyphEntry> glyphs;
  std::uint32_t cmapOffset = 0;  // absolute offset of the chosen cmap subtable
  std::uint32_t cmapLength = 0;
  std::uint16_t cmapFormat = 0;  // 4 or 12
  bool isCff = false;            // OpenType with CFF outlines ('OTTO')
  std::uint32_t hmtxOffset = 0;
  std::uint16_t numberOfHMetrics = 0;
  std::uint16_t numGlyphs = 0;
  std::uint16_t unitsPerEm = 1000;
  std::int32_t ascent = 800;  // 1/1000 em
  std::int32_t descent = -200;
  std::int32_t capHeight = 700;

  // Loads the Unicode text font: KALVENOR_PDF_FALLBACK_OTF, else the bundled font beside the
  // executable, else under the current folder.
  bool loadUnicodeFallback(std::string* error = nullptr);

  // True when the font has a real glyph for c; gid and advance (font units) are set then.
  // A structurally broken subtable gives false without a message.
  bool lookupGlyph(std::uint32_t c, std::uint16_t& gid, std::uint16_t& advance,
                   std::string* error = nullptr) const;

  // The CID hex string (four upper-case digits per code point) of an already registered text.
  bool encodeText(std::string_view utf8, std::string& hex, std::string* error = nullptr) const;

  // The CIDToGIDMap stream: empty for CFF, else 2 * (entries + 1) bytes, gid big-endian at
  // 2 * cid.
  std::string cidToGidMap() const;
  // The text between the brackets of /W: "cid [width] " by ascending cid.
  std::string widthArray() const;

  // The big-endian u16 at offset, or nothing when the two bytes are not inside the file.
  std::optional<std::uint16_t> readU16(std::size_t offset) const;
};

}  // namespace kv
