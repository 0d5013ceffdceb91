// The side panel's LISP library record, filled from the window's library state for each frame:
// the scripts, the folder, the panel's rows and the conflict prompt.
#include <string>

#include "app/app_window.h"

namespace kv::ui {

// Refills one record that lives as long as the window and returns a reference to it. The scripts
// are not copied: the record points at the library's own list, so it shows that list's current
// content and has to be refilled after changes to the other fields.
const LispLibraryView& AppWindow::updateLispLibraryView() {
  LispLibraryView& view = lispHost.lispLibraryView;
  view.entries = &lispHost.lispLibrary.entries;
  view.folder = lispHost.lispLibraryFolder.string();
  view.lispViewActive = lispHost.lispPanelShown;
  view.firstRow = lispHost.lispFirstRow;
  view.selectedId = lispHost.lispSelectedId;
  view.keyCapture = lispHost.lispKeyCapture;
  // Reset before the early return, or a settled conflict's text and buttons would stay from the
  // frame before.
  view.collisionMessage.clear();
  view.offerKeepCad = false;
  view.offerNextCandidate = false;
  if (!lispHost.pendingLispConflict) return view;
  const LispCommandConflict& conflict = *lispHost.pendingLispConflict;
  view.collisionMessage =
      "LISP command '" + conflict.name + "' also exists as a CAD command or in another LISP.\n\n";
  if (!conflict.providerIds.empty()) {
    // The stored position counts from 0 and the text from 1, so the first of two scripts reads
    // "(1/2)".
    const std::size_t shown = lispHost.lispConflictProvider % conflict.providerIds.size();
    if (const LispLibraryEntry* entry = lispHost.lispLibrary.findById(conflict.providerIds[shown]))
      view.collisionMessage += "Provider: " + entry->name + " (" + std::to_string(shown + 1) + "/" +
                               std::to_string(conflict.providerIds.size()) + ")\n";
  }
  view.collisionMessage += "Choose authority below, then enter the command again.";
  view.offerKeepCad = conflict.reservedByCad;
  view.offerNextCandidate = conflict.providerIds.size() >= 2;
  return view;
}

}  // namespace kv::ui
