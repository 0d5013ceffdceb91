/*
 * Reads and writes a plot-style table as a fixed 60-byte prefix followed by a zlib stream holding
 * a line-oriented text body. Reading checks the sizes and the header, inflates the body and feeds
 * it line by line to a small state machine that fills a fresh table, which replaces the caller's
 * only at the end. Writing goes the other way: the table is validated and turned into text,
 * compressed, prefixed and handed over for a replacing write. Pen widths are shared through a
 * numbered list in the body, so entries carry an index into it and the list has to come before
 * them.
 */
#include "plot/plot_styles/ctb_file.h"

#include <locale.h>
#include <zlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "core/io/replacing_file_write.h"
#include "platform/fs/bounded_file_read.h"
#include "plot/plot_styles/plot_file_failure.h"

namespace kv {
namespace {

constexpr std::string_view kHeader = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";
static_assert(kHeader.size() == 48);
// The 48 header bytes are followed by three 32-bit fields at offsets 48, 52 and 56, so the
// compressed stream starts at 60. The writer has to append exactly these three for the reader to
// find it.
constexpr std::size_t kBodyOffset = 60;
constexpr std::size_t kMinimumFileSize = 62;
constexpr std::uint32_t kMaxUncompressedSize = 64u << 20;
constexpr std::size_t kMaxPayloadSize = 16u << 20;
// Bigger files cannot hold a body the size limit accepts; refusing them bounds the read.
constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{128} << 20;
// Indexes past this are skipped, so a file cannot make the reader grow its table without end.
constexpr std::int64_t kMaxLineweightIndex = 1023;

// Assembles the value from its highest byte down, so the bytes 10 27 00 00 give 0x2710, which is
// 10000. The caller guarantees that four bytes exist at offset. The cast to unsigned char keeps
// bytes above 0x7F from being sign-extended into the upper bits.
std::uint32_t readU32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

void appendU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool isCtbSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Keeps the low 32 bits, so 4294967297 becomes 1. Range checks therefore run on the narrowed
// value.
std::int32_t narrow32(std::int64_t value) {
  return static_cast<std::int32_t>(value);
}

// The state of the walk over a body.
class CtbBodyReader {
 public:
  // Slots start at zero width, so an index the file never defines still yields a valid pen.
  explicit CtbBodyReader(PlotStyleTable& table) : table_(table), lineweights_(64, 0.0) {}

  void readLine(std::string_view rawLine) {
    const std::string line = trimWhitespace(rawLine);
    if (line == "custom_lineweight_table{") {
      inLineweights_ = true;
    } else if (line == "plot_style{") {
      inPlotStyles_ = true;
    } else if (line == "}") {
      // A closing brace carries no name, so it is matched to the innermost open block: an entry
      // first, then the section around it. Testing a section before the entry would end plot_style
      // at its first entry.
      if (openEntry_ >= 0) {
        closeEntry();
      } else if (inLineweights_) {
        inLineweights_ = false;
      } else if (inPlotStyles_) {
        inPlotStyles_ = false;
      }
    } else if (inLineweights_ && line.find('=') != std::string::npos) {
      readLineweight(line);
    } else if (openEntry_ >= 0) {
      readKey(line);
    } else if (inPlotStyles_ && !line.empty() && line.back() == '{') {
      const std::string number = trimWhitespace(std::string_view(line).substr(0, line.size() - 1));
      // A block name without leading digits parses as -1 and opens no entry. Valid numbers are 0
      // to 254, one below the ACI they describe.
      const std::int32_t entry = narrow32(parseIntegerOr(number, -1));
      if (entry >= 0 && entry <= 254) {
        openEntry_ = entry;
        // Starting from the defaults lets a key missing from the file keep its default. A missing
        // lineweight key means slot 0.
        building_ = PlotStyleEntry{};
        lineweightIndex_ = 0;
      }
    }
  }

 private:
  void readLineweight(const std::string& line) {
    const std::size_t equals = line.find('=');
    const std::int64_t index =
        narrow32(parseIntegerOr(trimWhitespace(std::string_view(line).substr(0, equals)), -1));
    if (index < 0 || index > kMaxLineweightIndex) return;
    double value = parseRealOr(ctbValueText(line), 0.0);
    // An infinite or undefined pen would reach the plot output unchecked.
    if (!std::isfinite(value)) value = 0.0;
    // Slots skipped by a jump in the numbering are filled with zero. Index 100 as the first large
    // one grows the list from 64 to 101 slots; a repeated index overwrites the earlier width.
    if (static_cast<std::size_t>(index) >= lineweights_.size()) {
      lineweights_.resize(static_cast<std::size_t>(index) + 1, 0.0);
    }
    lineweights_[static_cast<std::size_t>(index)] = value;
  }

