// The Drawing Binder page's buttons: adding, ordering, removing and clearing drawings, the plot
// style, and exporting the set beside its first drawing.
#include <algorithm>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "core/path/cad_drawing_extension.h"
#include "kalvgit/nonce.h"

namespace kv::ui {
namespace {

// handleBinderPanelKey switches on these raw numbers, so they must stay equal to the codes its
// callers pass. A code not listed changes no sheet but still ends in a new layout and repaint.
enum BinderPanelAction : unsigned {
  kBinderMoveUp = 2,
  kBinderMoveDown = 3,
  kBinderRemove = 4,
  kBinderClear = 7,
  kBinderScrollUp = 10,
  kBinderScrollDown = 11,
  kBinderAddDrawings = 13,
  kBinderChangeStyle = 14,
  kBinderExportPdfBook = 15,
  kBinderExportCadSet = 16,
  kBinderAddActive = 17,
};

// Must match the number of drawing_binder::Style values, since the style button casts a number
// from 0 to 3 straight to that type; after 3 it starts again at 0.
constexpr std::size_t kBinderStyleCount = 4;
constexpr std::size_t kBinderExportNonceChars = 12;

}  // namespace

// Changes the batch and the selected index together, so that the selection stays on a sheet that
// exists, then brings the scroll into line and lays the page out again.
void AppWindow::handleBinderPanelKey(unsigned action) {
  drawing_binder::Batch& batch = versionProject.versionStore.binder;
  std::size_t& selected = versionProject.versionStore.selectedSheet;
  const std::size_t count = batch.files.size();
  // The stored selection may lie past the end: 5 in a list of 3 becomes 2. An empty list gives 0,
  // which is no valid index, so the cases below must still check count.
  const std::size_t sel = count == 0 ? 0 : std::min(selected, count - 1);
  switch (action) {
    case kBinderMoveUp:
      if (sel > 0 && count != 0 && batch.move(sel, sel - 1)) {
        selected = sel - 1;
        statusText = "Binder: moved sheet up";
      }
      break;
    case kBinderMoveDown:
      // Written as an addition so that an empty list fails the test too; count - 1 would wrap
      // around to a huge number.
      if (sel + 1 < count && batch.move(sel, sel + 1)) {
        selected = sel + 1;
        statusText = "Binder: moved sheet down";
      }
      break;
    case kBinderRemove:
      if (count != 0) {
        batch.files.erase(batch.files.begin() + static_cast<std::ptrdiff_t>(sel));
        // The selection moves to the sheet that took the removed one's place, or to the new last
        // one: removing index 2 of 3 selects 1.
        selected = batch.files.empty() ? 0 : std::min(sel, batch.files.size() - 1);
        statusText = "Binder: sheet removed";
      }
      break;
    case kBinderClear:
      batch.files.clear();
      selected = 0;
      versionProject.versionStore.binderScroll = 0;
      statusText = "Binder: list cleared (source files untouched)";
      break;
    case kBinderScrollUp:
      if (versionProject.versionStore.binderScroll > 0) --versionProject.versionStore.binderScroll;
      break;
    case kBinderScrollDown: {
      const auto rows = static_cast<std::size_t>(binderVisibleRows(toPixelRect(layout.canvas)));
      // Stops once the last sheet is in view: with 10 sheets and 4 rows the scroll goes no further
      // than 6.
      if (rows > 0 && versionProject.versionStore.binderScroll + rows < count)
        ++versionProject.versionStore.binderScroll;
      break;
    }
    case kBinderAddDrawings:
      addBinderDrawings();
      break;
    case kBinderChangeStyle:
      batch.style = static_cast<drawing_binder::Style>((static_cast<std::size_t>(batch.style) + 1) %
                                                       kBinderStyleCount);
      statusText = "Binder plot style: " + std::string(drawing_binder::styleName(batch.style));
      break;
    case kBinderExportPdfBook:
    case kBinderExportCadSet:
      exportBinderSet(action == kBinderExportPdfBook);
      break;
    case kBinderAddActive: {
      const drawing_binder::Result added = batch.addFiles({activeTabPath()});
      if (added.ok) selected = batch.files.size() - 1;
      statusText = "Binder: " + added.message;
      break;
    }
    default:
      break;
  }
  // Runs after the scroll actions as well, so scrolling stops where the selected sheet would leave
  // the view.
  keepBinderSelectionVisible();
  updateLayout();
  invalidate();
}

// Moves the scroll as little as needed to show the selected sheet. With 10 sheets, 4 rows,
// selection 7 and scroll 2, the distance 5 is too far, so the scroll becomes 4 and rows 4 to 7
// show.
void AppWindow::keepBinderSelectionVisible() {
  const std::size_t count = versionProject.versionStore.binder.files.size();
  const auto rows = static_cast<std::size_t>(binderVisibleRows(toPixelRect(layout.canvas)));
  std::size_t& first = versionProject.versionStore.binderScroll;
  if (count == 0 || rows == 0) {
    first = 0;
    return;
  }
  const std::size_t target = std::min(versionProject.versionStore.selectedSheet, count - 1);
  const std::size_t maxFirst = count > rows ? count - rows : 0;
  std::size_t visible = std::min(first, maxFirst);
  if (target < visible) {
    first = std::min(target, maxFirst);
    return;
  }
  // The case above has already returned for a target before the first row, so this unsigned
  // subtraction can't wrap.
  if (target - visible >= rows) visible = target - rows + 1;
  first = std::min(visible, maxFirst);
}

void AppWindow::addBinderDrawings() {
  platform::ui::FileDialogRequest request;
  request.title = "Add drawings";
  request.filters = {{"CAD drawings (*.dwg;*.dxf;*.kvbin)", "*.dwg;*.dxf;*.kvbin"}};
  request.multiple = true;
  const std::optional<platform::ui::FileChoice> choice = host.chooseFileToOpen(request);
  if (!choice) return;
  std::vector<std::filesystem::path> paths(choice->paths.begin(), choice->paths.end());
  // Falls back to the single path when the dialog filled no list.
  if (paths.empty()) paths.emplace_back(choice->path);
  drawing_binder::Batch& batch = versionProject.versionStore.binder;
  const drawing_binder::Result added = batch.addFiles(paths);
  // A refused addition keeps the old selection, while the message is shown in both cases.
  if (added.ok) versionProject.versionStore.selectedSheet = batch.files.size() - 1;
  statusText = "Binder: " + added.message;
}

void AppWindow::exportBinderSet(bool withPdf) {
  const drawing_binder::Batch& batch = versionProject.versionStore.binder;
  if (batch.files.empty()) {
    statusText = "Binder: add drawings first";
    return;
  }
  const std::string nonce = kalvgit::makeNonce();
  // An empty nonce means that no random bytes were to be had. Going on would give each export the
  // same folder name.
  if (nonce.empty()) {
    statusText = "Binder: random source unavailable";
    return;
  }
  // The folder lies beside the first sheet, so reordering the list can change where the set is
  // written. Part of the nonce keeps the names of separate exports apart.
  const std::filesystem::path destination =
      batch.files.front().parent_path() /
      ("KalvBinder-" + nonce.substr(0, kBinderExportNonceChars));
  const drawing_binder::Result exported = batch.exportSet(destination, withPdf);
  statusText = "Binder: " + exported.message;
  // The escaped bytes are a middle dot in UTF-8, written out so that the source file's encoding
  // doesn't matter.
  if (exported.ok) statusText += " \xC2\xB7 " + destination.string();
}

}  // namespace kv::ui
