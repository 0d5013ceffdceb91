// libFuzzer target for the whole DXF import: any input either fails with a message and leaves the
// target empty, or makes a document whose recovery tree, block graph and report stay in bounds.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "dxf/import_recovery_tree.h"

namespace {

// A folder of its own, so the reference walk sees no other file.
const std::filesystem::path& inputPath() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-dxf-import-fuzz-XXXXXX");
    if (!mkdtemp(pattern.data())) std::abort();
    ::setenv("KALVENOR_DWGREAD", "", 1);
    ::unsetenv("KALVENOR_XREF_PATHS");
    return std::filesystem::path(pattern) / "input.dxf";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& path = inputPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kv::DwgImportOptions options;
  options.parallelDecode = false;
  options.xrefPathIndexDepth = 0;
  kv::DwgValidationReport report;
  kv::Document document;
  std::string error;
  const bool ok = kv::importCanonicalDxf(document, path, options, {}, &report, &error, 10000);
  if (!ok) {
    if (error.empty() || !document.store.entityIds().empty() ||
        !document.blocks.definitions().empty())
      std::abort();
    return 0;
  }
  if (!document.importRecoveryTree || document.importRecoveryTree->nodes.size() < 2) std::abort();
  for (const auto& node : document.importRecoveryTree->nodes)
    if (node.parent >= document.importRecoveryTree->nodes.size()) std::abort();
  if (!document.blocks.definitionGraphIsAcyclic()) std::abort();
  if (document.blocks.instances().size() > 10000 || report.warnings.size() > 128) std::abort();
  return 0;
}