  void readKey(const std::string& line) {
    const std::string value = ctbValueText(line);
    if (startsWith(line, "color=")) {
      const std::int64_t v = parseIntegerOr(value, -1);
      // Both values select the object's own colour, as does a value without digits through the
      // fallback. In others only the low 24 bits count: -1006698496 is 0xC3FF0000 in 32 bits and
      // gives red, 0xFF0000.
      if (v == -1 || v == -1006632961) {
        building_.useObjectColor = true;
      } else {
        building_.useObjectColor = false;
        building_.rgb = static_cast<std::uint32_t>(v) & 0xFFFFFFu;
      }
    } else if (startsWith(line, "mode_color=")) {
      // Sets a fixed colour even after a color line that chose the object's own, so the later of
      // the two lines decides.
      building_.rgb = static_cast<std::uint32_t>(parseIntegerOr(value, 0)) & 0xFFFFFFu;
      building_.useObjectColor = false;
    } else if (startsWith(line, "color_policy=")) {
      // Bit 0 is dithering and bit 1 grayscale: 3 turns both on, 2 only grayscale. A value without
      // digits counts as 0 and turns both off, while a missing line leaves the entry's defaults.
      const std::int64_t v = parseIntegerOr(value, 0);
      building_.dithering = (v & 1) != 0;
      building_.grayscale = (v & 2) != 0;
    } else if (startsWith(line, "screen=")) {
      building_.screening = narrow32(parseIntegerOr(value, 100));
    } else if (startsWith(line, "lineweight=")) {
      // Only the index is kept here; closeEntry turns it into millimetres.
      lineweightIndex_ = parseIntegerOr(value, 0);
    } else if (startsWith(line, "linetype=")) {
      building_.linetype = narrow32(parseIntegerOr(value, 31));
    } else if (startsWith(line, "end_style=")) {
      building_.endStyle = narrow32(parseIntegerOr(value, 4));
    } else if (startsWith(line, "join_style=")) {
      building_.joinStyle = narrow32(parseIntegerOr(value, 5));
    } else if (startsWith(line, "fill_style=")) {
      building_.fillStyle = narrow32(parseIntegerOr(value, 73));
    }
  }

  void closeEntry() {
    // The index is looked up among the widths read so far. One outside the list leaves the default
    // width of 0.0.
    if (lineweightIndex_ >= 0 &&
        static_cast<std::uint64_t>(lineweightIndex_) < lineweights_.size()) {
      building_.lineweightMm = lineweights_[static_cast<std::size_t>(lineweightIndex_)];
    }
    // File entry 0 belongs to ACI 1 and entry 254 to ACI 255. The range check in readLine keeps
    // this subscript inside the 256 entries.
    table_.entries[static_cast<std::size_t>(openEntry_) + 1] = building_;
    openEntry_ = -1;
    building_ = PlotStyleEntry{};
    lineweightIndex_ = 0;
  }

