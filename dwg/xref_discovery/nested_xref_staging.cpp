// The nested conversion of a referenced drawing and the node-to-definition lookup.
#include "dwg/xref_discovery/nested_xref_staging.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "dwg/convert/dwg_bridge_run.h"
#include "dwg/dwg_import_options.h"
#include "dwg/probe/native_dwg_probe.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"

namespace kv {
namespace {

// Lets a caller return the failure in one statement. The text is dropped when error is null.
bool failStaging(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Two nested conversions, of one import or of concurrent ones, never share an id.
std::uint64_t nextNestedRequestId() {
  // The counter moves on with each call, so two calls that read the same clock tick in one process
  // still get different ids.
  static std::atomic<std::uint64_t> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return std::uint64_t(ns) ^ (std::uint64_t(::getpid()) << 32) ^ counter.fetch_add(1);
}

}  // namespace

bool stageNestedXref(const std::filesystem::path& source, const DwgImportOptions& options,
                     DwgStagingDocument& staging, std::string* error) {
  RequestFolder folder;
  if (!folder.create()) return failStaging(error, "failed creating nested XREF import directory");
  const std::filesystem::path stagingPath = folder.path() / "xref.kvdwg";
  const std::uint64_t requestId = nextNestedRequestId();
  NativeDwgProbe probe;
  std::string message;
  if (!probeNativeDwg(source, options.decodeWorkers, probe, &message))
    return failStaging(error, "native XREF probe/manifest failed: " + message);
  // The probe's worker count applies only with parallelDecode set; otherwise the bridge gets one
  // worker, whatever the probe proposed.
  const std::uint32_t workers = options.parallelDecode ? probe.schedule.normalizeWorkers : 1;
  if (!bridgeToStaging(findDwgBridge(), source, stagingPath, requestId, workers,
                       probe.schedule.boundedMemory, probe.schedule.batchEntities,
                       options.bridgeTimeoutMs, &options, &message))
    return failStaging(error, message);
  // The staging file lies inside the request folder, so it is read before the release. The result
  // is kept aside so that a failed read releases the folder too.
  const bool read = readDwgStagingFile(stagingPath, staging, &message);
  folder.release();
  if (!read) return failStaging(error, message);
  // The id handed to the bridge must come back in the file. On a mismatch staging is already
  // filled, so callers must go by the return value.
  if (staging.requestId != requestId)
    return failStaging(error, "nested XREF staging request ID mismatch");
  return true;
}

std::optional<std::size_t> findXrefDefinitionForNode(const DwgStagingDocument& staging,
                                                     const XrefTreeDb::Node& node) {
  for (std::size_t i = 0; i < staging.blocks.size(); ++i) {
    const DwgStagedBlock& block = staging.blocks[i];
    if (!block.isReference) continue;
    // A handle decides alone: a node with handle 2F never falls back to a definition that merely
    // shares its name and path.
    if (!node.definitionHandle.empty()
            ? block.sourceHandle == node.definitionHandle
            : block.name == node.definitionName && block.referencePath == node.recordedPath)
      return i;
  }
  return std::nullopt;
}

}  // namespace kv
