// The window's side of references: XREFEDIT opens the source of a placed reference as a tab of
// its own, SAVE on that tab publishes the source to every host of the graph, and the reference
// source column switches the canvas between the host and a preview of a linked drawing.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "app/app_window.h"
#include "document_io/revision/document_checkpoint.h"
#include "render/view/view_fit.h"
#include "render/view/visible_bounds.h"
#include "xref/attach/xref_insert_source.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv::ui {
namespace {

// Share of the pane a source drawing fills when it is framed.
constexpr double kSourceFitFill = 0.84;

// The result points at the registry's own record, not at a copy, and is null when no source has
// that id.
const XrefSource* findSourceRecord(const XrefRegistry& registry, std::uint64_t id) {
  for (const XrefSource& source : registry.sources())
    if (source.id == id) return &source;
  return nullptr;
}

// The new document belongs to the graph without owning its registry.
void joinGraph(Document& document, const std::shared_ptr<XrefRegistry>& registry,
               std::uint64_t sourceId) {
  // The registry holds its source drawings by shared pointer, so a source that owned the registry
  // in turn would form a cycle and neither would be freed.
  document.xrefRegistry.reset();
  document.xrefRegistryWeak = registry;
  document.xrefOwnerKey = sourceId;
}

// A copy of the drawing rebuilt from its checkpoint; empty with the reason in error.
std::shared_ptr<Document> rebuiltCopy(const Document& source, const char* label,
                                      std::string* snapshotError, std::string* compileError) {
  DocumentCheckpoint checkpoint;
  checkpoint.label = label;
  // The two error strings tell a failed capture from a failed rebuild. A caller that does not care
  // may pass the same string for both, as publishXrefSource does.
  if (!source.captureCheckpoint(checkpoint, snapshotError)) return nullptr;
  auto copy = std::make_shared<Document>();
  if (!checkpoint.restoreInto(*copy, compileError)) return nullptr;
  return copy;
}

// Union of the entities' boxes: (0,0)-(10,5) and (8,-2)-(20,3) give (0,-2)-(20,5). Inverted boxes
// are skipped, and a drawing without usable ones returns the empty box, so callers check isValid
// first.
Aabb2 entityExtents(Document& drawing) {
  Aabb2 extents = Aabb2::empty();
  for (const std::uint64_t id : drawing.store.entityIds()) {
    const Aabb2 box = drawing.store.entityBounds(id);
    if (box.maxX < box.minX || box.maxY < box.minY) continue;
    extents.minX = std::min(extents.minX, box.minX);
    extents.minY = std::min(extents.minY, box.minY);
    extents.maxX = std::max(extents.maxX, box.maxX);
    extents.maxY = std::max(extents.maxY, box.maxY);
  }
  return extents;
}

}  // namespace

// Opens a copy of the source in its own tab, or switches to the tab that already edits it. Hosts
// keep showing the registry's drawing until publishXrefSource replaces it.
bool AppWindow::openXrefSourceForEdit(std::uint64_t instanceId) {
  XrefInsertSource found;
  std::string error;
  if (!document.resolveXrefInsertSource(instanceId, found, &error)) {
    statusText = error;
    invalidate();
    return false;
  }
  const XrefSource* record = findSourceRecord(*found.registry, found.sourceId);
  if (record == nullptr || !record->document || record->path.empty()) {
    statusText = "XREFEDIT source asset is unavailable";
    invalidate();
    return false;
  }
  // The registry is compared along with the id, because an id names a source only within its own
  // graph.
  for (const auto& [tabId, tab] : tabState.xrefEditTabs)
    if (tab.sourceId == found.sourceId && tab.registry.lock() == found.registry)
      return switchTab(tabId);

  // Whatever the lock still holds when this returns is released with it.
  DrawingSessionLock lock;
  if (!selectIfAlreadyOpen(record->path, lock)) return false;
  std::string snapshotError;
  std::string compileError;
  std::shared_ptr<Document> copy =
      rebuiltCopy(*record->document, "XREF source open", &snapshotError, &compileError);
  if (!copy) {
    statusText = snapshotError.empty() ? "XREFEDIT source compile failed: " + compileError
                                       : "XREFEDIT snapshot failed: " + snapshotError;
    invalidate();
    return false;
  }
  joinGraph(*copy, found.registry, found.sourceId);
  const std::string name = record->path.filename().string();
  // The running edit is committed only once the copy exists, so a source that cannot be rebuilt
  // leaves it untouched, and before openTab is handed the current view.
  commitEditBeforeTabChange();
  const std::uint64_t tabId =
      sessions.openTab(std::move(*copy), name, record->path.string(), currentTabView(),
                       kDefaultTabView, "XREF source " + name, &error);
  if (tabId == 0) {
    statusText = "XREFEDIT document tab open failed: " + error;
    invalidate();
    return false;
  }
  // The swap hands the file lock to the tab, where it outlives this call; the local variable is
  // left with what the tab's entry held before.
  tabLocks[tabId].swap(lock);
  // This entry marks the tab as a reference source: the search above finds it by source and
  // registry on the next XREFEDIT.
  tabState.xrefEditTabs[tabId] = {found.registry, found.sourceId};
  afterTabActivated(kDefaultTabView);
  // A source without visible bounds keeps the default view.
  if (const std::optional<Aabb2> bounds = visibleBoundsWithXrefs(document, false, false))
    fitActivePane(*bounds, kSourceFitFill);
  statusText = "Editing XREF source \u00B7 " + name;
  updateWindowTitle();
  invalidate();
  return true;
}

