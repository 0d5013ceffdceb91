// Developer tool: writes text/display_font_coverage.cpp from the character maps of the two
// display font files the program ships.
//
//   font_coverage_gen /usr/share/fonts/truetype/nanum/NanumGothic.ttf
//                     /usr/share/fonts/truetype/osifont/osifont.ttf text/display_font_coverage.cpp
//
// A code point counts as covered when the font's Unicode character map sends it to a glyph
// other than glyph 0 and below the font's glyph count. Control characters (U+0000-U+001F,
// U+007F-U+009F) are left out: fonts map them to empty placeholder glyphs, not to anything a
// text run could show.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Font files larger than this are not display fonts; refuse them rather than read them whole.
constexpr std::size_t kMaxFontBytes = 256u << 20;
// The highest Unicode scalar value; character maps may claim more, which is ignored.
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

struct Range {
  std::uint32_t first;
  std::uint32_t last;
};

// Big-endian reads with a bounds check before every access.
class FontBytes {
 public:
  explicit FontBytes(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  std::size_t size() const { return bytes_.size(); }

  std::uint32_t read(std::size_t offset, std::size_t width) const {
    if (offset > bytes_.size() || bytes_.size() - offset < width) {
      throw std::runtime_error("font file is truncated at offset " + std::to_string(offset));
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
      value = (value << 8) | bytes_[offset + i];
    return value;
  }
  std::uint32_t u16(std::size_t offset) const { return read(offset, 2); }
  std::uint32_t u32(std::size_t offset) const { return read(offset, 4); }

 private:
  std::vector<unsigned char> bytes_;
};

FontBytes loadFont(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFontBytes) {
    throw std::runtime_error(std::string("unexpected font file size: ") + path);
  }
  in.seekg(0, std::ios::beg);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    throw std::runtime_error(std::string("cannot read ") + path);
  }
  return FontBytes(std::move(bytes));
}

// Offset of the table with the given tag; throws when the font has none.
std::size_t findTable(const FontBytes& font, const char (&tag)[5]) {
  const std::uint32_t version = font.u32(0);
  if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565) {
    throw std::runtime_error("not a single-face TrueType or OpenType font");
  }
  const std::uint32_t tables = font.u16(4);
  const std::uint32_t wanted = (std::uint32_t(tag[0]) << 24) | (std::uint32_t(tag[1]) << 16) |
                               (std::uint32_t(tag[2]) << 8) | std::uint32_t(tag[3]);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + std::size_t{i} * 16;
    if (font.u32(record) == wanted) return font.u32(record + 8);
  }
  throw std::runtime_error(std::string("font has no ") + tag + " table");
}

// The subtable that maps full Unicode if there is one, else the one for the basic plane.
std::size_t findUnicodeSubtable(const FontBytes& font, std::size_t cmap) {
  const std::uint32_t count = font.u16(cmap + 2);
  std::size_t basic = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t record = cmap + 4 + std::size_t{i} * 8;
    const std::uint32_t platform = font.u16(record);
    const std::uint32_t encoding = font.u16(record + 2);
    const std::size_t subtable = cmap + font.u32(record + 4);
    const std::uint32_t format = font.u16(subtable);
    if (format == 12 && (platform == 0 || (platform == 3 && encoding == 10))) return subtable;
    if (format == 4 && basic == 0 && (platform == 0 || (platform == 3 && encoding == 1))) {
      basic = subtable;
    }
  }
  if (basic == 0) throw std::runtime_error("font has no Unicode character map");
  return basic;
}

