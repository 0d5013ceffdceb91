/*
 * Reads glyph ids and advances straight from the bytes of a font file and turns the registered
 * code points into the texts a PDF font needs. lookupGlyph goes through the chosen cmap subtable
 * and then the horizontal metrics, with each read checked against the end of the file. encodeText,
 * cidToGidMap and widthArray work from the glyph registry instead, so code points must be
 * registered before text is encoded.
 */
#include "plot/pdf/pdf_embedded_font.h"

#include <algorithm>
#include <utility>

#include "plot/pdf/internal/pdf_numbers.h"
#include "plot/pdf/pdf_text_code_points.h"

namespace kv {
namespace {

// Groups a format 12 subtable may list; more would be a corrupt count.
constexpr std::uint32_t kMaxCmapGroups = 65536;
// Three 32-bit fields: first code point, last code point and the glyph id of the first.
constexpr std::uint32_t kCmapGroupBytes = 12;

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

std::string missingGlyphMessage(std::uint32_t c) {
  return "PDF Unicode fallback font lacks glyph U+" + hexUpper(c);
}

}  // namespace

std::optional<std::uint16_t> PdfEmbeddedFont::readU16(std::size_t offset) const {
  // Subtracting after the first test keeps the check from wrapping, which offset + 2 could do for
  // a huge offset.
  if (offset > bytes.size() || bytes.size() - offset < 2) return std::nullopt;
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

namespace {

std::optional<std::uint32_t> readU32(const PdfEmbeddedFont& font, std::size_t offset) {
  const auto high = font.readU16(offset);
  const auto low = offset <= SIZE_MAX - 2 ? font.readU16(offset + 2) : std::nullopt;
  if (!high || !low) return std::nullopt;
  return std::uint32_t{*high} << 16 | *low;
}

// Glyph id of c in a format 12 subtable (0 when unmapped); nothing on a structural fault.
std::optional<std::uint32_t> lookupFormat12(const PdfEmbeddedFont& font, std::uint32_t c) {
  const std::size_t table = font.cmapOffset;
  const auto count = readU32(font, table + 12);
  // The count comes from the font, so it must fit the subtable length before it steers the search;
  // the 64-bit product cannot wrap.
  if (!count || *count > kMaxCmapGroups ||
      font.cmapLength < 16 + std::uint64_t{kCmapGroupBytes} * *count)
    return std::nullopt;
  std::uint32_t low = 0, high = *count;
  // Binary search over the half-open range low to high, which relies on the groups being in
  // ascending order. An empty range means that no group covers c.
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const std::size_t group = table + 16 + std::size_t{kCmapGroupBytes} * middle;
    const auto start = readU32(font, group);
    const auto end = readU32(font, group + 4);
    const auto startGlyph = readU32(font, group + 8);
    if (!start || !end || !startGlyph) return std::nullopt;
    if (c < *start) {
      high = middle;
    } else if (c > *end) {
      low = middle + 1;
    } else {
      // Glyph ids run on with the code points: a group from 0x41 that starts at glyph 36 maps 0x43
      // to 38. The sum is 64-bit so that a huge start glyph cannot wrap into a plausible id.
      const std::uint64_t gid = std::uint64_t{*startGlyph} + (c - *start);
      return gid <= 0xFFFF ? static_cast<std::uint32_t>(gid) : 0;
    }
  }
  return 0;
}

// Glyph id of c in a format 4 subtable (0 when unmapped); nothing on a structural fault.
std::optional<std::uint32_t> lookupFormat4(const PdfEmbeddedFont& font, std::uint32_t c) {
  // Format 4 holds 16-bit codes, so a higher code point is unmapped rather than an error.
  if (c > 0xFFFF) return 0;
  const std::size_t table = font.cmapOffset;
  const std::size_t tableEnd = table + font.cmapLength;
  const auto segCountX2 = font.readU16(table + 6);
  if (!segCountX2 || *segCountX2 < 2 || *segCountX2 % 2 != 0) return std::nullopt;
  const std::size_t segments = *segCountX2 / 2;
  const std::size_t endCodes = table + 14;
  const std::size_t startCodes = endCodes + *segCountX2 + 2;  // after the reserved pad
  const std::size_t deltas = startCodes + *segCountX2;
  const std::size_t rangeOffsets = deltas + *segCountX2;
  // The four parallel arrays must end inside the subtable, so their sizes are checked once before
  // the scan.
  if (rangeOffsets + *segCountX2 > tableEnd) return std::nullopt;

  for (std::size_t i = 0; i < segments; ++i) {
    const auto end = font.readU16(endCodes + 2 * i);
    const auto start = font.readU16(startCodes + 2 * i);
    const auto delta = font.readU16(deltas + 2 * i);
    const auto rangeOffset = font.readU16(rangeOffsets + 2 * i);
    if (!end || !start || !delta || !rangeOffset) return std::nullopt;
    if (c < *start || c > *end) continue;
    // The delta is added modulo 65536, which lets it act as a negative number: 0x41 with delta
    // 0xFFE3 gives 0x10024, cut to glyph 0x24.
    if (*rangeOffset == 0) return (c + *delta) & 0xFFFFu;
    // The range offset counts from its own position in the array. With the array at 100, segment
    // 1, offset 4 and the third code of the segment, the glyph is read at 100 + 2 + 4 + 4 = 110.
    const std::size_t at = rangeOffsets + 2 * i + *rangeOffset + 2 * (c - *start);
    if (at + 2 > tableEnd) return std::nullopt;
    const auto glyph = font.readU16(at);
    if (!glyph) return std::nullopt;
    // A stored 0 means no glyph and must stay 0; adding the delta would turn it into a real id.
    return *glyph == 0 ? 0u : (*glyph + *delta) & 0xFFFFu;
  }
  return 0;
}

}  // namespace

bool PdfEmbeddedFont::lookupGlyph(std::uint32_t c, std::uint16_t& gid, std::uint16_t& advance,
                                  std::string* error) const {
  // Starting from 0 makes a cmap of any other format report a missing glyph.
  std::optional<std::uint32_t> found = 0;
  if (cmapFormat == 12) found = lookupFormat12(*this, c);
  if (cmapFormat == 4) found = lookupFormat4(*this, c);
  if (!found) return false;
  if (*found == 0 || *found >= numGlyphs) {
    setError(error, missingGlyphMessage(c));
    return false;
  }
  // Glyphs past the last full metric share its advance: with 3 metrics, glyph 10 reads entry 2. An
  // entry is 4 bytes and begins with the advance.
  const std::size_t metric = std::min<std::uint32_t>(*found, numberOfHMetrics - 1u);
  const auto width = readU16(std::size_t{hmtxOffset} + 4 * metric);
  if (!width) return false;
  gid = static_cast<std::uint16_t>(*found);
  advance = *width;
  return true;
}

bool PdfEmbeddedFont::encodeText(std::string_view utf8, std::string& hex,
                                 std::string* error) const {
  const auto points = decodePdfTextCodePoints(utf8);
  if (!points) {
    setError(error, "Invalid UTF-8");
    return false;
  }
  // Built aside, so hex keeps its old value when a later code point turns out to be unregistered.
  std::string encoded;
  encoded.reserve(points->size() * 4);
  for (const std::uint32_t c : *points) {
    const auto entry = glyphs.find(c);
    if (entry == glyphs.end()) {
      setError(error, "Text was not registered in PDF embedded font");
      return false;
    }
    encoded += hex4Upper(entry->second.cid);
  }
  hex = std::move(encoded);
  return true;
}

std::string PdfEmbeddedFont::cidToGidMap() const {
  if (isCff) return {};
  // One slot more than there are entries, because CID 0 is not registered and keeps glyph 0. Two
  // entries need 6 bytes, and CID 2 with glyph 0x0123 puts 01 and 23 at bytes 4 and 5.
  std::string map(2 * (glyphs.size() + 1), '\0');
  for (const auto& [c, entry] : glyphs) {
    const std::size_t at = 2 * std::size_t{entry.cid};
    // CIDs registered while the slot held a CFF font are glyph ids; a later failed load keeps
    // them although the slot no longer is CFF.
    if (at + 2 > map.size()) continue;
    map[at] = static_cast<char>(entry.gid >> 8);
    map[at + 1] = static_cast<char>(entry.gid & 0xFF);
  }
  return map;
}

std::string PdfEmbeddedFont::widthArray() const {
  std::vector<std::pair<std::uint16_t, std::int32_t>> pairs;
  pairs.reserve(glyphs.size());
  for (const auto& [c, entry] : glyphs)
    pairs.emplace_back(entry.cid, entry.width);
  // The registry is ordered by code point, so the pairs are sorted to bring the CIDs into
  // ascending order. CID 3 with width 556 is then written as "3 [556] ".
  std::sort(pairs.begin(), pairs.end());
  std::string text;
  for (const auto& [cid, width] : pairs) {
    internal::appendPdfInteger(text, std::uint32_t{cid});
    text += " [";
    internal::appendPdfInteger(text, width);
    text += "] ";
  }
  return text;
}

}  // namespace kv
