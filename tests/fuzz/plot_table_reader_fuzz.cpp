// libFuzzer target for the native plot table reader. A refused header leaves the table as it
// was; an accepted file has only finite lineweights and writes back to a file that reads the
// same entries.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plot/plot_styles/plot_table_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = std::filesystem::temp_directory_path();
  static const std::string stem = "kv_plot_table_fuzz_" + std::to_string(getpid());
  const std::filesystem::path input = folder / (stem + ".kvplot");
  const std::filesystem::path output = folder / (stem + "_out.kvplot");
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kv::PlotStyleTable table;
  table.entries[3].screening = 42;
  const kv::PlotStyleTable before = table;
  std::string reason;
  if (!kv::readPlotTableFile(table, input, &reason)) {
    if (reason == "bad Kalvenor plot table" && !(table == before)) std::abort();
    if (reason != "bad Kalvenor plot table" && reason != "truncated plot table") std::abort();
  } else {
    for (const kv::PlotStyleEntry& entry : table.entries) {
      if (!std::isfinite(entry.lineweightMm)) std::abort();
    }
    kv::PlotStyleTable back;
    if (!kv::writePlotTableFile(table, output) || !kv::readPlotTableFile(back, output)) {
      std::abort();
    }
    for (std::size_t aci = 1; aci < kv::kPlotStyleEntryCount; ++aci) {
      if (!(back.entries[aci] == table.entries[aci])) std::abort();
    }
    if (kv::plotStyleHexReport(back).empty()) std::abort();
  }
  std::error_code ignored;
  std::filesystem::remove(input, ignored);
  std::filesystem::remove(output, ignored);
  return 0;
}
