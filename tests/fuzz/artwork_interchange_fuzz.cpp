// libFuzzer target for the artwork interchange reader. An input that does not start with the
// magic gets it prepended, so the fuzzer reaches the record rules. A refused file leaves the
// drawing empty; an accepted one selects exactly one object per record.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "document/document.h"
#include "exchange/artwork/artwork_interchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kv_artwork_fuzz_" + std::to_string(getpid()));
  std::string_view input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!input.starts_with("KVART001")) out << "KVART001";
    out << input;
  }
  kv::Document document;
  kv::ArtworkImportReport report;
  std::string error;
  if (kv::readArtworkInterchange(document, file, &report, &error)) {
    if (document.selectedEntities.size() + document.selectedInstances.size() !=
        report.objectsImported)
      std::abort();
  } else if (error.empty() || !document.store.entityIndex.empty() ||
             document.layers.records().size() != 1) {
    std::abort();
  }
  std::filesystem::remove(file);
  return 0;
}
