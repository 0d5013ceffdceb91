// Background reference work: attaches chosen with XATTACH and restores of drawings read without
// their reference registry run one at a time on a task of their own at lowered priority, and
// come back to the tab that asked, only while that drawing is still the one they were made for.
#include <chrono>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/app_window.h"
#include "app/xref_spatial_warmup.h"
#include "platform/process/thread_priority.h"
#include "xref/attach/xref_attach.h"
#include "xref/legacy_link_registry.h"
#include "xref/source_drawing/xref_restore.h"
#include "xref/xref_registry.h"

namespace kv {

// Runs one query over the first entity's bounds and drops the answer; what counts is that the
// store does its query work here, on the task's thread. Drawings below the threshold skip it.
void warmSpatialIndex(Document& document) {
  const std::span<const std::uint64_t> ids = document.store.entityIds();
  if (ids.size() < kSpatialWarmupEntityCount) return;
  std::vector<std::uint64_t> found;
  document.store.queryEntitiesInBounds(document.store.entityBounds(ids.front()), found);
}

}  // namespace kv

namespace kv::ui {
namespace {

using Work = BackgroundXrefWork;

// The work itself, on the task's thread: it touches only the job's own documents.
void runXrefWork(Work& work) {
  if (work.attach) {
    // A relative source is looked up beside the host drawing: refs/b.dwg attached to jobs/host.dwg
    // is read from jobs/refs/b.dwg.
    const std::filesystem::path source =
        work.xrefPath.is_absolute() ? work.xrefPath : work.hostPath.parent_path() / work.xrefPath;
    work.document = std::make_shared<Document>();
    work.succeeded = importXrefSource(*work.document, source, &work.error);
  } else {
    work.succeeded = restoreXrefDependencies(*work.document, work.hostPath, &work.error);
  }
  // A failed restore may still carry a registry, which finishBackgroundXrefWork takes over with a
  // warning; its drawings are just not warmed.
  if (!work.succeeded || !work.document) return;
  warmSpatialIndex(*work.document);
  if (const std::shared_ptr<XrefRegistry> registry = work.document->xrefRegistryWeak.lock())
    for (const XrefSource& source : registry->sources())
      if (source.document) warmSpatialIndex(*source.document);
  if (const std::shared_ptr<LegacyLinkRegistry> links = work.document->activeLegacyLinks())
    for (const LegacyLinkRegistry::Entry& entry : links->entries)
      if (entry.document) warmSpatialIndex(*entry.document);
}

bool hasReferenceDefinitions(const Document& document) {
  for (const BlockDefinition& definition : document.blocks.definitions())
    if (definition.externalReference != 0) return true;
  return false;
}

std::string fileNameText(const std::filesystem::path& path) {
  return path.filename().string();
}

}  // namespace

// The job is tied to both the tab and the path it has now, because later steps compare the two to
// tell whether the drawing is still the one that asked.
void AppWindow::queueXrefAttach(const std::filesystem::path& source,
                                const XrefPlacementInput& placement) {
  Work work;
  const DocumentTab* tab = sessions.findTab();
  work.tabId = tab ? tab->id : 0;
  work.hostPath = activeTabPath();
  work.xrefPath = source;
  work.attach = true;
  work.placement = placement;
  xrefWork.pendingXrefWork.push_back(std::move(work));
  statusText = "XREF queued in background: " + fileNameText(source);
  launchBackgroundXrefWork();
}

void AppWindow::scheduleXrefDependencyRestore() {
  // A registry that is owned, or joined and still alive, means the graph is already there, so
  // nothing has to be restored.
  if (document.xrefRegistry || !document.xrefRegistryWeak.expired()) return;
  if (!hasReferenceDefinitions(document)) return;
  const DocumentTab* tab = sessions.findTab();
  const std::uint64_t tabId = tab ? tab->id : 0;
  const bool inFlight = xrefWorkFuture.valid();
  // One restore per tab is enough, whether it is running, waiting or finished but not yet applied.
  // Attaches do not count, since each is a request of its own.
  if (inFlight && xrefWork.xrefWorkTabId == tabId && !xrefWork.xrefWorkIsAttach) return;
  for (const std::deque<Work>* queue : {&xrefWork.pendingXrefWork, &xrefWork.finishedXrefWork})
    for (const Work& work : *queue)
      if (work.tabId == tabId && !work.attach) return;
  Work work;
  work.tabId = tabId;
  work.hostPath = activeTabPath();
  xrefWork.pendingXrefWork.push_back(std::move(work));
  launchBackgroundXrefWork();
}

// Starts the oldest waiting job of the active tab if no task is out. Jobs of other tabs stay
// queued, because the block revision and the copies below are taken from the drawing now in the
// window.
void AppWindow::launchBackgroundXrefWork() {
  if (xrefWorkFuture.valid()) return;
  const DocumentTab* tab = sessions.findTab();
  const std::uint64_t tabId = tab ? tab->id : 0;
  const std::filesystem::path path = activeTabPath();
  auto next = xrefWork.pendingXrefWork.begin();
  while (next != xrefWork.pendingXrefWork.end() && (next->tabId != tabId || next->hostPath != path))
    ++next;
  if (next == xrefWork.pendingXrefWork.end()) return;
  Work work = std::move(*next);
  xrefWork.pendingXrefWork.erase(next);
  // Taken at launch and not when queued, so edits made while the job waited do not make its result
  // look outdated.
  work.blockTreeRevision = document.blocks.revision();
  if (!work.attach) {
    // The task sees only copies; the drawing stays the window's.
    work.document = std::make_shared<Document>();
    work.document->blocks = document.blocks;
    work.document->xrefTree = document.xrefTree;
  }
  // Noted before the job is moved into the task, so that scheduleXrefDependencyRestore can still
  // tell whose work is running.
  xrefWork.xrefWorkTabId = work.tabId;
  xrefWork.xrefWorkIsAttach = work.attach;
  xrefWorkFuture = std::async(std::launch::async, [this, work = std::move(work),
                                                   hook = xrefWork.xrefWorkTaskHook]() mutable {
    platform::lowerCurrentThreadPriority();
    if (hook) hook();
    try {
      runXrefWork(work);
    } catch (const std::exception& e) {
      work.succeeded = false;
      work.error = e.what();
    } catch (...) {
      work.succeeded = false;
      work.error = "XREF background import failed";
    }
    // Once the window is destroyed nothing more is posted to it.
    if (windowAlive_) host.post(kMsgXrefWorkDone);
    return std::move(work);
  });
  // The task posts its message before it returns, so a check made on that message can find the
  // future not ready yet. The timer stays on until finishBackgroundXrefWork sees no task left.
  host.setTimer(kTimerXrefWork, kXrefWorkPollMs);
}

void AppWindow::dropStaleXrefWork() {
  const DocumentTab* active = sessions.findTab();
  const std::uint64_t activeId = active ? active->id : 0;
  const std::filesystem::path path = activeTabPath();
  const auto stale = [&](const Work& work) {
    // The path can be compared for the active tab alone; a job of another tab is stale once that
    // tab is gone.
    if (work.tabId == activeId) return work.hostPath != path;
    for (const DocumentTab& tab : sessions.tabs())
      if (tab.id == work.tabId) return false;
    return true;
  };
  std::erase_if(xrefWork.pendingXrefWork, stale);
}

// Collects a finished task without blocking, applies the results that belong to the active tab,
// prunes the queue and starts the next job.
void AppWindow::finishBackgroundXrefWork() {
  if (xrefWorkFuture.valid() &&
      xrefWorkFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    try {
      // Whether get returns or throws, it leaves the future invalid, and that is what lets the
      // next launch through.
      xrefWork.finishedXrefWork.push_back(xrefWorkFuture.get());
    } catch (const std::exception& e) {
      statusText = std::string("XREF: ") + e.what();
    }
    xrefWork.xrefWorkTabId = 0;
  }
  const DocumentTab* active = sessions.findTab();
  const std::uint64_t activeId = active ? active->id : 0;
  const auto tabExists = [this](std::uint64_t id) {
    for (const DocumentTab& tab : sessions.tabs())
      if (tab.id == id) return true;
    return false;
  };
  for (auto it = xrefWork.finishedXrefWork.begin(); it != xrefWork.finishedXrefWork.end();) {
    if (it->tabId != activeId) {
      // A result for another open tab is kept until a call made while that tab is active; one for
      // a closed tab is dropped.
      it = tabExists(it->tabId) ? std::next(it) : xrefWork.finishedXrefWork.erase(it);
      continue;
    }
    Work work = std::move(*it);
    // The result leaves the queue before it is applied. Otherwise the restore scheduled below
    // would find it there, take it for its own duplicate and not run.
    it = xrefWork.finishedXrefWork.erase(it);
    if (work.hostPath != activeTabPath()) continue;
    if (!work.attach) {
      if (document.blocks.revision() != work.blockTreeRevision) {
        // The drawing changed while the task ran: a fresh restore starts from what it is now.
        scheduleXrefDependencyRestore();
        continue;
      }
      // The registry decides here, not the success flag: a restore that resolved part of the graph
      // is still taken over, with its error shown as a warning.
      if (work.document && work.document->xrefRegistry) {
        document.xrefTree = std::move(work.document->xrefTree);
        document.xrefTreeDb = work.document->xrefTreeDb;
        document.xrefRegistry = work.document->xrefRegistry;
        document.xrefRegistryWeak = document.xrefRegistry;
        statusText = work.succeeded ? "XREF background dependencies ready"
                                    : "XREF background warnings: " + work.error;
      } else {
        statusText = "XREF background load failed: " + work.error;
      }
    } else {
      // Starting from the job's own error keeps the import's reason when the attach is not tried
      // at all.
      std::string error = work.error;
      if (work.succeeded && work.document &&
          attachXref(document, work.hostPath, work.xrefPath, work.document, work.placement,
                     &error)) {
        journalCommand("XATTACH");
        cancelActiveCommand();
        statusText = "XREF attached in background: " + fileNameText(work.xrefPath);
      } else {
        statusText = "XATTACH failed: " + error;
      }
    }
    renderer.invalidateScene();
    draftingAids.invalidate();
    boundsOverlay.on = false;
    invalidate();
  }
  // Stale jobs go first so that the launch cannot pick one, and the timer is stopped last because
  // the launch may have just armed it.
  dropStaleXrefWork();
  launchBackgroundXrefWork();
  if (!xrefWorkFuture.valid()) host.killTimer(kTimerXrefWork);
}

}  // namespace kv::ui
