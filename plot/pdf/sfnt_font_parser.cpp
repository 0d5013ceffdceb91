/*
 * Loads a font file whole, checks it and copies what embedding needs into the font slot. The bytes
 * are read first, then walked through a bounds-checked view that gathers table positions, metrics
 * and the cmap choice into a plain record. A step that rejects the file throws a
 * std::runtime_error with a fixed reason, and parseSfntFont turns it into false plus a message
 * naming the path. The slot is filled only after the checks have passed, so a rejected font never
 * leaves a mix of old and new metrics beside valid bytes.
 */
#include "plot/pdf/sfnt_font_parser.h"

#include <algorithm>
#include <fstream>
#include <span>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/fs/exclusive_file.h"
#include "plot/pdf/pdf_embedded_font.h"

namespace kv {
namespace {

constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
constexpr std::uint32_t kAppleTrueTypeVersion = 0x74727565;  // 'true'
constexpr std::uint32_t kCffVersion = 0x4F54544F;            // 'OTTO'
constexpr std::size_t kSfntHeaderBytes = 12;
// In a record the tag is at byte 0, the checksum at 4, the offset at 8 and the length at 12; the
// checksum is not read.
constexpr std::size_t kTableRecordBytes = 16;
constexpr std::size_t kEncodingRecordBytes = 8;
// fsType bits that forbid embedding the outlines: restricted licence, bitmap only.
constexpr std::uint16_t kFsTypeRestricted = 0x0002;
constexpr std::uint16_t kFsTypeBitmapOnly = 0x0200;

// Bounds-checked big-endian reads over the file; a read outside throws the step's reason.
class SfntBytes {
 public:
  explicit SfntBytes(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t size() const { return data_.size(); }
  // The length is compared with what remains after the offset instead of adding the two, so huge
  // values cannot wrap around. With 100 bytes, offset 98 and length 2 fit, offset 99 and length 2
  // do not, and length 0 at offset 100 does.
  bool holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= data_.size() && length <= data_.size() - offset;
  }
  std::uint16_t u16(std::uint64_t offset, const char* reason) const {
    if (!holds(offset, 2)) throw std::runtime_error(reason);
    return static_cast<std::uint16_t>(data_[offset] << 8 | data_[offset + 1]);
  }
  std::uint32_t u32(std::uint64_t offset, const char* reason) const {
    if (!holds(offset, 4)) throw std::runtime_error(reason);
    // Each shifted byte is widened to 32 unsigned bits first; as a promoted int, a first byte of
    // 0x80 or more would reach the sign bit.
    return std::uint32_t{data_[offset]} << 24 | std::uint32_t{data_[offset + 1]} << 16 |
           std::uint32_t{data_[offset + 2]} << 8 | data_[offset + 3];
  }

