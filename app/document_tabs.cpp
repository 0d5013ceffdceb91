// The window's document tabs: new, switch, close and Ctrl+Tab over the session manager, with
// the drawing locks and reference-edit records kept per tab, and the version-store project
// that follows the active drawing.
#include <filesystem>
#include <string>

#include "app/app_window.h"
#include "kalvgit/project_paths.h"
#include "kalvgit/repository.h"

namespace kv::ui {

namespace {

// Moves the window between drawings and keeps its per-tab records in step. Opening, switching and
// closing the active tab take the same path: unfinished edits are committed on the old drawing,
// the session manager changes the active tab, and afterTabActivated then shows the new view and
// lets the version project follow the new file. The later steps ask sessions for the active tab,
// so they depend on that change having succeeded. A failed session call puts its reason in
// statusText and skips the view change.
std::string displayNameOf(const DocumentTab* tab) {
  return tab && !tab->displayName.empty() ? tab->displayName : std::string(kUntitledTabName);
}

}  // namespace

TabView AppWindow::currentTabView() const {
  // The grid switch travels as flags 0 or 1; activateDocumentView reads any nonzero value as a
  // visible grid.
  return TabView{viewScale, viewCentre.x, viewCentre.y,
                 static_cast<std::uint8_t>(chromeState.gridVisible)};
}

std::filesystem::path AppWindow::activeTabPath() const {
  const DocumentTab* active = sessions.findTab();
  return active ? std::filesystem::path(active->path) : std::filesystem::path();
}

// The result points into tabState.xrefEditTabs, so it must not be held across closeTab, which
// erases the closed tab's record. Null means no active tab or no record for it.
const XrefEditTab* AppWindow::activeTabState() const {
  const DocumentTab* active = sessions.findTab();
  if (!active) return nullptr;
  const auto found = tabState.xrefEditTabs.find(active->id);
  return found == tabState.xrefEditTabs.end() ? nullptr : &found->second;
}

void AppWindow::commitEditBeforeTabChange() {
  if (isInlineTextEditActive()) commitInlineTextEdit();
  // A move dragged so far is kept, and undoable, on the drawing it began on.
  endGumballDrag(false);
  // The renamed layer's id means nothing in the drawing that becomes active.
  cancelLayerRename();
}

// Returns 0 on failure, with the cause in reason; both callers test for that. The new drawing
// starts from kDefaultTabView.
std::uint64_t AppWindow::openUntitledTab(std::string* reason) {
  return sessions.openTab(Document{}, kUntitledTabName, "", currentTabView(), kDefaultTabView,
                          "New drawing", reason);
}

void AppWindow::afterTabActivated(const TabView& view) {
  tabState.overflowOpen = false;
  tabState.overflowHoverId = 0;
  tabState.hoverTabId = 0;
  activateDocumentView(view);
  leaveCompareView();
}

void AppWindow::newDrawingTab() {
  // Tested before commitEditBeforeTabChange, so a refusal leaves the running command and open
  // edits untouched.
  if (!runtime.activeCommandName().empty() || runtime.textEntryState() != 0) {
    statusText = "Finish or cancel the current command before opening a new tab";
    invalidate();
    return;
  }
  commitEditBeforeTabChange();
  std::string reason;
  if (openUntitledTab(&reason) != 0) {
    afterTabActivated(kDefaultTabView);
    updateWindowTitle();
    statusText = "New drawing tab";
  } else {
    statusText = "New tab failed: " + reason;
  }
  invalidate();
}

bool AppWindow::switchTab(std::uint64_t id) {
  commitEditBeforeTabChange();
  TabView view = kDefaultTabView;
  std::string reason;
  // The live view is read here, before afterTabActivated overwrites viewScale and viewCentre with
  // the stored one.
  if (!sessions.activateTab(id, currentTabView(), &view, &reason)) {
    statusText = "Document tab switch failed: " + reason;
    invalidate();
    return false;
  }
  afterTabActivated(view);
  statusText = "Active document: " + displayNameOf(sessions.findTab());
  updateWindowTitle();
  invalidate();
  return true;
}

void AppWindow::switchToPreviousTab() {
  const std::vector<std::uint64_t>& order = sessions.tabList().mostRecentlyUsed();
  // Entry 0 is taken to be the active tab and entry 1 the one used before it, so a single tab has
  // nothing to switch to.
  if (order.size() < 2) return;
  switchTab(order[1]);
}

bool AppWindow::closeTab(std::uint64_t id) {
  if (!sessions.tabList().entryById(id)) return false;
  commitEditBeforeTabChange();
  const DocumentTab* tab = sessions.tabList().entryById(id);
  // Kept before a replacement tab can become active: if the only tab is 7, an untitled one opens
  // first, and the comparison with 7 below still tells that the shown drawing was closed.
  const std::uint64_t activeBefore = sessions.tabList().activeTabId();
  if (tab->hasUnsavedChanges() && host.askYesNo(kCloseDrawingQuestion, kCloseDrawingCaption) !=
                                      platform::ui::MessageBoxAnswer::kYes)
    return false;
  std::string reason;
  // The replacement for the last tab must exist before the close, so the window is not left
  // without a drawing; if it cannot be opened, the old tab stays.
  if (sessions.tabs().size() == 1 && openUntitledTab(&reason) == 0) {
    statusText = "Cannot replace last tab: " + reason;
    invalidate();
    return false;
  }
  TabView view = kDefaultTabView;
  std::uint64_t successor = 0;
  if (!sessions.closeTab(id, currentTabView(), &view, &successor, &reason)) {
    statusText = "Document tab close failed: " + reason;
    invalidate();
    return false;
  }
  // These records go only once the session manager has closed the tab, so a failed close keeps the
  // drawing's locks.
  tabState.xrefEditTabs.erase(id);
  tabLocks.erase(id);  // the lock's destructor releases its mutexes
  if (id == activeBefore) {
    afterTabActivated(view);
    statusText = "Active document: " + displayNameOf(sessions.findTab());
  } else {
    statusText = "Closed background document tab";
  }
  updateWindowTitle();
  invalidate();
  return true;
}

// An empty versionProjectRoot marks that no project is open; the other functions here test for it.
void AppWindow::closeVersionProject() {
  versionProject.binderDraft.reset();
  versionProject.versionProjectRoot.clear();
  versionProject.versionStore.selectedSheet = 0;
  versionProject.versionStore.binderScroll = 0;
}

void AppWindow::reopenVersionProject() {
  const std::filesystem::path path = activeTabPath();
  // Moving between two files of one project keeps its draft and scroll position; only a file
  // outside the root, or a tab without a path, closes it.
  if (!versionProject.versionProjectRoot.empty() && !path.empty() &&
      kalvgit::isRegularFileInsideRoot(versionProject.versionProjectRoot, path))
    return;
  if (!versionProject.versionProjectRoot.empty()) closeVersionProject();
  if (path.empty()) return;
  const std::optional<std::filesystem::path> root = kalvgit::findRepositoryRoot(path);
  if (!root) {
    // Metadata found above the file without a usable root is reported, while a file that belongs
    // to no project returns silently.
    if (kalvgit::hasAncestorMetadataFolder(path))
      statusText = "KalvGit metadata invalid or inaccessible; repair before continuing";
    return;
  }
  const std::filesystem::path normal = root->lexically_normal();
  const kalvgit::Status opened = kalvgit::initRepository(normal);
  if (!opened.ok) {
    statusText = "KalvGit repository error: " + opened.message;
    return;
  }
  // Set only after initRepository reported ok, and before the Draft that is built from it.
  versionProject.versionProjectRoot = normal;
  versionProject.binderDraft =
      std::make_unique<drawing_binder::Draft>(versionProject.versionProjectRoot);
  versionProject.binderDraft->load();
  versionProject.versionStore.selectedSheet = 0;
  versionProject.versionStore.binderScroll = 0;
  statusText =
      versionProject.binderDraft->recoveryMessage.empty()
          ? "KalvGit project and Binder draft reopened"
          : "KalvGit Binder draft needs recovery: " + versionProject.binderDraft->recoveryMessage;
}

void AppWindow::leaveCompareView() {
  endMviewCompare();
  if (versionProject.versionStore.shown) {
    reopenVersionProject();
    versionProject.versionStore.mode = VersionStorePanel::kNoRepository;
    updateLayout();
    renderer.invalidateScene();
    return;
  }
  // With the panel hidden no project is opened; one already open is only closed when the active
  // file lies outside it.
  if (versionProject.versionProjectRoot.empty()) return;
  const std::filesystem::path path = activeTabPath();
  if (path.empty() || !kalvgit::isRegularFileInsideRoot(versionProject.versionProjectRoot, path))
    closeVersionProject();
}

void AppWindow::setActiveTabPath(const std::filesystem::path& path) {
  const DocumentTab* active = sessions.findTab();
  if (!active) return;
  tabState.tabSourcePaths[active->id] = path;
  const bool untitled = active->displayName.empty() || active->displayName == "Untitled" ||
                        active->displayName == "drawing.kvbin";
  // Only a tab with no path and a placeholder name takes the file's name: "Untitled" becomes
  // "plan.dwg", while a name given earlier stays.
  if (!active->path.empty() || path.empty() || !untitled) return;
  if (sessions.renameActiveTab("", path.filename().string())) updateWindowTitle();
}

}  // namespace kv::ui
