// libFuzzer target for the SVG import walk: any file either imports, selecting exactly the
// entities and curve instances it counted, or fails with a message and leaves the drawing empty.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/document.h"
#include "exchange/svg/svg_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("kv_svg_import_fuzz_" + std::to_string(getpid()) + ".svg");
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  kv::Document document;
  kv::SvgImportReport report;
  std::string error;
  if (kv::importSvgFile(document, file, &report, &error)) {
    if (document.selectedEntities.size() + document.selectedInstances.size() != report.entities ||
        report.curvePrototypes != document.selectedInstances.size() ||
        document.layers.records().size() != 2)
      std::abort();
  } else if (error.empty() || !document.store.entityIndex.empty() ||
             document.layers.records().size() != 1) {
    std::abort();
  }
  std::filesystem::remove(file);
  return 0;
}
