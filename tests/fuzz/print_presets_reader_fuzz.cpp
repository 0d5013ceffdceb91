// libFuzzer target for the print presets file reader. A refused file leaves the set as it was;
// an accepted one holds only valid presets, and writing it and reading it back gives the same
// set.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plot/page_setup/print_presets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = std::filesystem::temp_directory_path();
  static const std::string stem = "kv_print_presets_fuzz_" + std::to_string(getpid());
  const std::filesystem::path input = folder / (stem + ".tsv");
  const std::filesystem::path output = folder / (stem + "_out.tsv");
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kv::PrintPresetSet presets{{"keep", kv::PrintPreset{}}};
  const kv::PrintPresetSet before = presets;
  std::string reason;
  if (!kv::readPrintPresets(input, presets, &reason)) {
    if (presets != before || reason.empty()) std::abort();
  } else {
    if (presets.size() > kv::kMaxPrintPresets) std::abort();
    for (const auto& [name, preset] : presets) {
      if (!kv::isValidPrintPresetName(name) || !preset.isValid()) std::abort();
    }
    kv::PrintPresetSet back;
    if (!kv::writePrintPresets(output, presets, &reason) ||
        !kv::readPrintPresets(output, back, &reason) || back != presets) {
      std::abort();
    }
  }
  std::error_code ignored;
  std::filesystem::remove(input, ignored);
  std::filesystem::remove(output, ignored);
  return 0;
}
