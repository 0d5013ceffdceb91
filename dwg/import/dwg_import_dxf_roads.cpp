// The two roads through dwgread and the canonical DXF import: compatibility (no bridge) and
// recovery (the bridge failed).
#include "core/path/utf8_path.h"
#include "document/document.h"
#include "dwg/convert/fallback_converters.h"
#include "dwg/import/dwg_import.h"
#include "dwg/import/dwg_import_seam.h"
#include "dwg/import/internal/import_run.h"

namespace kv::dwg_import {
namespace {

// Fetches the DXF importer from the seam, which may hold none; an empty entry is an ordinary
// failure with its own message. Relative references resolve against the folder of the source
// drawing, not that of dxf: the converted file lies in the run's own folder, where no referenced
// drawing would be found.
bool importConvertedDxf(ImportRun& run, Document& scratch, const std::filesystem::path& dxf,
                        DwgValidationReport& report, std::string& message) {
  const DwgImportSeam& seam = dwgImportSeam();
  if (!seam.importCanonicalDxf) {
    message = "DXF import is not available";
    return false;
  }
  return seam.importCanonicalDxf(scratch, dxf, run.options, run.source.parent_path(), &report,
                                 &message);
}

}  // namespace

// Everything is built in a local scratch document and handed over by commitDocument once
// conversion and import have both succeeded, so a failure at any step leaves the target as it was.
bool runCompatibilityRoad(ImportRun& run) {
  DwgValidationReport& report = run.report;
  run.start = Clock::now();
  // A report left by an earlier import must not outlive a failure of this one.
  removeOldReportJson(run);
  // The folder has to exist before its path is used for the DXF file that dwgread writes.
  if (!run.folder.create())
    return failImport(run, "Cannot create isolated DWG compatibility directory");
  const std::filesystem::path dxf = run.folder.path() / "compatibility.dxf";
  const std::filesystem::path dwgread = findDwgread();
  run.options.reportProgress(0, 0, 0, 0.05, 1, "Using independent DWG decoder (DXF interchange)");
  std::string message;
  const bool converted = convertDwgWithDwgread(dwgread, run.source, dxf, &message);
  Document scratch;
  // The short circuit keeps message meaningful: after a failed conversion the import does not run
  // and cannot overwrite the converter's text.
  const bool imported = converted && importConvertedDxf(run, scratch, dxf, report, message);
  // Released only now because the import reads the DXF from this folder. Both failure returns come
  // after it, so one call serves each outcome.
  run.folder.release();
  if (!converted) return failImport(run, "Independent DWG decoder: " + message);
  if (!imported) return failImport(run, "Independent DWG DXF import: " + message);

  saveDraftingSettings(run);
  // These fields are set after the import because the import fills the same report; set earlier,
  // they could be overwritten. canonicalDxf is emptied since the interchange file belonged to the
  // folder just released.
  report.backend = "LibreDWG / DXF compatibility interchange";
  report.compatibilityRecoveryUsed = true;
  report.canonicalDxf.clear();
  report.source = run.source;
  report.addWarning(
      "DWG was decoded through DXF interchange; BLOCK, XREF, DIMENSION and proxy fidelity "
      "are not certified");
  report.checks.push_back(
      "WARN: independent decoder gives PARTIAL fidelity, not native DWG equivalence");
  // The WARN lines lower the stated fidelity, not the result: a drawing that came through DXF
  // still passes.
  report.passed = true;
  // Taken before the commit, so this time leaves out the commit and the writing of the report.
  report.totalImportMs = millisecondsSince(run.start);
  commitDocument(run, scratch);
  writeReportJson(run, "Validation report: ");
  if (run.error) run.error->clear();
  run.options.reportProgress(7, 1, 1, 1.0, 1,
                             "DWG compatibility import complete (PARTIAL fidelity)");
  return true;
}

// Entered from the native road after the bridge has failed, with the run's folder already created
// and its start time still running. The total therefore includes the probe and the failed bridge
// attempt.
bool runRecoveryRoad(ImportRun& run, const std::string& bridgeMessage,
                     const DwgBridgeFailure& failure) {
  const std::string meaning = dwgBridgeFailureText(failure);
  std::string compatibility;
  bool recovered = false;
  const std::filesystem::path dwgread = findDwgread();
  if (dwgread.empty()) {
    compatibility = "Independent LibreDWG dwgread decoder not installed or configured";
  } else {
    const std::filesystem::path dxf = run.folder.path() / "vendor_compatibility.dxf";
    run.options.reportProgress(
        0, 0, 0, 0.07, 1,
        "Primary DWG decoder rejected input; trying independent LibreDWG decoder");
    if (convertDwgWithDwgread(dwgread, run.source, dxf, &compatibility)) {
      Document scratch;
      // The DXF import writes into a copy. If it fails halfway, run.report still holds just what
      // the native road recorded, and the failure diagnostics are added to that.
      DwgValidationReport copy = run.report;
      // The converter and the import share the compatibility text, so whichever of them fails
      // supplies the decoder diagnostic written at the end.
      if (importConvertedDxf(run, scratch, dxf, copy, compatibility)) {
        copy.backendCode = kDwgBackendDwgread;
        copy.backend = "LibreDWG compatibility recovery / DXF interchange";
        copy.compatibilityRecoveryUsed = true;
        copy.addWarning("Primary DWG decode failed: " + meaning);
        copy.addDiagnostic("bridge_failure: " + bridgeMessage);
        copy.addWarning(
            "Independent decoder recovered a DXF representation; verify objects, XREF and "
            "dimensions before saving or editing");
        copy.checks.push_back(
            "WARN: compatibility recovery is not native-DWG semantic fidelity validation");
        copy.canonicalDxf.clear();
        copy.source = run.source;
        copy.passed = true;
        copy.totalImportMs = millisecondsSince(run.start);
        // The finished copy becomes the run's report before the commit, which works on run; copy
        // must not be read after the move.
        run.report = std::move(copy);
        commitDocument(run, scratch);
        recovered = true;
      }
    }
  }
  run.folder.release();
  if (recovered) {
    writeReportJson(run, "Report write: ");
    if (run.error) run.error->clear();
    run.options.reportProgress(
        7, 1, 1, 1.0, 1, "DWG compatibility recovery complete (partial fidelity; see report)");
    return true;
  }
  // Reached when dwgread is absent, its conversion fails or its DXF cannot be imported. The report
  // is still written, with both decoders' messages, before the import fails.
  run.report.totalImportMs = millisecondsSince(run.start);
  run.report.passed = false;
  // The user reads what is wrong; the report keeps what each decoder said.
  run.report.addDiagnostic("bridge_failure: " + bridgeMessage);
  run.report.addDiagnostic("compatibility decoder: " + compatibility);
  writeReportJson(run, "Report write: ");
  return failImport(run, "Cannot read " + pathToUtf8(run.source.filename()) + ": " + meaning);
}

}  // namespace kv::dwg_import