// Rebuilds a copy, writes the file, then swaps the copy into the registry. In this order a failed
// rebuild leaves the file as it was, and a failed save leaves the hosts on the old drawing. If the
// last step fails the file is already written, but the tab is not recorded as saved.
bool AppWindow::publishXrefSource(std::string* error) {
  const auto fail = [error](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
  };
  const XrefEditTab* tab = activeTabState();
  if (tab == nullptr) return fail("active tab is not an XREF source");
  // The tab holds the registry weakly, so the graph can be gone while its source tab is still
  // open. The locked pointer keeps it alive for the rest of the call.
  const std::shared_ptr<XrefRegistry> registry = tab->registry.lock();
  if (!registry) return fail("XREF registry expired");
  const std::uint64_t sourceId = tab->sourceId;
  const XrefSource* record = findSourceRecord(*registry, sourceId);
  if (record == nullptr || record->path.empty()) return fail("XREF source asset/path unavailable");
  // Copied out of the record because the path is needed again after reloadSource has changed it.
  const std::filesystem::path path = record->path;
  std::string message;
  std::shared_ptr<Document> published =
      rebuiltCopy(document, "Published XREF source", &message, &message);
  if (!published) return fail(message);
  joinGraph(*published, registry, sourceId);
  if (!document.saveAsCadFile(path, &message)) return fail(message);
  // The registry is the hosts' only road to their sources, so replacing the record's drawing
  // refreshes every host at once.
  if (!registry->reloadSource(sourceId, std::move(published)))
    return fail("XREF registry reload failed");
  sessions.recordSaved(path.string(), path.filename().string());
  renderer.invalidateScene();
  updateWindowTitle();
  return true;
}

// Returns true when the click landed on an item, even one that only sets a message, and false when
// it missed them all.
bool AppWindow::clickXrefSourceTab(float x, float y) {
  for (const DocumentTabItem& item : tabStripItems()) {
    if (!containsInclusive(item.rect, x, y)) continue;
    // The overflow row stands for no drawing, so the current preview stays as it is.
    if (item.id == kRailOverflowRowId) {
      statusText =
          "More linked drawings are open; enlarge the window to reveal more XREF source tabs";
      invalidate();
      return true;
    }
    // Id 0 is the host drawing; any other id makes paintScene draw that linked source in its
    // place.
    tabState.previewedXrefSource = item.id;
    boundsOverlay.on = false;
    if (item.id == 0) {
      draftingAids.bindDocument(&document);
      statusText = "Host drawing";
      invalidate();
      return true;
    }
    std::shared_ptr<Document> linked;
    std::filesystem::path path;
    // Legacy links are consulted only when no registry is alive; an id the registry does not know
    // is not looked up there.
    if (const std::shared_ptr<XrefRegistry> registry = document.xrefRegistryWeak.lock()) {
      if (const XrefSource* source = findSourceRecord(*registry, item.id)) path = source->path;
      linked = registry->sourceDocument(item.id);
    } else if (const std::shared_ptr<LegacyLinkRegistry> links = document.activeLegacyLinks()) {
      for (const LegacyLinkRegistry::Entry& entry : links->entries)
        if (entry.id == item.id) path = entry.path;
      linked = links->sourceDocument(item.id);
    }
    if (linked && !path.empty()) {
      const Aabb2 extents = entityExtents(*linked);
      // A linked drawing with nothing to frame is still previewed, at the centre and scale already
      // in use.
      if (extents.isValid()) {
        const platform::CanvasRect pane = activePaneRect();
        const ViewFit fit = fitViewToBounds(extents, pane.width(), pane.height(), kSourceFitFill);
        if (fit.valid) {
          viewCentre = fit.centre;
          viewScale = fit.scale;
        }
      }
      statusText = "XREF raster navigation preview \u00B7 " + path.filename().string() +
                   " \u00B7 XREFEDIT for original precision";
    } else {
      // Going back to 0 makes the next paint show the host instead of asking for a source that is
      // gone.
      tabState.previewedXrefSource = 0;
      draftingAids.bindDocument(&document);
      statusText = "Linked drawing is no longer available";
    }
    invalidate();
    return true;
  }
  return false;
}

}  // namespace kv::ui
