// libFuzzer target for the CTB plot-style reader. An input that starts with "PIA" is a whole
// file; any other input is a body, wrapped in a valid header and zlib stream so the fuzzer
// reaches the body rules. A refused file leaves the table as it was; an accepted one has only
// finite lineweights, and a table the writer accepts reads back the same.
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "plot/plot_styles/ctb_file.h"

namespace {

std::string wrapBody(std::string_view body) {
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::string compressed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                reinterpret_cast<const Bytef*>(body.data()), body.size(), 1) != Z_OK) {
    std::abort();
  }
  compressed.resize(size);
  std::string file = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";
  for (const std::uint32_t value : {std::uint32_t{0}, static_cast<std::uint32_t>(body.size()),
                                    static_cast<std::uint32_t>(size)}) {
    for (int i = 0; i < 4; ++i)
      file.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  return file + compressed;
}

bool sameAfterRoundTrip(const kv::PlotStyleEntry& written, const kv::PlotStyleEntry& read) {
  kv::PlotStyleEntry expected = written;
  if (expected.useObjectColor) expected.rgb = 0;
  expected.rgb &= 0xFFFFFFu;
  expected.lineweightMm = read.lineweightMm;
  return expected == read && std::fabs(written.lineweightMm - read.lineweightMm) <= 5.1e-7;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = std::filesystem::temp_directory_path();
  static const std::string stem = "kv_ctb_reader_fuzz_" + std::to_string(getpid());
  const std::filesystem::path input = folder / (stem + ".ctb");
  const std::filesystem::path output = folder / (stem + "_out.ctb");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    const std::string file = bytes.starts_with("PIA") ? std::string(bytes) : wrapBody(bytes);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  kv::PlotStyleTable table;
  table.entries[3].screening = 42;
  const kv::PlotStyleTable before = table;
  std::string reason;
  if (!kv::readCtbFile(table, input, &reason)) {
    if (!(table == before) || reason.empty()) std::abort();
  } else {
    if (!table.enabled || table.name != input.filename().string()) std::abort();
    for (const kv::PlotStyleEntry& entry : table.entries) {
      if (!std::isfinite(entry.lineweightMm)) std::abort();
    }
    kv::PlotStyleTable back;
    if (kv::writeCtbFile(table, output)) {
      if (!kv::readCtbFile(back, output)) std::abort();
      for (std::size_t aci = 1; aci < kv::kPlotStyleEntryCount; ++aci) {
        if (!sameAfterRoundTrip(table.entries[aci], back.entries[aci])) std::abort();
      }
    }
  }
  std::error_code ignored;
  std::filesystem::remove(input, ignored);
  std::filesystem::remove(output, ignored);
  return 0;
}