  PlotStyleTable& table_;
  std::vector<double> lineweights_;
  bool inLineweights_ = false;
  bool inPlotStyles_ = false;
  std::int32_t openEntry_ = -1;
  PlotStyleEntry building_{};
  std::int64_t lineweightIndex_ = 0;
};

bool readWholeFile(const std::filesystem::path& path, std::string* bytes, std::string* reason) {
  switch (platform::readRegularFile(path, static_cast<std::size_t>(kMaxFileSize), bytes)) {
    case platform::BoundedReadResult::kRead:
      return true;
    case platform::BoundedReadResult::kNotRegular:
      return failPlotFile(reason, platform::notRegularFileMessage(path));
    case platform::BoundedReadResult::kTooLarge:
      return failPlotFile(reason, "CTB is too large");
    case platform::BoundedReadResult::kCannotOpen:
    case platform::BoundedReadResult::kReadFailed:
      break;
  }
  return failPlotFile(reason, "cannot open CTB");
}

void appendFixed6(std::string& out, double value) {
  // buildBody admits widths up to 10 mm only, so the text fits this buffer with room to spare.
  // to_chars ignores the locale and writes 0.25 as 0.250000.
  std::array<char, 64> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
  out.append(text.data(), result.ptr);
}

void appendKey(std::string& out, std::string_view key, std::int64_t value) {
  out += "  ";
  out += key;
  out += std::to_string(value);
  out += '\n';
}

// The body text of entries 1..255; false with the reason on a value the format cannot hold.
bool buildBody(const PlotStyleTable& table, std::string* body, std::string* reason) {
  // Widths are checked before the map is built, because a NaN key would break the map's ordering.
  for (std::size_t aci = 1; aci <= 255; ++aci) {
    const double mm = table.entries[aci].lineweightMm;
    if (!std::isfinite(mm) || mm < 0.0 || mm > 10.0)
      return failPlotFile(reason, "invalid CTB lineweight");
  }
  // Index 0 is reserved for zero width and other distinct widths are numbered as they first
  // appear. With ACI 1 at 0.5 and ACI 2 at 0.25 they get 1 and 2, yet the map iterates by width,
  // so the lines come out as 0, 2, 1. The explicit index on each line makes that order harmless.
  std::map<double, int> indexOfValue{{0.0, 0}};
  for (std::size_t aci = 1; aci <= 255; ++aci) {
    const double mm = table.entries[aci].lineweightMm;
    if (!indexOfValue.contains(mm)) {
      const int next = static_cast<int>(indexOfValue.size());
      indexOfValue.emplace(mm, next);
    }
  }
  std::string out = "custom_lineweight_table{\n";
  for (const auto& [value, index] : indexOfValue) {
    out += ' ';
    out += std::to_string(index);
    out += '=';
    appendFixed6(out, value);
    out += '\n';
  }
  out += "}\nplot_style{\n";
  for (std::size_t aci = 1; aci <= 255; ++aci) {
    const PlotStyleEntry& entry = table.entries[aci];
    if (entry.screening < 0 || entry.screening > 100)
      return failPlotFile(reason, "invalid CTB screening");
    out += ' ';
    out += std::to_string(aci - 1);
    out += "{\n";
    const std::uint32_t rgb = entry.rgb & 0xFFFFFFu;
    // A fixed white is written as 16777215, which stays distinct from the -1 of an object colour.
    appendKey(out, "color=", entry.useObjectColor ? -1 : static_cast<std::int64_t>(rgb));
    // Left out for object colours, since the reader takes any mode_color line as a fixed colour.
    if (!entry.useObjectColor) appendKey(out, "mode_color=", rgb);
    appendKey(out, "color_policy=", 2 * (entry.grayscale ? 1 : 0) + (entry.dithering ? 1 : 0));
    appendKey(out, "screen=", entry.screening);
    appendKey(out, "lineweight=", indexOfValue.at(entry.lineweightMm));
    appendKey(out, "linetype=", entry.linetype);
    appendKey(out, "end_style=", entry.endStyle);
    appendKey(out, "join_style=", entry.joinStyle);
    appendKey(out, "fill_style=", entry.fillStyle);
    out += " }\n";
  }
  out += "}\n";
  // The terminating zero byte counts towards the declared size; the reader drops it again.
  out.push_back('\0');
  *body = std::move(out);
  return true;
}

}  // namespace

std::string trimWhitespace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isCtbSpace(text[begin]))
    ++begin;
  while (end > begin && isCtbSpace(text[end - 1]))
    --end;
  return std::string(text.substr(begin, end - begin));
}

std::string ctbValueText(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  std::string value = trimWhitespace(line.substr(equals + 1));
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  // The cut follows the removal of the quote, and the second trim clears blanks that stood behind
  // the quote. For x=" 5 (note) the steps give " 5 (note), then 5 (note) with a leading blank, and
  // finally 5.
  const std::size_t remark = value.find(" (");
  if (remark != std::string::npos) value.resize(remark);
  return trimWhitespace(value);
}

std::int64_t parseIntegerOr(std::string_view text, std::int64_t fallback) {
  std::size_t at = 0;
  while (at < text.size() && isCtbSpace(text[at]))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // The digits are read unsigned so that the magnitude of the smallest 64-bit value, one above the
  // largest positive one, can be held. Parsing stops at the first other character: "12abc" gives
  // 12, while "+-5" has no digits after its sign and gives the fallback.
  std::uint64_t magnitude = 0;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, magnitude);
  if (error != std::errc{} || end == first) return fallback;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (negative) {
    if (magnitude > kMax + 1) return fallback;
    // The smallest value is returned directly, because its magnitude does not fit a signed integer
    // that could then be negated.
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return fallback;
  return static_cast<std::int64_t>(magnitude);
}

