/*
 * Stores a plot-style table as a fixed-size binary file, and renders one as CSV text for reading.
 * The binary file is a header with magic, version and record count, followed by equally sized
 * little-endian records in ACI order. encodeRecord and decodeRecord must agree on every byte
 * offset, and a change of layout calls for a new version, because the reader accepts one version
 * only. Both kinds of output are built completely in memory before a replacing write.
 */
#include "plot/plot_styles/plot_table_file.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <string_view>

#include "core/codec/little_endian.h"
#include "core/io/replacing_file_write.h"
#include "core/layers/layer_color_text.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/descriptor_input_buffer.h"
#include "plot/plot_styles/plot_file_failure.h"

namespace kv {
namespace {

constexpr std::string_view kMagic = "KVPLOT1";
constexpr std::uint32_t kVersion = 1;

using Record = std::array<std::byte, kPlotTableRecordBytes>;

// Keeps the low 16 bits. Values from -32768 to 32767 survive the round trip through loadI16; 40000
// would come back as -25536.
void storeI16(std::byte* at, std::int32_t value) {
  storeU16Le(at, static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}

std::int32_t loadI16(const std::byte* at) {
  // The cast through int16_t restores the sign: 0xFFFF reads as -1.
  return static_cast<std::int16_t>(loadU16Le(at));
}

Record encodeRecord(const PlotStyleEntry& entry, std::size_t aci) {
  Record record{};
  record[0] = static_cast<std::byte>(entry.useObjectColor ? 1 : 0);
  // Informational only: decodeRecord skips this byte, and a record's position decides its ACI.
  record[1] = static_cast<std::byte>(aci);
  record[2] = static_cast<std::byte>(entry.grayscale ? 1 : 0);
  record[3] = static_cast<std::byte>(entry.dithering ? 1 : 0);
  storeU32Le(&record[4], entry.rgb);
  // Widths are narrowed to float. 0.25 returns exactly, but 0.13 returns as the nearest float, so
  // a table read back may not compare equal to the one written.
  storeU32Le(&record[8], std::bit_cast<std::uint32_t>(static_cast<float>(entry.lineweightMm)));
  storeI16(&record[12], entry.screening);
  storeI16(&record[14], entry.linetype);
  storeI16(&record[16], entry.endStyle);
  storeI16(&record[18], entry.joinStyle);
  storeI16(&record[20], entry.fillStyle);
  return record;
}

PlotStyleEntry decodeRecord(const Record& record) {
  PlotStyleEntry entry;
  entry.useObjectColor = record[0] != std::byte{0};
  entry.grayscale = record[2] != std::byte{0};
  entry.dithering = record[3] != std::byte{0};
  entry.rgb = loadU32Le(&record[4]);
  const double lineweight = std::bit_cast<float>(loadU32Le(&record[8]));
  // An infinite or undefined pen would reach the plot output unchecked.
  entry.lineweightMm = std::isfinite(lineweight) ? lineweight : 0.0;
  entry.screening = loadI16(&record[12]);
  entry.linetype = loadI16(&record[14]);
  entry.endStyle = loadI16(&record[16]);
  entry.joinStyle = loadI16(&record[18]);
  entry.fillStyle = loadI16(&record[20]);
  return entry;
}

// Reads up to size bytes; the rest of the buffer keeps its zeros. False when the file ended.
bool readInto(std::istream& in, std::byte* buffer, std::size_t size) {
  in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in.gcount()) == size;
}

}  // namespace

bool writePlotTableFile(const PlotStyleTable& table, const std::filesystem::path& path,
                        std::string* reason) {
  std::string file(kPlotTableFileBytes, '\0');
  auto* bytes = reinterpret_cast<std::byte*>(file.data());
  // The magic fills seven bytes; the eighth keeps the zero of the buffer, and the version starts
  // at offset 8.
  std::memcpy(bytes, kMagic.data(), kMagic.size());
  storeU32Le(bytes + 8, kVersion);
  storeU32Le(bytes + 12, static_cast<std::uint32_t>(kPlotTableRecordCount));
  for (std::size_t aci = 1; aci <= kPlotTableRecordCount; ++aci) {
    const Record record = encodeRecord(table.entries[aci], aci);
    // Records start at ACI 1, hence the minus one: ACI 1 sits directly behind the header and ACI 2
    // one record further.
    std::memcpy(bytes + kPlotTableHeaderBytes + (aci - 1) * kPlotTableRecordBytes, record.data(),
                record.size());
  }
  switch (writeFileReplacing(path, file, ".kvplot.tmp")) {
    case ReplacingWriteResult::kWritten:
      return true;
    case ReplacingWriteResult::kCannotCreate:
      return failPlotFile(reason, "cannot create plot table");
    case ReplacingWriteResult::kWriteFailed:
    case ReplacingWriteResult::kMoveFailed:
      break;
  }
  return failPlotFile(reason, "write failed");
}

bool readPlotTableFile(PlotStyleTable& table, const std::filesystem::path& path,
                       std::string* reason) {
  // Declared before the buffer and the stream, so it is destroyed after them; the buffer is given
  // only the raw descriptor.
  platform::FileDescriptor fd;
  std::uint64_t size = 0;
  const platform::RegularFileOpen opened =
      platform::openRegularFile(path, platform::FollowLinks::kYes, &fd, &size);
  if (opened != platform::RegularFileOpen::kOpened)
    return failPlotFile(reason,
                        platform::openFailureReason(opened, path, "cannot open plot table"));
  platform::DescriptorInputBuffer buffer(fd.get());
  std::istream in(&buffer);
  std::array<std::byte, kPlotTableHeaderBytes> header{};
  // The result can be ignored: the header starts as zeros, so a file that ends early fails one of
  // the comparisons below.
  readInto(in, header.data(), header.size());
  if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0 ||
      loadU32Le(&header[8]) != kVersion || loadU32Le(&header[12]) != kPlotTableRecordCount) {
    return failPlotFile(reason, "bad Kalvenor plot table");
  }
  // The caller's table is untouched up to here and overwritten from here on. A truncated file
  // still returns false, but leaves the table reset, disabled, unnamed and filled with what was
  // decoded, where missing bytes count as zero. Callers must go by the return value.
  table.reset();
  bool complete = true;
  for (std::size_t aci = 1; aci <= kPlotTableRecordCount; ++aci) {
    Record record{};
    if (!readInto(in, record.data(), record.size())) complete = false;
    table.entries[aci] = decodeRecord(record);
  }
  if (!complete) return failPlotFile(reason, "truncated plot table");
  table.name = path.filename().string();
  table.enabled = true;
  return true;
}

