// CTB files for the import and converter tests: a table with explicit colours and five
// lineweights written by the program's own writer, the same bytes with a lone LF in the header,
// and a CTB around any body text.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "plot/plot_styles/ctb_file.h"
#include "plot/plot_styles/plot_style_table.h"
#include "tests/support/file_bytes.h"

namespace kv::test {

inline PlotStyleTable ctbFixtureTable() {
  constexpr double kWeights[] = {0.0, 0.13, 0.25, 0.5, 1.2};
  PlotStyleTable table;
  table.reset();
  for (std::size_t aci = 1; aci <= 255; ++aci) {
    PlotStyleEntry& entry = table.entries[aci];
    entry.lineweightMm = kWeights[aci % 5];
    if (aci % 3 == 0) {
      entry.useObjectColor = false;
      entry.rgb = static_cast<std::uint32_t>(aci * 0x010203u) & 0xFFFFFFu;
    }
    entry.screening = static_cast<std::int32_t>(aci % 101);
    entry.grayscale = aci % 7 == 0;
    entry.dithering = aci % 2 == 0;
    entry.linetype = static_cast<std::int32_t>(aci % 31);
  }
  return table;
}

inline void writeCtbFixture(const std::filesystem::path& path) {
  if (!writeCtbFile(ctbFixtureTable(), path)) throw std::runtime_error("cannot write the CTB");
}

// The same file with the header's CR dropped: the built-in reader refuses it.
inline void writeLfHeaderTwin(const std::filesystem::path& crlf, const std::filesystem::path& lf) {
  std::string bytes = readFileBytes(crlf);
  const std::size_t cr = bytes.find("\r\n");
  if (cr == std::string::npos) throw std::runtime_error("no header line break");
  bytes.erase(cr, 1);
  writeFileBytes(lf, bytes);
}

// A CTB of the body text, NUL-terminated and compressed, its declared size as given (0: true).
inline void writeCtbOfBody(const std::filesystem::path& path, std::string body,
                           std::uint32_t declared = 0) {
  body.push_back('\0');
  uLongf size = ::compressBound(static_cast<uLong>(body.size()));
  std::string compressed(size, '\0');
  if (::compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
                 reinterpret_cast<const Bytef*>(body.data()),
                 static_cast<uLong>(body.size())) != Z_OK)
    throw std::runtime_error("cannot compress");
  compressed.resize(size);
  std::string file = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";
  const auto word = [&file](std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      file.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  word(0);
  word(declared == 0 ? static_cast<std::uint32_t>(body.size()) : declared);
  word(static_cast<std::uint32_t>(compressed.size()));
  writeFileBytes(path, file + compressed);
}

}  // namespace kv::test