double parseRealOr(std::string_view text, double fallback) {
  // The C locale, so a decimal comma in the user's locale never changes what a file says.
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // strtod_l needs a terminating zero, which a string_view does not promise. It also accepts "inf"
  // and "nan", so callers that need a finite number must check.
  const std::string copy(text);
  char* end = nullptr;
  const double value = ::strtod_l(copy.c_str(), &end, cLocale);
  if (end == copy.c_str()) return fallback;
  return value;
}

bool readCtbFile(PlotStyleTable& table, const std::filesystem::path& path, std::string* reason) {
  std::string bytes;
  if (!readWholeFile(path, &bytes, reason)) return false;
  if (bytes.size() < kMinimumFileSize) return failPlotFile(reason, "CTB is too small");
  if (std::string_view(bytes).substr(0, kHeader.size()) != kHeader) {
    return failPlotFile(reason, "unsupported CTB header");
  }
  // This size check protects the allocation below. The fields at 48 and 56 are not consulted; the
  // stream is taken to run to the end of the file.
  const std::uint32_t declared = readU32(bytes, 52);
  if (declared == 0 || declared > kMaxUncompressedSize) {
    return failPlotFile(reason, "invalid CTB uncompressed size");
  }
  std::string body(declared, '\0');
  // Holds the buffer's capacity going in and the number of bytes inflated coming out. A stream
  // that needs more than the declared size makes uncompress fail, while a shorter one is accepted
  // and the body cut to fit.
  uLongf produced = declared;
  const int status = ::uncompress(reinterpret_cast<Bytef*>(body.data()), &produced,
                                  reinterpret_cast<const Bytef*>(bytes.data() + kBodyOffset),
                                  static_cast<uLong>(bytes.size() - kBodyOffset));
  if (status != Z_OK) return failPlotFile(reason, "zlib CTB decompression failed");
  body.resize(produced);
  if (!body.empty() && body.back() == '\0') body.pop_back();

  // Parsing into a separate table keeps the caller's intact on failure. Entries that the body does
  // not mention stay at their defaults.
  PlotStyleTable result;
  result.reset();
  CtbBodyReader reader(result);
  std::string_view rest(body);
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    reader.readLine(rest.substr(0, lf));
    // The last line may lack its LF. Without this break, npos + 1 would wrap to 0, nothing would
    // be removed and the loop would never end.
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  result.name = path.filename().string();
  result.enabled = true;
  table = std::move(result);
  return true;
}

bool writeCtbFile(const PlotStyleTable& table, const std::filesystem::path& path,
                  std::string* reason) {
  std::string body;
  if (!buildBody(table, &body, reason)) return false;
  // This cap lies below the reader's limit on the uncompressed size, so the size declared here is
  // one that readCtbFile accepts.
  if (body.size() > kMaxPayloadSize) return failPlotFile(reason, "CTB payload too large");
  uLongf compressedSize = ::compressBound(static_cast<uLong>(body.size()));
  std::string compressed(compressedSize, '\0');
  if (::compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                  reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()),
                  9) != Z_OK) {
    return failPlotFile(reason, "CTB compression failed");
  }
  // compressBound gave an upper bound; compress2 has since stored the real length, and the unused
  // tail must not reach the file.
  compressed.resize(compressedSize);

  std::string file(kHeader);
  // The order of the three fields fixes their offsets: zero at 48, the uncompressed size at 52,
  // where the reader looks for it, and the compressed size at 56.
  appendU32(file, 0);
  appendU32(file, static_cast<std::uint32_t>(body.size()));
  appendU32(file, static_cast<std::uint32_t>(compressed.size()));
  file += compressed;

  switch (writeFileReplacing(path, file, ".ctb.tmp")) {
    case ReplacingWriteResult::kWritten:
      return true;
    case ReplacingWriteResult::kCannotCreate:
      return failPlotFile(reason, "cannot create CTB");
    case ReplacingWriteResult::kWriteFailed:
    case ReplacingWriteResult::kMoveFailed:
      break;
  }
  return failPlotFile(reason, "CTB write failed");
}

}  // namespace kv
