// The options record that steers every DWG and DXF import, and the progress events it relays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kv {

// One progress event of an import. Phases: 0 preparing or converting, 1 reading and parsing,
// 2 scheduling the decode, 3 parallel decode, 4 materialising, 5 references, 6 validating,
// 7 complete.
struct DwgImportProgress {
  std::uint8_t phase = 0;
  std::uint64_t step = 0;
  std::uint64_t total = 0;
  double fraction = 0.0;  // overall progress of the import, 0 to 1
  std::uint32_t workers = 1;
  std::string message;  // UTF-8
};

struct DwgImportOptions {
  DwgImportOptions() = default;
  explicit DwgImportOptions(std::filesystem::path reportPath)
      : reportJsonPath(std::move(reportPath)) {}

  // Packs the values into one event and hands it to `progress`, on the calling thread; without
  // a callable it does nothing. Callers reporting from several threads serialise their calls.
  void reportProgress(std::uint8_t phase, std::uint64_t step, std::uint64_t total, double fraction,
                      std::uint32_t workers, std::string message) const;

  // Threads of the parallel geometry decode for that many runs: 1 when parallel decoding is off
  // or the runs stay below the threshold, else decodeWorkers (for 0, the processors the process
  // may run on) brought to at most 64 and at most the run count, and 1 when that leaves fewer
  // than 2.
  std::uint32_t decodeWorkerCount(std::uint64_t runCount) const;

  // When set, the DXF import's last event says validation follows (phase 6) instead of done.
  bool dwgValidationFollows = true;
  bool snapshotOriginal = true;
  // Set by callers but consulted by no import step.
  std::uint8_t reservedFlag2 = 1;
  std::uint8_t reservedFlag3 = 0;
  double tolerance0 = 1e-6;
  double tolerance1 = 0.01;
  // Where the JSON validation report goes; empty for none.
  std::filesystem::path reportJsonPath;
  bool resolveXrefs = true;
  bool legacyXrefGraft = false;
  std::vector<std::filesystem::path> xrefSearchRoots;
  std::uint32_t xrefPathIndexDepth = 3;
  std::uint32_t xrefDepthBudget = 256;      // raised to 1 when 0
  std::uint64_t xrefUniqueAssetBudget = 0;  // 0 = unlimited
  std::uint64_t xrefPlacementUseBudget = 0;
  std::uint64_t xrefLoadBudget = 0;
  std::uint64_t xrefTraceLineBudget = 4096;  // raised to 1 when 0
  bool parallelDecode = true;
  bool shuffleDecode = true;
  std::uint32_t decodeWorkers = 0;  // 0 = the processors the process may run on
  std::uint64_t parallelDecodeThreshold = 512;
  std::uint32_t bridgeTimeoutMs = 0;  // 0 = no watchdog
  std::uint64_t eagerGpuSceneLeafLimit = 0;
  std::function<void(const DwgImportProgress&)> progress;
};

}  // namespace kv