 private:
  // A view without ownership: the vector from readFontFile must stay alive and unchanged while
  // tables are read.
  std::span<const std::uint8_t> data_;
};

// Packs the tag the same way u32 reads it from a record, so both can be compared as numbers:
// "head" becomes 0x68656164.
constexpr std::uint32_t tagOf(const char tag[5]) {
  return std::uint32_t(std::uint8_t(tag[0])) << 24 | std::uint32_t(std::uint8_t(tag[1])) << 16 |
         std::uint32_t(std::uint8_t(tag[2])) << 8 | std::uint32_t(std::uint8_t(tag[3]));
}

std::vector<std::uint8_t> readFontFile(const std::filesystem::path& path) {
  std::error_code error;
  // status follows links, so a link to a regular file looks regular here; that is why the
  // condition below asks about links separately.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  const bool regular = !error && std::filesystem::is_regular_file(status);
  const std::uintmax_t size = regular ? std::filesystem::file_size(path, error) : 0;
  // A link could swap the font for any file the process can read, so only the file itself is
  // taken; devices and pipes are refused before they are read.
  if (!regular || error || size < kMinSfntFontBytes || size > kMaxSfntFontBytes ||
      platform::isSymbolicLink(path))
    throw std::runtime_error("unsupported font file size/type");

  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("cannot read font");
  std::vector<std::uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // A short count means the file shrank after its size was taken, and a byte still waiting means
  // it grew; either way the buffer is not the whole file.
  if (static_cast<std::uintmax_t>(in.gcount()) != size ||
      in.peek() != std::ifstream::traits_type::eof())
    throw std::runtime_error("truncated font");
  return bytes;
}

struct CmapChoice {
  std::uint32_t offset = 0;  // absolute
  std::uint32_t length = 0;
  // 0 means that no subtable has been chosen.
  std::uint16_t format = 0;
};

// The first usable format 12 subtable ends the search, because it can map code points beyond
// U+FFFF. Until one turns up, each usable format 4 subtable replaces the one before, so with
// formats 4, 4 and 12 the last wins, and with only 4 and 4 the second does.
CmapChoice chooseCmapSubtable(const SfntBytes& file, const SfntTable& cmap) {
  const char* invalid = "invalid cmap";
  const std::uint16_t count = file.u16(cmap.offset + 2u, invalid);
  // The records follow a 4-byte header, so 3 of them need a cmap of at least 4 + 8 * 3 = 28 bytes.
  if (count > kMaxCmapEncodingRecords ||
      cmap.length < 4u + std::uint64_t{kEncodingRecordBytes} * count)
    throw std::runtime_error(invalid);

  CmapChoice chosen;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint64_t record = cmap.offset + 4u + std::uint64_t{kEncodingRecordBytes} * i;
    const std::uint16_t platform = file.u16(record, invalid);
    const std::uint16_t encoding = file.u16(record + 2, invalid);
    const std::uint32_t relative = file.u32(record + 4, invalid);
    // Subtable offsets count from the start of the cmap. A record pointing outside is skipped, not
    // fatal, since another one may still be usable.
    if (relative >= cmap.length || !file.holds(std::uint64_t{cmap.offset} + relative, 2)) continue;
    const std::uint64_t at = std::uint64_t{cmap.offset} + relative;
    const std::uint64_t room = cmap.length - relative;  // bytes of the cmap from the subtable on
    const std::uint16_t format = file.u16(at, invalid);

    if (format == 12 && (platform == 0 || (platform == 3 && encoding == 10)) && room >= 16) {
      // Format 12 has a 32-bit length at byte 4, after a reserved word; format 4 has a 16-bit
      // length at byte 2. The room tests above each read make sure these fields belong to the
      // cmap.
      const std::uint32_t length = file.u32(at + 4, invalid);
      if (length >= 16 && length <= room) {
        chosen = {static_cast<std::uint32_t>(at), length, 12};
        break;
      }
    } else if (format == 4 && (platform == 0 || platform == 3) && room >= 8) {
      const std::uint16_t length = file.u16(at + 2, invalid);
      // No break here: a later record may still offer format 12.
      if (length >= 16 && length <= room) chosen = {static_cast<std::uint32_t>(at), length, 4};
    }
  }
  if (chosen.format == 0) throw std::runtime_error("no Unicode TTF cmap format 4/12");
  return chosen;
}

// Everything parseSfntFont stores on success, gathered before the slot is touched.
struct ParsedFont {
  bool isCff = false;
  CmapChoice cmap;
  std::uint32_t hmtxOffset = 0;
  std::uint16_t numberOfHMetrics = 0;
  std::uint16_t numGlyphs = 0;
  std::uint16_t unitsPerEm = 0;
  std::int32_t ascent = 0;
  std::int32_t descent = 0;
  std::int32_t capHeight = 0;
};

ParsedFont parseTables(const SfntBytes& file) {
  const char* notStandalone = "requires standalone sfnt (.otf CFF or .ttf TrueType), not TTC";
  const std::uint32_t version = file.u32(0, notStandalone);
  const std::uint16_t tableCount = file.u16(4, notStandalone);
  // The whole directory must fit before a record is read; with 10 tables that is 12 + 16 * 10 =
  // 172 bytes. A font collection starts with another tag and is refused by the version test.
  if ((version != kTrueTypeVersion && version != kAppleTrueTypeVersion && version != kCffVersion) ||
      tableCount < 1 || tableCount > kMaxSfntTables ||
      !file.holds(0, kSfntHeaderBytes + kTableRecordBytes * tableCount))
    throw std::runtime_error(notStandalone);
  ParsedFont parsed;
  parsed.isCff = version == kCffVersion;

  SfntTableDirectory tables;
  for (std::uint16_t i = 0; i < tableCount; ++i) {
    const std::size_t record = kSfntHeaderBytes + kTableRecordBytes * i;
    const SfntTable table{file.u32(record + 8, notStandalone),
                          file.u32(record + 12, notStandalone)};
    // Every listed table is checked, also those never read, so one bad record rejects the font.
    // The offset arithmetic further down relies on this.
    if (!file.holds(table.offset, table.length))
      throw std::runtime_error("invalid TTF table bounds");
    tables[file.u32(record, notStandalone)] = table;
  }

  // The minimum lengths cover the furthest field read below: hhea is read at byte 34 for 2 bytes
  // and so needs 36, maxp needs 6 and OS/2 needs 10. A shorter table counts as absent.
  const auto head = findSfntTable(tables, "head", 54);
  const auto hhea = findSfntTable(tables, "hhea", 36);
  const auto maxp = findSfntTable(tables, "maxp", 6);
  const auto hmtx = findSfntTable(tables, "hmtx", 4);
  const auto cmap = findSfntTable(tables, "cmap", 4);
  const auto os2 = findSfntTable(tables, "OS/2", 10);
  const auto outlines =
      parsed.isCff ? findSfntTable(tables, "CFF ", 4) : findSfntTable(tables, "glyf", 1);
  if (!head || !hhea || !maxp || !hmtx || !cmap || !outlines)
    throw std::runtime_error("missing expected CFF/TrueType outlines or metrics tables");

  // The tables lie inside the file and are long enough, so these reads cannot fail.
  const char* metricsFault = "invalid TTF metrics";
  parsed.unitsPerEm = file.u16(head->offset + 18u, metricsFault);
  parsed.numberOfHMetrics = file.u16(hhea->offset + 34u, metricsFault);
  parsed.numGlyphs = file.u16(maxp->offset + 4u, metricsFault);
  // A non-zero unitsPerEm is what makes the divisions below valid. Each horizontal metric takes 4
  // bytes in hmtx, an advance and a side bearing, so 200 metrics need 800 bytes.
  if (parsed.unitsPerEm < 16 || parsed.numberOfHMetrics < 1 || parsed.numGlyphs < 1 ||
      parsed.numberOfHMetrics > parsed.numGlyphs ||
      hmtx->length < 4u * std::uint32_t{parsed.numberOfHMetrics})
    throw std::runtime_error(metricsFault);
  parsed.hmtxOffset = hmtx->offset;

  if (os2) {
    const std::uint16_t fsType = file.u16(os2->offset + 8u, "invalid embedding flags");
    if (fsType & (kFsTypeRestricted | kFsTypeBitmapOnly))
      throw std::runtime_error("TTF embedding license forbids this PDF output");
  }

  parsed.cmap = chooseCmapSubtable(file, *cmap);

  // Both values are signed in the file; without the cast a descender of -483 would read as 65053.
  const auto ascender = static_cast<std::int16_t>(file.u16(hhea->offset + 4u, metricsFault));
  const auto descender = static_cast<std::int16_t>(file.u16(hhea->offset + 6u, metricsFault));
  // Scales to 1000 units per em, cutting towards zero: with 2048 units per em, 1900 becomes 927
  // and -483 becomes -235.
  parsed.ascent = ascender * 1000 / parsed.unitsPerEm;
  parsed.descent = descender * 1000 / parsed.unitsPerEm;
  // The cap height is estimated as 86% of the ascent, not read from the font: 927 gives 797. It
  // stays at least 1 even when the ascent is zero or negative.
  parsed.capHeight = std::max(1, static_cast<std::int32_t>(parsed.ascent * 0.86));
  return parsed;
}

}  // namespace