std::string plotStyleHexReport(const PlotStyleTable& table) {
  std::string out =
      "ACI,RawColorHex,EffectiveColorHex,UseObjectColor,LineweightMm,Screening,Grayscale,"
      "Dithering,Linetype,EndStyle,JoinStyle,FillStyle\n";
  for (std::size_t aci = 1; aci <= 255; ++aci) {
    const PlotStyleEntry& entry = table.entries[aci];
    // An entry that keeps the object's colour has no colour of its own to show, so white stands
    // in. White is unchanged by grayscale and screening, so both colour columns of such a row show
    // white.
    const std::uint32_t raw = entry.useObjectColor ? 0xFFFFFFu : (entry.rgb & 0xFFFFFFu);
    out += std::to_string(aci);
    out += ',';
    out += formatColorHex(raw);
    out += ',';
    out += formatColorHex(effectivePlotColor(raw, entry.screening, entry.grayscale));
    // Some pieces carry the commas on both sides and others only the one behind. Reordering
    // columns means checking these separators too.
    out += entry.useObjectColor ? ",1," : ",0,";
    // Six significant digits without trailing zeros, as a text stream writes a double.
    std::array<char, 32> text{};
    // Six digits also hide the float rounding of a table read from a binary file: 0.12999999523
    // prints as 0.13.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), entry.lineweightMm,
                                      std::chars_format::general, 6);
    out.append(text.data(), result.ptr);
    out += ',';
    out += std::to_string(entry.screening);
    out += entry.grayscale ? ",1," : ",0,";
    out += entry.dithering ? "1," : "0,";
    out += std::to_string(entry.linetype);
    out += ',';
    out += std::to_string(entry.endStyle);
    out += ',';
    out += std::to_string(entry.joinStyle);
    out += ',';
    out += std::to_string(entry.fillStyle);
    out += '\n';
  }
  return out;
}

bool writePlotStyleHexReport(const PlotStyleTable& table, const std::filesystem::path& path) {
  // The kind of failure is reduced to false, with no reason passed on.
  return writeFileReplacing(path, plotStyleHexReport(table), ".csv.tmp") ==
         ReplacingWriteResult::kWritten;
}

}  // namespace kv
