// Starting the background CAD import: the checks, the session lock of the source, the task on a
// thread of its own, and the progress it relays to the window's thread.
#include <exception>
#include <system_error>
#include <utility>

#include "app/app_window.h"
#include "core/diagnostics/memory_profile.h"
#include "core/path/cad_drawing_extension.h"
#include "dwg/import/dwg_import.h"

namespace kv::ui {
namespace {

constexpr char kCadImportUnsupported[] = "Explorer open supports DWG and DXF only";
constexpr char kCadImportAlreadyRunning[] = "CAD import is already running";
constexpr char kCadSourceMissing[] = "CAD source does not exist or is not a regular file";
constexpr char kCadImportCaption[] = "Kalvenor CAD import";
constexpr char kCadImportRunning[] =
    "DWG import running in background; current drawing remains editable";
constexpr char kDxfBackend[] = "Kalvenor canonical DXF import";
constexpr char kUnhandledWorkerException[] = "Unhandled DWG import worker exception";
constexpr char kValidationReportSuffix[] = ".kalvenor.validation.json";

bool isEmptyOnAnAxis(const Aabb2& box) {
  return !(box.maxX >= box.minX) || !(box.maxY >= box.minY);
}

// The DXF import leaves the report to its caller: it names the road, the source and the outcome,
// and falls back to the drawing's bounds for the fit.
void completeDxfReport(DwgAsyncResult& result) {
  DwgValidationReport& report = result.report;
  report.backend = kDxfBackend;
  report.source = result.sourcePath;
  report.passed = result.ok;
  if (isEmptyOnAnAxis(report.denseFitBounds)) report.denseFitBounds = report.bounds;
  if (!result.reportPath.empty()) report.writeJson(result.reportPath);
}

}  // namespace

CadImporter AppWindow::realCadImporter() {
  return [](int kind, Document& target, const std::filesystem::path& source,
            const DwgImportOptions& options, DwgValidationReport* report, std::string* error) {
    if (kind == kCadDrawingDwg)
      return DwgImport::importFile(target, source, options, report, error);
    return importDxfFile(target, source, options, report, error);
  };
}

void AppWindow::importCadFile(const std::filesystem::path& given) {
  // The report, the lock and the tab name the file wherever the working folder moves later.
  std::error_code error;
  std::filesystem::path source = std::filesystem::absolute(given, error);
  if (error) source = given;
  const int kind = isCadDrawingExtension(source);
  if (kind == kCadDrawingNone) {
    statusText = kCadImportUnsupported;
    invalidate();
    return;
  }
  if (cadImport.cadImportProgress.running()) {
    statusText = kCadImportAlreadyRunning;
    invalidate();
    return;
  }
  if (!std::filesystem::is_regular_file(source, error)) {
    statusText = kCadSourceMissing;
    host.showMessageBox(kCadSourceMissing, kCadImportCaption,
                        platform::ui::MessageBoxIcon::kWarning);
    invalidate();
    return;
  }
  // A drawing open in a tab is selected there; one locked elsewhere is explained.
  DrawingSessionLock lock;
  if (!selectIfAlreadyOpen(source, lock)) return;
  importLock.release();
  importLock.swap(lock);

  document.drafting.turnSnapsOff();
  dropCursorResolution();

  std::filesystem::path reportPath = source;
  reportPath += kValidationReportSuffix;
  DwgImportOptions options(reportPath);
  options.progress = [this](const DwgImportProgress& event) { relayCadImportProgress(event); };
  // The GPU scene is never compiled during a desktop import; the window builds it later.
  options.eagerGpuSceneLeafLimit = 0;

  cadImport.cadImportProgress.begin(kCadImportPreparing);
  paintState.fastOpenStartMs.reset();
  host.killTimer(kTimerTextStoreBuild);
  paintState.paintedTextStore.reset();
  cadImport.cadImportStartMs = paintState.paintClock();
  logMemoryPhase("import_begin");
  statusText = kCadImportRunning;
  invalidate();

  try {
    pendingCadImport = std::async(std::launch::async,
                                  [this, kind, source, reportPath, options = std::move(options)] {
                                    return runCadImportTask(kind, source, reportPath, options);
                                  });
  } catch (const std::system_error& e) {
    // No thread: nothing runs, so nothing may stay claimed or shown as running.
    cadImport.cadImportProgress.finish(false, {});
    importLock.release();
    statusText = std::string("CAD import rejected: ") + e.what();
    invalidate();
  }
}

void AppWindow::openCadObjectsDialog() {
  if (cadImport.cadImportProgress.running()) {
    statusText = "DWG object loading is already running";
    invalidate();
    return;
  }
  const std::optional<platform::ui::FileChoice> choice =
      host.chooseFileToOpen({"Import DWG",
                             {{"CAD Drawings (*.dwg;*.dxf)", "*.dwg;*.dxf"},
                              {"AutoCAD DWG (*.dwg)", "*.dwg"},
                              {"AutoCAD DXF (*.dxf)", "*.dxf"}},
                             "",
                             ""});
  if (choice) importCadFile(choice->path);
}

void AppWindow::importStartupArguments(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || isCadDrawingExtension(arguments[0]) == kCadDrawingNone) return;
  importCadFile(arguments[0]);
}

DwgAsyncResult AppWindow::runCadImportTask(int kind, std::filesystem::path source,
                                           std::filesystem::path reportPath,
                                           DwgImportOptions options) {
  DwgAsyncResult result;
  result.sourcePath = std::move(source);
  result.reportPath = std::move(reportPath);
  try {
    if (cadImport.cadImportTaskHook) cadImport.cadImportTaskHook();
    result.ok = cadImport.cadImporter(kind, result.document, result.sourcePath, options,
                                      &result.report, &result.error);
    if (result.ok) {
      result.document.drafting.turnSnapsOff();
      cadImport.cadImportProgress.setText(kCadImportPreparingHistory);
      // The spatial index of a large drawing is built here, off the window's thread.
      PreparedDocument prepared = sessions.prepareDocument(
          result.document, "Imported DWG " + result.sourcePath.filename().string(), &result.error);
      result.ok = prepared.ok;
      if (prepared.ok) result.prepared = std::move(prepared);
    }
    if (kind == kCadDrawingDxf) completeDxfReport(result);
  } catch (const std::exception& e) {
    result.ok = false;
    result.error = e.what();
  } catch (...) {
    result.ok = false;
    result.error = kUnhandledWorkerException;
  }
  if (!result.ok) {
    DwgValidationReport& report = result.report;
    report.passed = false;
    if (report.source.empty()) report.source = result.sourcePath;
    report.addWarning("DWG import failure: " + result.error);
    if (!result.reportPath.empty()) report.writeJson(result.reportPath);
  }
  if (windowAlive_) host.post(kMsgCadImportDone);
  return result;
}

void AppWindow::relayCadImportProgress(const DwgImportProgress& event) {
  cadImport.cadImportProgress.relay(event);
  if (windowAlive_) host.post(kMsgCadImportProgress);
}

void AppWindow::showCadImportProgress() {
  const CadImportProgressState progress = cadImport.cadImportProgress.snapshot();
  if (progress.running) statusText = "DWG: " + progress.text;
  invalidate();
}

}  // namespace kv::ui
