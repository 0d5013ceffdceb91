// IMPORTSVG, EXPORTSVG, IMPORTPDF and IMPORTAI in the window: the file dialogs, the import with
// its progress texts, the report box of what it could not carry over, and the fitted view.
#include <string>

#include "app/app_window.h"
#include "exchange/artwork/artwork_import.h"
#include "exchange/svg/svg_export.h"
#include "exchange/svg/svg_import.h"
#include "render/view/visible_bounds.h"

namespace kv::ui {
namespace {

constexpr double kArtworkFitFill = 0.9;
// Only what is visible and plottable goes into an exported SVG.
constexpr std::uint16_t kSvgExportOptions = 257;

std::vector<platform::ui::FileFilter> svgFilters() {
  return {{"Scalable Vector Graphics (*.svg)", "*.svg"}, {"All Files", "*.*"}};
}

// Puts each item on its own "- " line under the heading. An empty list would give a bare heading,
// so both callers check for items first.
std::string limitationList(const char* heading, const std::vector<std::string>& items) {
  std::string text = std::string(heading) + "\n\n";
  for (const std::string& item : items)
    text += "- " + item + "\n";
  return text;
}

}  // namespace

void AppWindow::importSvg() {
  const std::optional<platform::ui::FileChoice> choice =
      host.chooseFileToOpen({"Import SVG", svgFilters(), "", "svg"});
  if (!choice) return;
  const std::filesystem::path path = std::filesystem::u8path(choice->path);
  beginProgress("Preparing SVG import", 0.08f);
  updateProgress("Resolving SVG definitions / <use> instances", 0.35f);
  SvgImportReport report;
  std::string error;
  const bool imported = importSvgFile(document, path, &report, &error);
  updateProgress("Finalizing SVG geometry", 0.92f);
  // Ended before the result is looked at, so success and failure both close the progress display
  // ahead of any message box.
  endProgress();
  if (imported) {
    // Only a successful import gives the tab the file's path; after a failure the tab keeps its
    // path and the view its place.
    setActiveTabPath(path);
    // The cursor was resolved against the drawing before the import, so both its resolution and
    // its known point are dropped.
    dropCursorResolution();
    cursorDrawingPointKnown = false;
    statusText = "SVG imported: " + std::to_string(report.entities) + " entities";
    // The fit covers everything visible, references included; when there are no bounds, the view
    // stays.
    if (const std::optional<Aabb2> bounds = visibleBoundsWithXrefsDefault(document))
      fitActivePane(*bounds, kArtworkFitFill);
    if (!report.warnings.empty()) {
      host.showMessageBox(
          limitationList("SVG import completed with these limitations:", report.warnings),
          "SVG safe import report", platform::ui::MessageBoxIcon::kInformation);
    }
  } else {
    statusText = "SVG import failed: " + error;
    host.showMessageBox(statusText, "SVG safe import", platform::ui::MessageBoxIcon::kError);
  }
  invalidate();
}

void AppWindow::exportSvg() {
  const std::optional<platform::ui::FileChoice> choice =
      host.chooseFileToSave({"Export SVG", svgFilters(), "drawing.svg", "svg"});
  if (!choice) return;
  const std::filesystem::path path = std::filesystem::u8path(choice->path);
  std::string error;
  // Success names just the file, while failure shows the exporter's own error text.
  statusText = exportSvgFile(document, path, kSvgExportOptions, &error)
                   ? "SVG exported: " + path.filename().string()
                   : "SVG export failed: " + error;
  invalidate();
}

// The flag changes only the wording, the filter order and the default extension. Both kinds go
// through the same importArtworkFile call, which is not told which command was used.
void AppWindow::importArtwork(bool ai) {
  std::vector<platform::ui::FileFilter> filters = {{"Illustrator AI (*.ai)", "*.ai"},
                                                   {"PDF (*.pdf)", "*.pdf"}};
  // Puts the command's own file type first in the list while still offering the other.
  if (!ai) std::swap(filters[0], filters[1]);
  const std::optional<platform::ui::FileChoice> choice =
      host.chooseFileToOpen({ai ? "Import AI" : "Import PDF", filters, "", ai ? "ai" : "pdf"});
  if (!choice) return;
  const std::filesystem::path path = std::filesystem::u8path(choice->path);
  beginProgress(ai ? "Preparing AI import" : "Preparing PDF import", 0.08f);
  updateProgress(ai ? "Reading AI artwork" : "Reading PDF pages / Form XObjects", 0.35f);
  ArtworkImportReport report;
  std::string error;
  const bool imported = importArtworkFile(document, path, &report, &error);
  updateProgress("Finalizing imported artwork", 0.92f);
  endProgress();
  if (imported) {
    setActiveTabPath(path);
    dropCursorResolution();
    cursorDrawingPointKnown = false;
    // The imported paths, regions and texts end up selected; the curve prototypes, selected as
    // block instances, do not count.
    Aabb2 added = Aabb2::empty();
    for (const std::uint64_t id : document.selectedEntities)
      added.include(document.store.entityBounds(id));
    // The box starts out empty and grows with each selected entity. If no entity was selected, it
    // stays invalid and the view is left alone, since there is nothing to frame.
    if (added.isValid()) fitActivePane(added, kArtworkFitFill);
    statusText =
        "Imported " + std::to_string(report.objectsImported) + " objects; lineweight removed";
  } else {
    statusText = "PDF / AI import failed: " + error;
  }
  // The outcome stays on screen behind its box; the line then returns to "Ready".
  host.repaintNow();
  // A failure shows the bare error, as the status line already carries the prefixed text. A
  // success opens a box only when there are notes to report.
  if (!imported) {
    host.showMessageBox(error, "PDF / AI import", platform::ui::MessageBoxIcon::kError);
  } else if (!report.notes.empty()) {
    host.showMessageBox(limitationList("Import completed with these limitations:", report.notes),
                        "PDF / AI import report", platform::ui::MessageBoxIcon::kInformation);
  }
  statusText = "Ready";
  invalidate();
}

}  // namespace kv::ui
