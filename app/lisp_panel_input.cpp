// The properties page's Object and LISP tabs, the LISP library view's presses (the conflict
// card, the folder buttons, the script rows and the selected script's buttons) and the shortcut
// capture its Set Key button starts. The rectangles are those the view is painted with.
#include <algorithm>
#include <optional>
#include <string>

#include "app/app_window.h"
#include "app/shell/layout/layout.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "platform/ui/virtual_keys.h"

namespace kv::ui {
namespace {

bool pressedOn(const platform::CanvasRect& rect, float x, float y) {
  // The inclusive test could accept a point at the corner of a zero-size rectangle, so empty
  // rectangles are ruled out first.
  return !rect.isEmpty() && containsInclusive(rect, x, y);
}

// The listing position of the script with this id; none for 0 or a script no longer listed.
std::optional<std::size_t> lispEntryIndex(const LispLibrary& library, std::uint64_t id) {
  if (id == 0) return std::nullopt;
  const auto found = std::find_if(library.entries.begin(), library.entries.end(),
                                  [&](const LispLibraryEntry& e) { return e.id == id; });
  if (found == library.entries.end()) return std::nullopt;
  return static_cast<std::size_t>(found - library.entries.begin());
}

}  // namespace

// Lays the panel out again from the current list, scroll position and selection, and tests the
// press against that. The tabs come first, then the conflict card if one is pending, then the
// folder buttons, the rows and the selected script's buttons; the first hit ends the search.
void AppWindow::clickLispLibraryView(float x, float y) {
  const std::vector<LispLibraryEntry>& entries = lispHost.lispLibrary.entries;
  const std::optional<std::size_t> selected =
      lispEntryIndex(lispHost.lispLibrary, lispHost.lispSelectedId);
  // Limits the stored row to the list's length, so a list that has become shorter doesn't give a
  // start beyond its end.
  const std::size_t first =
      static_cast<std::size_t>(std::min<std::uint64_t>(lispHost.lispFirstRow, entries.size()));
  const LispLibraryPanelLayout page =
      layoutLispPanel(layout.sidePanel, entries.size(), first, selected);
  // Both tabs are tested before the check that the LISP page is shown, since they must work from
  // either page.
  if (pressedOn(page.objectTab, x, y)) {
    lispHost.lispPanelShown = false;
    lispHost.lispExpandedId = 0;
    statusText = "Properties: Object";
    invalidate();
    return;
  }
  if (pressedOn(page.lispTab, x, y)) {
    lispHost.lispPanelShown = true;
    statusText = "Properties: LISP Library";
    invalidate();
    return;
  }
  if (!lispHost.lispPanelShown) return;
  // While a conflict waits, the card takes the press even when it misses the card's rows; folder,
  // row and script buttons don't react until it is settled.
  if (lispHost.pendingLispConflict) {
    clickLispConflictCard(page, x, y);
    return;
  }
  if (pressedOn(page.openFolderButton, x, y)) {
    openLispLibraryFolder();
    return;
  }
  if (pressedOn(page.folderBox, x, y)) {
    statusText = "LISP folder: " + lispHost.lispLibraryFolder.string();
    invalidate();
    return;
  }
  if (pressedOn(page.rescanButton, x, y)) {
    indexLispLibrary();
    invalidate();
    return;
  }
  for (const LispPanelRow& row : page.rows) {
    // The row's index is valid because the layout was just built from this same list; nothing
    // between the two may change the entries.
    const LispLibraryEntry& entry = entries[row.entry];
    if (pressedOn(row.row, x, y)) {
      lispHost.lispSelectedId = entry.id;
      // Pressing the expanded script folds it, pressing another moves the expansion there: with 7
      // expanded, a press on 7 gives 0 and a press on 9 gives 9.
      lispHost.lispExpandedId = lispHost.lispExpandedId == entry.id ? 0 : entry.id;
      statusText = "LISP: " + entry.name +
                   (lispHost.lispExpandedId != 0 ? " \xC2\xB7 comments expanded"
                                                 : " \xC2\xB7 comments collapsed");
      invalidate();
      return;
    }
    // A press on the comment area selects the script but leaves the expansion alone, so reading
    // the comments doesn't fold them.
    if (pressedOn(row.detail, x, y)) {
      lispHost.lispSelectedId = entry.id;
      invalidate();
      return;
    }
  }
  // The remaining buttons belong to the selected script, as it was when the press arrived.
  if (!selected) return;
  const LispLibraryEntry& entry = entries[*selected];
  if (pressedOn(page.loadButton, x, y)) {
    pressLispLoadButton(entry);
    return;
  }
  if (pressedOn(page.setKeyButton, x, y)) {
    // Only arms the capture. captureLispShortcutKey takes the keys from here and looks the script
    // up by the selected id at that time, not by the one named in the prompt.
    lispHost.lispKeyCapture = true;
    statusText = "Press the shortcut for " + entry.name + " (Esc cancels)";
    invalidate();
  }
}

void AppWindow::clickLispConflictCard(const LispLibraryPanelLayout& page, float x, float y) {
  constexpr LispConflictChoice kChoices[] = {
      LispConflictChoice::kCad, LispConflictChoice::kUseShownScript,
      LispConflictChoice::kSwitchShownScriptOff, LispConflictChoice::kNextScript};
  // The position of a row picks the choice, so the layout's rows must keep the order of kChoices
  // and number no more than its four entries.
  for (std::size_t k = 0; k < page.decisionRows.size(); ++k)
    if (pressedOn(page.decisionRows[k], x, y)) {
      decideLispConflict(kChoices[k]);
      return;
    }
}

void AppWindow::pressLispLoadButton(const LispLibraryEntry& entry) {
  // The switch may rebuild the list; the script is found again by its id and named from a copy.
  const std::uint64_t id = entry.id;
  const std::string name = entry.name;
  // Read before the switch, which changes this same entry; the comparison with nowOn tells a
  // rejected load from a successful one.
  const bool wasOn = entry.active;
  const LispSwitchOutcome outcome = switchLispScript(id, !wasOn);
  // Leaves the status text as the switch or the worker load set it, because neither "loaded" nor
  // "unloaded" would be known to be true.
  if (outcome == LispSwitchOutcome::kRefused || !lispHost.lispWorkerReady) return;
  const LispLibraryEntry* after = lispHost.lispLibrary.findById(id);
  const bool nowOn = after && after->active;
  // The script was to go on but is off or gone after the worker load, which is taken as a
  // rejection.
  if (!wasOn && !nowOn) {
    statusText = "LISP rejected by worker: " + name;
  } else {
    statusText = name + (nowOn ? " loaded" : " unloaded");
    if (outcome == LispSwitchOutcome::kStateNotSaved) statusText += " \xC2\xB7 state save warning";
  }
  invalidate();
}

// True means the key was taken and must not act as an ordinary key; false means no capture is
// running. Escape ends the capture, a modifier alone keeps it waiting, and any other named key
// ends it, whether or not a script can be found for it.
bool AppWindow::captureLispShortcutKey(std::uint32_t key, bool ctrl, bool alt, bool shift) {
  if (!lispHost.lispKeyCapture) return false;
  if (key == platform::ui::kVkEscape) {
    lispHost.lispKeyCapture = false;
    statusText = "LISP key binding cancelled";
    invalidate();
    return true;
  }
  const std::string keyName = formatKeyName(key, ctrl, alt, shift);
  if (keyName.empty()) return true;  // a modifier on its own: the capture goes on
  lispHost.lispKeyCapture = false;
  LispLibraryEntry* selected = lispHost.lispLibrary.findById(lispHost.lispSelectedId);
  if (!selected) {
    statusText = "Select a LISP before assigning a shortcut";
    invalidate();
    return true;
  }
  // A key runs one script: whoever held it before gives it up.
  for (LispLibraryEntry& other : lispHost.lispLibrary.entries)
    if (other.shortcut == keyName) other.shortcut.clear();
  // Set after the loop, because the selected script may already hold this key and the loop would
  // clear it again.
  selected->shortcut = keyName;
  const std::filesystem::path state = lispStatePath();
  const bool saved = !state.empty() && lispHost.lispLibrary.saveState(state);
  statusText = "LISP shortcut: " + keyName + (saved ? "" : " \xC2\xB7 state save warning");
  invalidate();
  return true;
}

}  // namespace kv::ui