bool isControl(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

void addCovered(std::set<std::uint32_t>& out, std::uint32_t cp, std::uint32_t glyph,
                std::uint32_t glyphCount) {
  if (glyph != 0 && glyph < glyphCount && cp <= kMaxCodePoint && !isControl(cp)) out.insert(cp);
}

void readFormat4(const FontBytes& font, std::size_t sub, std::uint32_t glyphCount,
                 std::set<std::uint32_t>& out) {
  const std::size_t segments = font.u16(sub + 6) / 2;
  const std::size_t ends = sub + 14;
  const std::size_t starts = ends + segments * 2 + 2;
  const std::size_t deltas = starts + segments * 2;
  const std::size_t rangeOffsets = deltas + segments * 2;
  for (std::size_t s = 0; s < segments; ++s) {
    const std::uint32_t end = font.u16(ends + s * 2);
    const std::uint32_t start = font.u16(starts + s * 2);
    const std::uint32_t delta = font.u16(deltas + s * 2);
    const std::uint32_t rangeOffset = font.u16(rangeOffsets + s * 2);
    for (std::uint32_t cp = start; cp <= end && cp != 0xFFFF; ++cp) {
      std::uint32_t glyph = 0;
      if (rangeOffset == 0) {
        glyph = (cp + delta) & 0xFFFF;
      } else {
        glyph = font.u16(rangeOffsets + s * 2 + rangeOffset + (cp - start) * 2);
        if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      }
      addCovered(out, cp, glyph, glyphCount);
    }
  }
}

void readFormat12(const FontBytes& font, std::size_t sub, std::uint32_t glyphCount,
                  std::set<std::uint32_t>& out) {
  const std::uint32_t groups = font.u32(sub + 12);
  for (std::uint32_t g = 0; g < groups; ++g) {
    const std::size_t group = sub + 16 + std::size_t{g} * 12;
    const std::uint32_t first = font.u32(group);
    const std::uint32_t last = font.u32(group + 4);
    const std::uint32_t glyph = font.u32(group + 8);
    if (first > last || last > kMaxCodePoint) {
      throw std::runtime_error("character map group out of order or beyond Unicode");
    }
    for (std::uint32_t cp = first; cp <= last; ++cp) {
      addCovered(out, cp, glyph + (cp - first), glyphCount);
    }
  }
}

std::vector<Range> coverage(const char* path) {
  const FontBytes font = loadFont(path);
  const std::uint32_t glyphCount = font.u16(findTable(font, "maxp") + 4);
  const std::size_t sub = findUnicodeSubtable(font, findTable(font, "cmap"));
  std::set<std::uint32_t> points;
  if (font.u16(sub) == 12) {
    readFormat12(font, sub, glyphCount, points);
  } else {
    readFormat4(font, sub, glyphCount, points);
  }
  std::vector<Range> ranges;
  for (const std::uint32_t cp : points) {
    if (!ranges.empty() && ranges.back().last + 1 == cp) {
      ranges.back().last = cp;
    } else {
      ranges.push_back({cp, cp});
    }
  }
  return ranges;
}

std::string hex(std::uint32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(cp));
  return buffer;
}

std::string arrayText(const char* arrayName, const std::vector<Range>& ranges) {
  std::uint64_t points = 0;
  for (const Range& r : ranges)
    points += r.last - r.first + 1;
  std::string out = "// " + std::to_string(ranges.size()) + " ranges, " + std::to_string(points) +
                    " code points.\n";
  out += "constexpr CodePointRange " + std::string(arrayName) + "[] = {\n";
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    out += (i % 5 == 0) ? "    " : " ";
    out += "{" + hex(ranges[i].first) + ", " + hex(ranges[i].last) + "},";
    if (i % 5 == 4 || i + 1 == ranges.size()) out += "\n";
  }
  out += "};\n\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: font_coverage_gen NanumGothic.ttf osifont.ttf output.cpp\n");
    return 2;
  }
  try {
    std::string out =
        "// Generated by text/tools/font_coverage_gen from NanumGothic.ttf and osifont.ttf: the "
        "code\n// points for which each display font has a glyph. Do not edit by hand.\n"
        "#include \"text/display_font_coverage.h\"\n\nnamespace kv {\n\n// clang-format off\n"
        "namespace {\n\n";
    out += arrayText("kNanumGothicRanges", coverage(argv[1]));
    out += arrayText("kOsifontRanges", coverage(argv[2]));
    out +=
        "}  // namespace\n// clang-format on\n\n"
        "const std::span<const CodePointRange> nanumGothicCoverage{kNanumGothicRanges};\n"
        "const std::span<const CodePointRange> osifontCoverage{kOsifontRanges};\n\n"
        "}  // namespace kv\n";
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file << out;
    if (!file.flush()) throw std::runtime_error(std::string("cannot write ") + argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "font_coverage_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