std::optional<SfntTable> findSfntTable(const SfntTableDirectory& tables, const char tag[5],
                                       std::uint32_t minimumLength) {
  const auto found = tables.find(tagOf(tag));
  if (found == tables.end() || found->second.length < minimumLength) return std::nullopt;
  return found->second;
}

bool parseSfntFont(PdfEmbeddedFont& font, const std::filesystem::path& path, std::string* error) {
  try {
    std::vector<std::uint8_t> bytes = readFontFile(path);
    const ParsedFont parsed = parseTables(SfntBytes(bytes));
    // The parsed record holds only numbers and no view of the buffer, so the bytes can be moved
    // away now.
    font.bytes = std::move(bytes);
    font.glyphs.clear();
    font.cmapOffset = parsed.cmap.offset;
    font.cmapLength = parsed.cmap.length;
    font.cmapFormat = parsed.cmap.format;
    font.isCff = parsed.isCff;
    font.hmtxOffset = parsed.hmtxOffset;
    font.numberOfHMetrics = parsed.numberOfHMetrics;
    font.numGlyphs = parsed.numGlyphs;
    font.unitsPerEm = parsed.unitsPerEm;
    font.ascent = parsed.ascent;
    font.descent = parsed.descent;
    font.capHeight = parsed.capHeight;
    return true;
  } catch (const std::exception& e) {
    // The other fields keep their earlier values, so empty bytes are the sign of an unusable slot;
    // hasGlyph in pdf_font_runs.cpp tests for exactly that.
    font.bytes.clear();
    font.isCff = false;
    if (error) *error = path.string() + ": " + e.what();
    return false;
  }
}

}  // namespace kv
