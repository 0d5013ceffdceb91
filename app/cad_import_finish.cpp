// Completing the background CAD import on the window's thread: the result becomes a new tab
// fitted to the drawing with its report named in the status line, or the reason shows and the
// tabs stay as they were.
#include <exception>
#include <string>
#include <utility>

#include "app/app_window.h"
#include "app/shell/recent_preview_store.h"
#include "core/diagnostics/memory_profile.h"
#include "core/text/format_fixed.h"
#include "document_io/session/drawing_session_lock.h"
#include "dxf/dxf_section_parser.h"
#include "platform/log/debug_output.h"
#include "render/view/view_fit.h"
#include "render/view/visible_bounds.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

constexpr char kUnknownAsyncException[] = "unknown asynchronous DWG import exception";
constexpr char kImportFailedCaption[] = "Kalvenor · DWG import failed";
constexpr char kRecoveryCaption[] = "DWG compatibility recovery (partial fidelity)";
constexpr char kRecoveryText[] =
    "The primary DWG decoder could not read this drawing.\n\n"
    "Kalvenor opened a separate document using an independent DXF compatibility conversion. "
    "Some dynamic blocks, XREFs, dimensions or proxy entities may differ.\n\n"
    "Review the validation report and save to a NEW file. The original DWG was not modified.";
constexpr char kSourceObjectCaption[] = "Kalvenor · DWG source object warning";
// Share of the pane an imported drawing fills.
constexpr double kImportFitFill = 0.98;

// rejectCadImport tests these same three counters one by one; a counter added here belongs there
// too.
std::uint64_t unreconstructedCount(const DwgValidationReport& report) {
  return report.unsupportedEntities + report.unsupportedGeometricEntities +
         report.quarantinedEntities;
}

// The wall time runs from importCadFile to the moment the window handles the result, so it also
// covers preparing the document and waiting for the message. The other figures come from the
// report.
void writeImportPerfLine(const DwgValidationReport& report, std::uint64_t wallMs) {
  platform::writeDebugOutput("[Kalvenor ImportPerf] bridge_ms=" + formatFixed(report.bridgeMs, 2) +
                             " staging_read_ms=" + formatFixed(report.stagingReadMs, 2) +
                             " semantic_index_ms=" + formatFixed(report.semanticIndexMs, 2) +
                             " total_import_ms=" + formatFixed(report.totalImportMs, 2) +
                             " wall_elapsed_ms=" + std::to_string(wallMs) + "\n");
}

// A box of zero width or height passes, so a single point or a straight horizontal line can still
// be fitted. Inverted boxes and NaN bounds fail.
bool hasArea(const Aabb2& box) {
  return box.maxX >= box.minX && box.maxY >= box.minY;
}

// The warning a user must see whatever came of the import: the file was cut short, so the
// drawing holds only part of it (or nothing).
std::string truncationWarning(const DwgValidationReport& report) {
  // The first matching warning wins. An empty string means the file was not cut short, and the
  // callers test for exactly that.
  for (const std::string& warning : report.warnings) {
    if (isDxfTruncationWarning(warning)) return warning;
  }
  return {};
}

// What the status line says of the import: a file cut short is what the user must read there;
// otherwise the summary (which is in the report too).
std::string statusSummary(const DwgValidationReport& report, const std::string& warning) {
  return warning.empty() ? report.summaryText() : warning;
}

}  // namespace

// Runs when the worker's done message arrives. The guard makes a stray or repeated message
// harmless: get() leaves the future invalid, so a second call returns at once. Progress, lock,
// focus and queued drops are then handled the same way for success and failure.
void AppWindow::finishCadImport() {
  if (!cadImport.cadImportProgress.running() || !pendingCadImport.valid()) return;
  DwgAsyncResult result;
  try {
    // The task posts just before it returns, so this may wait for it to finish returning.
    result = pendingCadImport.get();
  } catch (const std::exception& e) {
    // The worker turns an import exception into a failed result itself; this catches what still
    // escapes it, such as a throw while it writes the failure report. The result is then a fresh
    // one holding only the error, with empty source and report paths.
    result.ok = false;
    result.error = e.what();
  } catch (...) {
    result.ok = false;
    result.error = kUnknownAsyncException;
  }
  writeImportPerfLine(result.report, paintState.paintClock() - cadImport.cadImportStartMs);
  DrawingSessionLock lock;
  // Takes the source's session lock out of the window member, leaving importLock empty for the
  // next import. The lock is then either handed to the new tab or released at the end of this
  // method.
  lock.swap(importLock);
  const std::string truncation = truncationWarning(result.report);
  // Ends the running state before either outcome, so a failed publication does not leave
  // importCadFile refusing new imports.
  cadImport.cadImportProgress.finish(result.ok, result.reportPath, truncation);
  cadImport.cadReportIdentity =
      result.reportPath.empty() ? "" : fileIdentityText(result.reportPath);

  if (result.ok)
    publishCadImport(result, lock, truncation);
  else
    rejectCadImport(result, truncation);

  focusCommandLine();
  invalidate();
  // Files dropped while the import ran wait for it; a failed publication must not strand them.
  if (!dropQueue.empty()) host.post(kMsgOpenDroppedFiles);
  // After a failed import or publication this gives up the source file's lock. After success the
  // tab owns that lock, and what is released here is whatever the tab's slot held before the swap.
  lock.release();
}

