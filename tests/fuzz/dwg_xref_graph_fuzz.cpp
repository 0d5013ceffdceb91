// libFuzzer target for the reference pass of native DWG imports on staged drawings read from
// staging files: the pass fails only with a message, records every node under an existing
// parent and counts each discovered use at most once; grafting the drawing into a copy of
// itself either copies every entity or fails with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>

#include "dwg/dwg_import_options.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dwg/xref_discovery/native_xref_graph.h"
#include "tests/fuzz/staging_fuzz_file.h"
#include "xref/xref_graft.h"
#include "xref/xref_tree.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void checkTree(const kv::XrefTree& tree) {
  std::unordered_set<std::uint32_t> seen;
  for (const kv::XrefTreeDb::Node& node : tree.nodes) {
    require(node.parentId == 0 || seen.contains(node.parentId));
    require(seen.insert(node.id).second);
  }
}

std::optional<std::size_t> firstReference(const kv::DwgStagingDocument& staging) {
  for (std::size_t i = 0; i < staging.blocks.size(); ++i)
    if (staging.blocks[i].isReference) return i;
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // No converter may run on whatever a recorded path names.
  ::setenv("KALVENOR_DWG_BRIDGE", "/nonexistent/kalvenor-dwg-bridge", 1);
  const std::filesystem::path path = kv::fuzz::writeStagingFuzzFile(data, size);
  kv::DwgStagingDocument staging;
  if (!kv::readDwgStagingFile(path, staging, nullptr)) return 0;
  const kv::DwgStagingDocument read = staging;

  kv::DwgImportOptions options;
  options.xrefPathIndexDepth = 0;
  kv::XrefTree tree;
  kv::DwgValidationReport report;
  std::string error;
  const bool resolved = kv::resolveNativeXrefGraph(staging, path.parent_path() / "host.dwg",
                                                   options, tree, report, nullptr, &error);
  require(resolved || !error.empty());
  checkTree(tree);
  require(report.xrefsResolved + report.xrefsMissing + report.xrefsLoadFailed +
              report.xrefsAmbiguous + report.xrefsCycles <=
          report.xrefsDiscovered);
  require(report.warnings.size() <= kv::DwgValidationReport::kMaxWarnings);

  const std::optional<std::size_t> target = firstReference(read);
  if (!target) return 0;
  kv::DwgStagingDocument host = read;
  kv::XrefGraftLimits limits;
  limits.entities = 100000;
  error.clear();
  if (kv::graftXrefInto(host, *target, read, &error, limits))
    require(host.entities.size() == 2 * read.entities.size());
  else
    require(!error.empty());
  return 0;
}
