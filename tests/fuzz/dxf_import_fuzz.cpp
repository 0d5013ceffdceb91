// libFuzzer target for the whole DXF import: any input either fails with a message and leaves the
// target empty, or makes a document whose recovery tree, block graph, layouts and report stay in
// bounds, and the same document, tree and report on one worker and, by run ranges, on three.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document/document.h"
#include "core/text/ascii_upper.h"
#include "document_io/kvbin/kvbin_document.h"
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

std::string kvbinBytes(const kv::Document& document) {
  std::ostringstream out;
  kv::writeKvbin(document, out);
  return out.str();
}

std::string treeText(const kv::Document& document) {
  std::string text;
  if (!document.importRecoveryTree) return text;
  for (const auto& node : document.importRecoveryTree->nodes) {
    text += std::to_string(node.parent) + node.kind + "|" + node.name + "|" + node.detail + "|" +
            std::to_string(node.retained) + "|" + std::to_string(node.rows.size()) + "\n";
  }
  return text;
}

struct Import {
  bool ok = false;
  std::string error;
  kv::DwgValidationReport report;
  kv::Document document;
};

void import(Import& run, const std::filesystem::path& path, std::uint32_t workers) {
  kv::DwgImportOptions options;
  options.decodeWorkers = workers;
  options.parallelDecodeThreshold = 0;
  options.xrefPathIndexDepth = 0;
  run.ok = kv::importCanonicalDxf(run.document, path, options, {}, &run.report, &run.error, 10000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& path = inputPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Import serial;
  import(serial, path, 1);
  Import ranged;
  import(ranged, path, 3);
  if (serial.ok != ranged.ok || serial.error != ranged.error ||
      serial.report.warnings != ranged.report.warnings ||
      serial.report.quarantinedEntities != ranged.report.quarantinedEntities ||
      kvbinBytes(serial.document) != kvbinBytes(ranged.document) ||
      treeText(serial.document) != treeText(ranged.document))
    std::abort();
  const bool ok = serial.ok;
  const std::string& error = serial.error;
  kv::Document& document = serial.document;
  const kv::DwgValidationReport& report = serial.report;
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
  // Only a paper-space layout's definition has a layout name or tab.
  for (const kv::BlockDefinition& definition : document.blocks.definitions()) {
    const bool sheet = kv::asciiUpperCopy(definition.name).starts_with("*PAPER_SPACE");
    if (!sheet && (!definition.layoutName.empty() || definition.layoutTabOrder != 0)) std::abort();
  }
  if (document.blocks.instances().size() > 10000 || report.warnings.size() > 128) std::abort();
  return 0;
}
