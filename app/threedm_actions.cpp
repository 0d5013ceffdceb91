// IMPORT3DM, EXPORT3DM and ORTHO5 in the window: the file dialogs, the 3DM import merged into
// the active drawing with progress, the flat export of the drawing, and the five-view layout.
// The tab keeps its own path: the drawing is still saved as a drawing, never over the model.
#include <string>

#include "app/app_window.h"
#include "app/shell/recent_preview_store.h"
#include "document/flatten_document.h"
#include "exchange/threedm/threedm_export.h"
#include "exchange/threedm/threedm_import.h"
#include "exchange/threedm/threedm_ortho5.h"
#include "render/view/visible_bounds.h"

namespace kv::ui {
namespace {

// The library the bridge writes through, named on the status line after an export.
constexpr char kThreeDmLibraryLabel[] = "openNURBS via rhino3dm 8.35.0";
// A floor for the label height: a document text height of 10 gives labels of 25, and one of 40
// stays 40.
constexpr double kOrtho5MinDialogLabelHeight = 25.0;

std::vector<platform::ui::FileFilter> threeDmFilters() {
  return {{"Rhino 3DM (*.3dm)", "*.3dm"}, {"All Files", "*.*"}};
}

std::string threeDmStatusCount(std::uint64_t value) {
  return std::to_string(value);
}

}  // namespace

// Merges the chosen model into the current document; a cancelled dialog returns before anything is
// touched. Success and failure both run through the same closing steps, so the progress begun here
// is ended either way.
void AppWindow::importThreeDm() {
  const std::optional<platform::ui::FileChoice> choice =
      host.chooseFileToOpen({"Import 3DM", threeDmFilters(), "", "3dm"});
  if (!choice) return;
  // The dialog's path is read as UTF-8; building the path from the plain string would use the
  // system code page on Windows and spoil names outside it.
  const std::filesystem::path path = std::filesystem::u8path(choice->path);
  const ThreeDmOptions options;
  ThreeDmImportReport report;
  std::string error;
  beginProgress("Preparing complete Rhino model import", 0.08f);
  updateProgress("Reading all Rhino model objects and block definitions", 0.35f);
  const bool imported = ThreeDmIO::importFile(document, path, options, &report, &error);
  // Holds the result until endProgress has run, so that nothing the progress calls may put on the
  // status line replaces it.
  std::string line;
  if (imported) {
    document.clearSelection();
    // Without visible bounds no recent preview is recorded, but the import still counts as done
    // and the view is still zoomed.
    if (const std::optional<Aabb2> bounds = visibleBoundsWithXrefs(document, false, false))
      RecentPreviewStore::recordDrawing(document.store, path, *bounds);
    zoomExtents();
    line = "3DM model: " + threeDmStatusCount(report.directEntityCount) + " direct, " +
           threeDmStatusCount(report.definitionCount) + " block defs, " +
           threeDmStatusCount(report.instanceCount) + " instances; " +
           threeDmStatusCount(report.proxyObjectCount) + " XY wireframe proxies, " +
           threeDmStatusCount(report.unsupportedCount) + " unsupported";
  } else {
    line = "3DM import error: " + error;
  }
  updateProgress("Finalizing complete 3DM object graph", 0.92f);
  endProgress();
  statusText = line;
  invalidate();
}

// Writes a flattened store made from the document instead of the document itself, and leaves the
// tab's path alone. Both outcomes end on the status line, with the error text filled in by the
// exporter.
void AppWindow::exportThreeDm() {
  const std::optional<platform::ui::FileChoice> choice =
      host.chooseFileToSave({"Export 3DM", threeDmFilters(), "drawing.3dm", "3dm"});
  if (!choice) return;
  std::string error;
  bool exported = false;
  {
    // The block ends the life of the flattened store as soon as the file is written, since for a
    // large drawing it can take much memory.
    GeometryStore flat = flattenDocument(document);
    exported =
        exportThreeDmFile(flat, std::filesystem::u8path(choice->path), ThreeDmOptions{}, &error);
  }
  statusText = exported ? std::string("3DM exported (") + kThreeDmLibraryLabel + ")"
                        : "3DM export error: " + error;
  invalidate();
}

// Reads a 3DM file and puts its projected views with labels into the current document. The view is
// zoomed only on success; on failure the status line shows the error and the view stays as it was.
void AppWindow::runOrtho5() {
  const std::optional<platform::ui::FileChoice> choice =
      host.chooseFileToOpen({"ORTHO5", threeDmFilters(), "", "3dm"});
  if (!choice) return;
  Ortho5Options options;
  options.spacing = 0.0;
  options.labels = true;
  // The labels follow the document's text height but never go below the floor set at the top of
  // the file.
  options.labelHeight = std::max(document.textHeight, kOrtho5MinDialogLabelHeight);
  Ortho5Report report;
  std::string error;
  if (importOrtho5FromThreeDm(document, std::filesystem::u8path(choice->path), options,
                              ThreeDmOptions{}, &report, &error)) {
    zoomExtents();
    statusText = "ORTHO5: " + threeDmStatusCount(report.entityCount) + " projected entities + " +
                 threeDmStatusCount(report.labelCount) + " labels";
  } else {
    statusText = "ORTHO5 error: " + error;
  }
  invalidate();
}

}  // namespace kv::ui
