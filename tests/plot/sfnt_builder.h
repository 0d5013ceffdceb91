// Builds small sfnt font files for the font tests: the required tables with chosen metrics,
// an optional OS/2 table and any list of cmap subtables, padded to a chosen size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

inline void putU16(std::string& out, std::uint32_t value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

inline void putU32(std::string& out, std::uint32_t value) {
  putU16(out, value >> 16);
  putU16(out, value & 0xFFFF);
}

inline void setU16(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>((value >> 8) & 0xFF);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

// One segment of a format 4 subtable: a delta, or explicit glyph ids through idRangeOffset.
struct CmapSegment {
  std::uint16_t start;
  std::uint16_t end;
  std::uint16_t delta;
  std::vector<std::uint16_t> glyphIds;  // one per code when not empty
};

inline std::string cmapFormat4(std::vector<CmapSegment> segments) {
  segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const std::size_t count = segments.size();
  std::string arrays[4];
  std::string glyphArray;
  for (std::size_t i = 0; i < count; ++i) {
    const CmapSegment& s = segments[i];
    putU16(arrays[0], s.end);
    putU16(arrays[1], s.start);
    putU16(arrays[2], s.delta);
    if (s.glyphIds.empty()) {
      putU16(arrays[3], 0);
    } else {
      // Offset from this idRangeOffset entry to the segment's first glyph id.
      putU16(arrays[3], static_cast<std::uint32_t>(2 * (count - i) + glyphArray.size()));
      for (const std::uint16_t id : s.glyphIds)
        putU16(glyphArray, id);
    }
  }
  const std::size_t length = 16 + 8 * count + glyphArray.size();
  std::string table;
  putU16(table, 4);
  putU16(table, static_cast<std::uint32_t>(length));
  putU16(table, 0);  // language
  putU16(table, static_cast<std::uint32_t>(2 * count));
  putU16(table, 0);  // searchRange, entrySelector, rangeShift: unused by readers here
  putU16(table, 0);
  putU16(table, 0);
  table += arrays[0];
  putU16(table, 0);  // reserved pad
  table += arrays[1] + arrays[2] + arrays[3] + glyphArray;
  return table;
}

struct CmapGroup {
  std::uint32_t startCode;
  std::uint32_t endCode;
  std::uint32_t startGlyph;
};

inline std::string cmapFormat12(const std::vector<CmapGroup>& groups) {
  std::string table;
  putU16(table, 12);
  putU16(table, 0);
  putU32(table, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  putU32(table, 0);  // language
  putU32(table, static_cast<std::uint32_t>(groups.size()));
  for (const CmapGroup& g : groups) {
    putU32(table, g.startCode);
    putU32(table, g.endCode);
    putU32(table, g.startGlyph);
  }
  return table;
}

struct CmapEncoding {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::string subtable;
};

struct SfntSpec {
  std::uint32_t version = 0x00010000;  // 'OTTO' gives a CFF table instead of glyf
  std::uint16_t unitsPerEm = 1000;
  std::int16_t ascender = 800;
  std::int16_t descender = -200;
  std::uint16_t numGlyphs = 100;
  std::vector<std::uint16_t> advances = {500};  // numberOfHMetrics = advances.size()
  std::optional<std::uint16_t> fsType = 0;      // nothing: no OS/2 table
  std::vector<CmapEncoding> cmaps = {{3, 1, cmapFormat4({{0x20, 0x7E, 0xFFE3, {}}})}};
  std::size_t minimumSize = 1024;  // glyf/CFF is padded to reach it
  std::vector<std::string> skipTables;
};

// Offsets of the tables in the last built font, for tests that damage one of them.
struct SfntLayout {
  std::vector<std::pair<std::string, std::size_t>> records;  // tag -> record position
  std::size_t offsetOf(const std::string& tag) const {
    for (const auto& [name, at] : records)
      if (name == tag) return at;
    return 0;
  }
};

inline std::string buildSfnt(const SfntSpec& spec, SfntLayout* layout = nullptr) {
  std::vector<std::pair<std::string, std::string>> tables;
  std::string head(54, '\0');
  setU16(head, 18, spec.unitsPerEm);
  tables.emplace_back("head", head);
  std::string hhea(36, '\0');
  setU16(hhea, 4, static_cast<std::uint16_t>(spec.ascender));
  setU16(hhea, 6, static_cast<std::uint16_t>(spec.descender));
  setU16(hhea, 34, static_cast<std::uint32_t>(spec.advances.size()));
  tables.emplace_back("hhea", hhea);
  std::string maxp(6, '\0');
  setU16(maxp, 4, spec.numGlyphs);
  tables.emplace_back("maxp", maxp);
  std::string hmtx;
  for (const std::uint16_t advance : spec.advances) {
    putU16(hmtx, advance);
    putU16(hmtx, 0);
  }
  if (hmtx.empty()) hmtx.assign(4, '\0');
  tables.emplace_back("hmtx", hmtx);
  std::string cmap;
  putU16(cmap, 0);
  putU16(cmap, static_cast<std::uint32_t>(spec.cmaps.size()));
  std::size_t subtableAt = 4 + 8 * spec.cmaps.size();
  for (const CmapEncoding& e : spec.cmaps) {
    putU16(cmap, e.platform);
    putU16(cmap, e.encoding);
    putU32(cmap, static_cast<std::uint32_t>(subtableAt));
    subtableAt += e.subtable.size();
  }
  for (const CmapEncoding& e : spec.cmaps)
    cmap += e.subtable;
  tables.emplace_back("cmap", cmap);
  if (spec.fsType) {
    std::string os2(10, '\0');
    setU16(os2, 8, *spec.fsType);
    tables.emplace_back("OS/2", os2);
  }
  const bool cff = spec.version == 0x4F54544F;
  tables.emplace_back(cff ? "CFF " : "glyf", std::string(4, '\0'));
  std::erase_if(tables, [&](const auto& t) {
    for (const std::string& skip : spec.skipTables)
      if (t.first == skip) return true;
    return false;
  });

  std::size_t dataSize = 0;
  for (const auto& t : tables)
    dataSize += t.second.size();
  const std::size_t directory = 12 + 16 * tables.size();
  if (directory + dataSize < spec.minimumSize)
    tables.back().second.resize(tables.back().second.size() + spec.minimumSize - directory -
                                dataSize);

  std::string file;
  putU32(file, spec.version);
  putU16(file, static_cast<std::uint32_t>(tables.size()));
  putU16(file, 0);
  putU16(file, 0);
  putU16(file, 0);
  std::size_t offset = directory;
  for (const auto& [tag, data] : tables) {
    if (layout) layout->records.emplace_back(tag, file.size());
    file += tag;
    putU32(file, 0);  // checksum, never verified
    putU32(file, static_cast<std::uint32_t>(offset));
    putU32(file, static_cast<std::uint32_t>(data.size()));
    offset += data.size();
  }
  for (const auto& t : tables)
    file += t.second;
  return file;
}

}  // namespace kv::test