// Works in a fixed order: choose the bounds and view, publish the prepared document as a tab, move
// the lock over, then activate the tab and report. Until publication succeeds the lock stays with
// the caller, which releases it.
void AppWindow::publishCadImport(DwgAsyncResult& result, DrawingSessionLock& lock,
                                 const std::string& truncation) {
  Document& imported = result.document;
  imported.drafting.turnSnapsOff();

  std::optional<Aabb2> fit;
  // The report's dense bounds come first. Only when they are inverted are the visible bounds
  // computed from the drawing, and that may find nothing, leaving `fit` empty.
  if (hasArea(result.report.denseFitBounds))
    fit = result.report.denseFitBounds;
  else
    fit = visibleBoundsWithXrefsDefault(imported);

  // The view of the tab being left must be read before publishing, which receives it together with
  // the new tab's view.
  const TabView liveView = currentTabView();
  TabView newView{1.0, 0.0, 0.0, 0};
  if (fit) {
    const platform::CanvasRect pane = paneRect(splitView.activePane);
    const ViewFit placed = fitViewToBounds(*fit, pane.width(), pane.height(), kImportFitFill);
    // Without bounds or a valid placement the new view stays at scale 1 on the origin with flags
    // 0; otherwise it also carries over the flags of the view being left.
    if (placed.valid) newView = {placed.scale, placed.centre.x, placed.centre.y, liveView.flags};
  }

  if (cadImport.beforeCadImportPublish) cadImport.beforeCadImportPublish(result);
  commitEditBeforeTabChange();
  std::string error;
  std::uint64_t tab = 0;
  if (result.prepared)
    tab = sessions.publishPrepared(std::move(result.document), std::move(*result.prepared),
                                   result.sourcePath.filename().string(), "", liveView, newView,
                                   &error);
  // Tab 0 means nothing was published, either because publishing failed or because no prepared
  // document came with the result. Returning here skips the lock swap and the tab activation.
  if (tab == 0) {
    statusText = "DWG validated but new document tab failed: " + error;
    return;
  }
  // From here the new tab holds the source's lock. The imported document has been moved out of
  // `result`, so the code below reads `document` instead of `imported`.
  tabLocks[tab].swap(lock);

  // The new drawing's preview; an imported DWG's semantic store has no geometry to sample.
  if (!document.semanticStore && fit)
    RecentPreviewStore::recordDrawing(document.store, result.sourcePath, *fit);
  afterTabActivated(newView);
  document.clearSelection();

  // The report is still intact, since only the document and its prepared part were moved out of
  // the result.
  const DwgValidationReport& report = result.report;
  statusText = "CAD imported in new tab: " + statusSummary(report, truncation) +
               " | report: " + result.reportPath.filename().string();
  if (report.compatibilityRecoveryUsed)
    host.showMessageBox(kRecoveryText, kRecoveryCaption, msg::MessageBoxIcon::kWarning);
  // Counters of 3, 0 and 2 show as 5 records. This box is independent of the recovery box, so a
  // drawing can raise both, one after the other.
  if (const std::uint64_t unreconstructed = unreconstructedCount(report); unreconstructed != 0)
    host.showMessageBox(
        "Some DWG objects could not be fully reconstructed.\n\nUnsupported/quarantined records: " +
            std::to_string(unreconstructed) +
            "\nProprietary proxy/custom objects may require their original CAD object "
            "enabler.\n\nThe validation report identifies the affected source records.\nOriginal "
            "DWG objects were not rewritten.",
        kSourceObjectCaption, msg::MessageBoxIcon::kWarning);
  updateWindowTitle();

  if (fit) {
    boundsOverlay = {*fit, true};
    dropCursorResolution();
    platform::writeDebugOutput("Interactive DWG Extents AABB [" + formatFixed(fit->minX, 3) + ", " +
                               formatFixed(fit->minY, 3) + "] - [" + formatFixed(fit->maxX, 3) +
                               ", " + formatFixed(fit->maxY, 3) + "] | dense fit\n");
    statusText += " | Dense visible fit";
  } else {
    // Turns the overlay off so that bounds from an earlier drawing are not shown over this one.
    boundsOverlay.on = false;
    statusText += " | No visible objects to fit";
  }

  paintState.paintedTextStore.reset();
  if (document.semanticStore) {
    // Uses the start of the import rather than the present time, so a duration measured from it
    // includes the whole import. importCadFile cleared the field when the import began.
    paintState.fastOpenStartMs = cadImport.cadImportStartMs;
    statusText += " | semantic canvas ready (native edit on demand)";
  }
  logMemoryPhase("import_committed");
  if (memoryProfilingEnabled()) host.setTimer(kTimerImportIdleMemory, kImportIdleMemoryPeriodMs);
}

// Creates no tab and leaves the open drawings alone; finishCadImport releases the source's lock
// afterwards.
void AppWindow::rejectCadImport(const DwgAsyncResult& result, const std::string& truncation) {
  const DwgValidationReport& report = result.report;
  statusText = "CAD import rejected: " + result.error + " | " + statusSummary(report, truncation);
  std::string text = "The DWG import could not be completed.\n\n" + result.error;
  // The truncation warning goes into the box as well as the status line, where it replaces the
  // report summary.
  if (!truncation.empty()) text += "\n\n" + truncation;
  if (report.unsupportedEntities != 0 || report.unsupportedGeometricEntities != 0 ||
      report.quarantinedEntities != 0)
    text +=
        "\n\nUnsupported objects were detected. Read the validation report for the exact entity "
        "type and handle. SHX resource loading and DWG object decoding are independent "
        "diagnostics.";
  if (!result.reportPath.empty()) text += "\n\nValidation report: " + result.reportPath.string();
  host.showMessageBox(text, kImportFailedCaption, msg::MessageBoxIcon::kError);
}

// The label follows the drawing active when the timer fires, which need not be the imported one if
// the user has changed tabs.
void AppWindow::onImportIdleMemoryTimer() {
  logMemoryPhase(document.semanticStore ? "semantic_idle" : "native_idle");
}

}  // namespace kv::ui
