// The DWG import's entry: backend choice and extension check, then one of the roads; and the
// helpers every road shares, among them the commit that snapshots the source.
#include "dwg/import/dwg_import.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <system_error>

#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "dwg/convert/dwg_backend.h"
#include "dwg/convert/dwg_bridge_run.h"
#include "dwg/import/dwg_import_seam.h"
#include "dwg/import/import_source_snapshot.h"
#include "dwg/import/internal/import_run.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dwg/xref_discovery/native_xref_graph.h"
#include "dxf/import/dxf_import.h"
#include "kalvgit/source_link.h"
#include "platform/fs/bounded_file_read.h"

namespace kv {
namespace dwg_import {

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Fixed notation with six decimals, so 1.5 becomes "1.500000". Text longer than the 64 bytes, such
// as the 68 characters of 1e60, also comes back as "nan".
std::string sixDecimals(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("nan");
}

// Must run before commitDocument, which replaces the target, settings included, and then applies
// this copy. The three snap fields are zeroed here, so they are 0 after the import whatever the
// user had set.
void saveDraftingSettings(ImportRun& run) {
  run.settings = run.target.draftingSettings();
  run.settings.snapMaster = 0;
  run.settings.gridSnap = 0;
  run.settings.objectSnap = 0;
}

// Consumes document, which is moved from afterwards. The target is written last, so an exception
// in an earlier step leaves it as it was.
void commitDocument(ImportRun& run, Document& document) {
  // Only a drawing that imported is kept in the version store beside its source: a failed
  // import leaves nothing behind.
  if (run.options.snapshotOriginal) {
    std::string message;
    // A snapshot message becomes a warning and the import still goes on.
    run.link = snapshotImportSource(run.source, message);
    if (!message.empty()) run.report.addWarning("Original source snapshot: " + message);
  }
  std::error_code error;
  // The overload with an error code does not throw; on failure the path is kept as given. The
  // normalisation is purely textual: a/../b.dwg becomes b.dwg without resolving links.
  std::filesystem::path full = std::filesystem::absolute(run.source, error);
  document.sourcePath =
      std::make_shared<std::filesystem::path>((error ? run.source : full).lexically_normal());
  document.sourceLink = run.link;
  run.target = std::move(document);
  // Has to follow the move, which would otherwise overwrite these settings with the imported
  // document's.
  run.target.setDraftingSettings(run.settings);
}

// Returns false so that a caller can fail and return in one statement.
bool failImport(ImportRun& run, std::string message, bool setTotalTime) {
  run.report.passed = false;
  if (setTotalTime) run.report.totalImportMs = millisecondsSince(run.start);
  if (run.error) *run.error = std::move(message);
  return false;
}

// A failed write only adds a warning to the report in memory; it does not change passed.
void writeReportJson(ImportRun& run, const char* warningPrefix) {
  if (run.options.reportJsonPath.empty()) return;
  std::string reason;
  if (!run.report.writeJson(run.options.reportJsonPath, &reason))
    run.report.addWarning(warningPrefix + reason);
}

// Keeps a report from an earlier run from being taken for this one's. A file that does not exist
// is no error to remove.
void removeOldReportJson(const ImportRun& run) {
  if (run.options.reportJsonPath.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(run.options.reportJsonPath, ignored);
}

namespace {

// Only the last extension counts, in either case: plan.Dwg passes, plan.dwg.bak does not.
bool hasDwgExtension(const std::filesystem::path& source) {
  return asciiUpperCopy(source.extension().string()) == ".DWG";
}

// A missing source goes on to the road that reports it, as it always has.
bool isPresentButNotRegular(const std::filesystem::path& source) {
  platform::FileDescriptor fd;
  std::uint64_t size = 0;
  // Links are followed, so a link to a regular file passes. Every other outcome, a failed open
  // included, gives false.
  return platform::openRegularFile(source, platform::FollowLinks::kYes, &fd, &size) ==
         platform::RegularFileOpen::kNotRegular;
}

bool runImport(ImportRun& run) {
  run.report.source = run.source;
  const DwgImportSeam& seam = dwgImportSeam();
  const std::uint8_t backend =
      seam.selectBackend ? seam.selectBackend() : std::uint8_t{kDwgBackendNone};
  // Recorded before the checks below, so a refused import still names its backend.
  run.report.backendCode = backend;
  run.report.backend = dwgBackendName(backend);
  if (!hasDwgExtension(run.source))
    return failImport(run, "DwgImport::importFile requires a .dwg source", false);
  // The snapshot, the probe and the converters each read the source; a pipe or a device there
  // would stall or feed them without end.
  if (isPresentButNotRegular(run.source))
    return failImport(run, platform::notRegularFileMessage(run.source), false);
  // Every other code, kDwgBackendNone included, takes the native road.
  if (backend == kDwgBackendDwgread) return runCompatibilityRoad(run);
  return runNativeRoad(run, backend);
}

}  // namespace
}  // namespace dwg_import

DwgImportSeam defaultDwgImportSeam() {
  DwgImportSeam seam;
  seam.selectBackend = [] { return selectDwgBackend(); };
  seam.importCanonicalDxf =
      [](Document& document, const std::filesystem::path& dxf, const DwgImportOptions& options,
         const std::filesystem::path& baseFolder, DwgValidationReport* report, std::string* error) {
        return importCanonicalDxf(document, dxf, options, baseFolder, report, error);
      };
  seam.resolveNativeXrefGraph = &resolveNativeXrefGraph;
  seam.addXrefStatusSummary = [](DwgValidationReport& report) { report.addXrefStatusSummary(); };
  return seam;
}

// Built on the first call and shared by the whole process. The reference is mutable, so a replaced
// entry affects all later imports and must not change while one is running.
DwgImportSeam& dwgImportSeam() {
  static DwgImportSeam seam = defaultDwgImportSeam();
  return seam;
}

bool DwgImport::importFile(Document& target, const std::filesystem::path& source,
                           const DwgImportOptions& options, DwgValidationReport* report,
                           std::string* error) {
  DwgValidationReport local;
  bool imported = false;
  {
    // The initialisers follow the field order of ImportRun, and the total time counts from here.
    // The inner block destroys the run before the report is copied out.
    dwg_import::ImportRun run{target, source, options, local, error, {}, dwg_import::Clock::now(),
                              {},     {}};
    try {
      imported = dwg_import::runImport(run);
    } catch (const std::exception& thrown) {
      // The store, the workspace, the file system and allocation throw; the target is only
      // written by the final move, which does not.
      imported = dwg_import::failImport(run, thrown.what());
    }
  }
  // Copied on success and failure alike, so the caller can read why an import was refused.
  if (report) *report = local;
  return imported;
}

// Bypasses runImport: there is no extension check, and exceptions from the seam reach the caller.
// The base folder is the file's own, jobs for jobs/a.dxf and empty for a bare a.dxf.
bool importDxfFile(Document& target, const std::filesystem::path& dxf,
                   const DwgImportOptions& options, DwgValidationReport* report,
                   std::string* error) {
  const DwgImportSeam& seam = dwgImportSeam();
  if (!seam.importCanonicalDxf) {
    if (error) *error = "DXF import is not available";
    return false;
  }
  return seam.importCanonicalDxf(target, dxf, options, dxf.parent_path(), report, error);
}

const char* dwgBackendName(std::uint8_t code) {
  switch (code) {
    case kDwgBackendBridge:
      return "Kalvenor Native DWG Pipeline (LibreDWG decoder fallback)";
    case kDwgBackendCoreConsole:
      return "Legacy AutoCAD Core Console";
    case kDwgBackendDwgread:
      return "Legacy LibreDWG dwgread";
    case kDwgBackendDwg2dxf:
      return "Legacy LibreDWG dwg2dxf";
    default:
      return "None";
  }
}

const char* gpuSceneModeName(std::uint8_t mode) {
  switch (mode) {
    case 1:
      return "full";
    case 2:
      return "streamed";
    default:
      return "disabled";
  }
}

// An inverted box, with a maximum below its minimum, counts as empty and gives 0. A box from (2,
// 3) to (12, 7) gives max(10, 4) = 10.
double aabbLargerSide(const Aabb2& box) {
  if (box.maxX < box.minX || box.maxY < box.minY) return 0.0;
  return std::max(box.maxX - box.minX, box.maxY - box.minY);
}

}  // namespace kv
