// Opening, saving and dropping drawings in the window: the duplicate-open and lock check that
// guards every file, Open in a new tab, the Open and Save As dialogs, Save, and the queue of
// dropped files.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/app_window.h"
#include "app/shell/file_names.h"
#include "app/shell/recent_preview_store.h"
#include "core/io/cad_output.h"
#include "core/path/cad_drawing_extension.h"
#include "document_io/autosave/autosave_marker.h"
#include "document_io/autosave/autosave_names.h"
#include "document_io/native/native_file.h"
#include "render/view/visible_bounds.h"

namespace kv::ui {

namespace msg = platform::ui;

namespace {

// Positions in nativeFilters counted from 1, as the Windows file dialogs report them. Reordering
// that list means changing both constants.
constexpr std::size_t kFilterDxf = 2;
constexpr std::size_t kFilterDwg = 3;

std::vector<msg::FileFilter> nativeFilters() {
  return {{"Kalvenor Binary (*.kvbin)", "*.kvbin"},
          {"AutoCAD DXF (*.dxf)", "*.dxf"},
          {"AutoCAD DWG (*.dwg)", "*.dwg"},
          {"All Files", "*.*"}};
}

std::string fileNameOf(const std::filesystem::path& path) {
  return path.filename().string();
}

// Changes A to Z only, independent of the locale, so the bytes of other characters in a UTF-8 name
// pass through intact.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The extension of the file-name part cut at its first ':', A-Z lower-cased; a name whose
// only dot leads it has none.
std::string droppedExtension(const std::filesystem::path& path) {
  std::string name = fileNameOf(path);
  // Without a colon, find returns npos and substr keeps the whole name. "Plan.DWG:part" is cut to
  // "Plan.DWG" and yields ".dwg".
  name = name.substr(0, name.find(':'));
  return lowerAscii(std::filesystem::path(name).extension().string());
}

}  // namespace

// Returns true only when the lock has been claimed for the path. On false the user has already
// been told why, or the tab holding the drawing has been selected, and the caller just stops.
bool AppWindow::selectIfAlreadyOpen(const std::filesystem::path& path, DrawingSessionLock& lock) {
  const std::string finalPath = finalDrawingPath(path);
  const std::string identity = fileIdentityText(path);
  for (const auto& [id, held] : tabLocks) {
    if (held.count() == 0) continue;
    // The identity catches one file reached by two different paths. An empty text means the value
    // could not be found out, and it must not match, or two unknown files would pass for the same
    // one.
    const bool samePath = !finalPath.empty() && finalPath == held.finalPath();
    const bool sameFile = !identity.empty() && identity == held.identity();
    if (!samePath && !sameFile) continue;
    const std::uint64_t tabId = id;
    switchTab(tabId);
    statusText = "Drawing already open; existing tab selected: " + fileNameOf(path);
    invalidate();
    return false;
  }
  if (importLock.covers(path)) {
    statusText = "Drawing is already being imported in this session";
    invalidate();
    return false;
  }
  std::string reason;
  // Claimed last, so a drawing held by this window leads to its tab and not to a lock warning.
  if (!lock.claim(path, &reason)) {
    statusText = "Drawing already open or locked: " + fileNameOf(path) + " | " + reason;
    invalidate();
    host.showMessageBox(statusText, kFileAlreadyOpenCaption, msg::MessageBoxIcon::kWarning);
    return false;
  }
  return true;
}

void AppWindow::openInNewTab(const std::filesystem::path& path) {
  // The local lock releases whatever it still holds when this returns.
  DrawingSessionLock lock;
  if (!selectIfAlreadyOpen(path, lock)) return;
  Document loaded;
  std::string reason;
  // Read into a separate document, so a failed load leaves the current tab as it was.
  if (!openKvbinFile(loaded, path, &reason)) {
    statusText = "Load error: " + reason;
    invalidate();
    return;
  }
  // Opening an autosave that is still current uses it up.
  if (isAutosaveCurrent(path, autoBackupDirectory())) {
    std::error_code error;
    std::filesystem::remove(autosaveMarkerPath(path), error);
  }
  // Waits until the load has succeeded, but must come before openTab, which takes the outgoing
  // tab's view and makes the new tab current.
  commitEditBeforeTabChange();
  const std::string name = fileNameOf(path);
  const std::uint64_t id =
      sessions.openTab(std::move(loaded), name, path.string(), currentTabView(), kDefaultTabView,
                       "Loaded " + name, &reason);
  if (id == 0) {
    statusText = "Load session error: " + reason;
    invalidate();
    return;
  }
  // The lock changes hands only once the tab exists; every earlier return lets the local one
  // release the file.
  tabLocks[id].swap(lock);
  afterTabActivated(kDefaultTabView);
  if (const std::optional<Aabb2> bounds = visibleBoundsWithXrefs(document, false, false))
    RecentPreviewStore::recordDrawing(document.store, path, *bounds);
  statusText = "Loaded in new tab: " + name;
  updateWindowTitle();
  invalidate();
}

void AppWindow::openWithDialog() {
  const std::optional<msg::FileChoice> choice =
      host.chooseFileToOpen({"Open", nativeFilters(), "", ""});
  if (!choice) return;
  const std::filesystem::path path(choice->path);
  // The "All Files" filter lets any name through the dialog, so the extension is checked here as
  // well.
  if (!isDrawingFileExtension(path)) {
    statusText = "OPEN supports .kvbin, .dwg and .dxf";
    invalidate();
    return;
  }
  if (isCadDrawingExtension(path) == kCadDrawingNone)
    openInNewTab(path);
  else
    importCadFile(path);
}

void AppWindow::openDroppedFiles() {
  while (!dropQueue.empty()) {
    // The extension is read before the entry is removed, so a drawing that must wait stays at the
    // front. Files behind it wait too, which keeps the order of the drop.
    const std::string extension = droppedExtension(dropQueue.front());
    // A drawing to import waits for the import now running; its end posts the queue again.
    if ((extension == ".dwg" || extension == ".dxf") && cadImport.cadImportProgress.running())
      return;
    const std::filesystem::path path = std::move(dropQueue.front());
    dropQueue.pop_front();
    if (extension != ".kvbin" && extension != ".dwg" && extension != ".dxf") continue;
    std::error_code error;
    // With the error_code overload a failed query returns false instead of throwing, and the file
    // is rejected like a missing one.
    if (!std::filesystem::is_regular_file(path, error)) {
      statusText = "Drop rejected: file missing or not regular: " + fileNameOf(path);
      invalidate();
      continue;
    }
    if (extension == ".kvbin") {
      openInNewTab(path);
      continue;
    }
    importCadFile(path);
  }
}

bool AppWindow::save() {
  const DocumentTab* active = sessions.findTab();
  if (!active || active->path.empty()) {
    saveAs();
    // saveAs reports nothing, so success is judged by whether the tab now has a path. A cancelled
    // dialog, a failed write or a DXF or DWG export leaves it empty and gives false.
    return !activeTabPath().empty();
  }
  if (activeTabState() != nullptr) {
    std::string error;
    const bool published = publishXrefSource(&error);
    statusText = published ? "XREF source saved and host references refreshed"
                           : "XREF source save failed: " + error;
    invalidate();
    return published;
  }
  const std::filesystem::path path(active->path);
  std::string reason;
  const bool saved = document.saveNativeFile(path, &reason);
  if (saved) {
    sessions.recordSaved("", "");
    statusText = "Saved: " + fileNameOf(path);
    updateWindowTitle();
  } else {
    statusText = "Save error: " + reason;
  }
  invalidate();
  return saved;
}

void AppWindow::saveAs() {
  const DocumentTab* active = sessions.findTab();
  const std::uint64_t activeId = active ? active->id : 0;
  // Copied, because recordSaved updates the tab and the test for a first save near the end needs
  // the old path.
  const std::string tabPath = active ? active->path : std::string();
  const std::string proposal =
      defaultSaveFileName(tabPath, active ? active->displayName : std::string(kUntitledTabName));
  const std::optional<msg::FileChoice> choice =
      host.chooseFileToSave({"Save As", nativeFilters(), proposal, "kvbin"});
  if (!choice) return;
  // Captures taken while the drawing was unsaved follow it beside its first native file.
  const std::filesystem::path archiveBefore = reviewArchiveFolder();
  std::filesystem::path target(choice->path);
  // Choosing the DXF filter while the name still ends in .kvbin turns "plan.kvbin" into
  // "plan.dxf". Any other extension the user typed is kept.
  if ((choice->filterIndex == kFilterDxf || choice->filterIndex == kFilterDwg) &&
      lowerAscii(target.extension().string()) == ".kvbin")
    target.replace_extension(choice->filterIndex == kFilterDxf ? ".dxf" : ".dwg");

  // Every mutex the new lock still holds when this returns is released with it.
  DrawingSessionLock claimed;
  const auto held = tabLocks.find(activeId);
  // Saving onto the tab's own file has to skip the check below, which would find this very tab and
  // refuse the save as already open.
  const bool coveredAlready = held != tabLocks.end() && held->second.covers(target);
  if (!coveredAlready && !selectIfAlreadyOpen(target, claimed)) return;

  const std::string name = fileNameOf(target);
  // The extension decides the format, not the chosen filter.
  const CadSaveFormat format = cadSaveFormatFromExtension(target);
  std::string reason;
  const bool written = format == CadSaveFormat::kNative ? document.saveNativeFile(target, &reason)
                                                        : document.saveAsCadFile(target, &reason);
  if (!written) {
    statusText = "Save error: " + reason;
  } else if (format != CadSaveFormat::kNative) {
    // Interchange output leaves the tab as it was, unsaved changes included.
    statusText = "CAD interchange exported: " + name +
                 " (keep KVBIN for original blocks/XREF/revisions; not marked saved)";
  } else {
    // Swapped only after a native write succeeded. The tab's former lock then sits in the local
    // variable and is released on return; after a failure or an export the tab keeps the lock it
    // had.
    if (!coveredAlready && activeId != 0) tabLocks[activeId].swap(claimed);
    sessions.recordSaved(target.string(), name);
    statusText = "Saved: " + name;
    if (tabPath.empty()) migrateReviewArchive(archiveBefore, reviewArchiveFolder());
    updateWindowTitle();
  }
  invalidate();
}

// The ids are gathered first because switching and saving change the sessions being walked. The
// first tab that cannot be selected or saved, a cancelled Save As included, ends the run with the
// remaining tabs still unsaved.
bool AppWindow::saveAllTabs() {
  std::vector<std::uint64_t> dirty;
  for (const DocumentTab& tab : sessions.tabs())
    if (tab.hasUnsavedChanges()) dirty.push_back(tab.id);
  for (const std::uint64_t id : dirty) {
    if (!switchTab(id) || !save()) return false;
  }
  return true;
}

}  // namespace kv::ui
