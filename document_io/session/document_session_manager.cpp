/*
 * Keeps several open documents as tabs while only one of them, the live document, is held unpacked
 * for editing. Each tab pairs an entry in the tab list, which holds a cold snapshot and view, with
 * a revision journal stored under the same id. Before another document takes over, the live one is
 * recorded in its journal and parked as a snapshot; the incoming one is then moved or restored
 * into the live document. Large imports can be prepared first and published later, guarded by a
 * fingerprint comparison. A tab's current and saved revision ids are refreshed from its journal
 * after recording, stepping or saving.
 */
#include "document_io/session/document_session_manager.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "document/document.h"
#include "document_io/session/error_report.h"

namespace kv {
namespace {

// Imported drawings above this size build their spatial index while they are prepared, so the
// window's thread does not pay for it on the first query.
constexpr std::size_t kWarmUpEntityCount = 49'999;
// Parent links followed when checking that one block-edit level lies inside the previous one.
constexpr int kMaxParentSteps = 256;

// An id counts as its own ancestor. A missing instance or a parent id of 0 ends the walk with
// false.
bool isSelfOrAncestor(const BlockTree& blocks, std::uint64_t id, std::uint64_t ancestor) {
  std::uint64_t current = id;
  for (int steps = 0;; ++steps) {
    if (current == ancestor) return true;
    // The comparison above runs first, so an ancestor exactly 256 links up is still found. The
    // limit also ends the walk if the parent links form a loop.
    if (steps == kMaxParentSteps) return false;
    const BlockInstance* instance = blocks.findInstance(current);
    if (!instance || instance->parentInstanceId == 0) return false;
    current = instance->parentInstanceId;
  }
}

// Builds the sorted id cache and the spatial index now; they travel with the document.
bool warmUpSpatialIndex(Document& document, std::string* error) {
  // The limit itself is excluded: 49,999 entities return here and 50,000 go on to build. Skipping
  // counts as success.
  if (document.store.entityIndex.size() <= kWarmUpEntityCount) return true;
  try {
    const auto ids = document.store.entityIds();
    if (ids.empty()) return true;
    std::vector<std::uint64_t> found;
    // The hits are thrown away; the query is made only for the index it builds. Any entity's
    // bounds will do, so the first id is used, which is why an empty list returns earlier.
    document.store.queryEntitiesInBounds(document.store.entityBounds(ids.front()), found);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace

// The last part of the path wins over the given name: "/plans/a.dwg" with "Draft" gives "a.dwg". A
// path ending in a separator has no file name and falls through to the name.
std::string untitledTabName(const std::string& path, const std::string& name) {
  std::string fileName = std::filesystem::path(path).filename().string();
  if (!fileName.empty()) return fileName;
  if (!name.empty()) return name;
  return "Untitled";
}

// Keeps the longest leading part of the stack that still holds in this document. With {5, 9, 12}
// and instance 9 gone the result is {5}, even if 12 still exists, because a deeper level makes no
// sense without the one around it.
std::vector<std::uint64_t> filterBlockEditStack(const Document& document,
                                                const std::vector<std::uint64_t>& stack) {
  std::vector<std::uint64_t> kept;
  for (std::uint64_t id : stack) {
    const BlockInstance* instance = document.blocks.findInstance(id);
    if (!instance || !document.blocks.findDefinition(instance->definitionId)) break;
    if (!kept.empty() && !isSelfOrAncestor(document.blocks, id, kept.back())) break;
    kept.push_back(id);
  }
  return kept;
}

DocumentSessionManager::DocumentSessionManager(Document& live, std::uint64_t journalEntryLimit)
    : live_(&live), journalEntryLimit_(journalEntryLimit) {}

bool DocumentSessionManager::initialize(std::string displayName, std::string path,
                                        const TabView& liveView, std::string* error) {
  // Works only once per session, while there are no tabs. The journal is started before a tab is
  // added, so a failed start leaves the list empty.
  if (!tabList_.tabs().empty()) {
    reportError(error, "document session already initialized");
    return false;
  }
  auto journal = std::make_unique<RevisionJournal>(journalEntryLimit_);
  if (!journal->start(*live_, "Session baseline", error)) return false;
  // Copied out before the journal pointer is moved away in the call below.
  DocumentCheckpoint snapshot = *journal->current();
  return addStartedTab(std::move(journal), std::move(snapshot), displayName, std::move(path),
                       liveView, error) != 0;
}

bool DocumentSessionManager::parkActiveTab(const TabView& liveView, std::string* error) {
  DocumentTab* tab = activeTab();
  RevisionJournal* journal = activeJournal();
  if (!tab || !journal) {
    reportError(error, "active document session is incomplete");
    return false;
  }
  // Recording comes first so that edits made since the last checkpoint belong to the revision
  // parked below.
  if (!journal->recordCheckpoint(*live_, "Before tab transition", error)) return false;
  const std::uint64_t revision = journal->currentRevisionId();
  // The stored snapshot already holds this revision, so only the view can differ and the
  // checkpoint need not be copied again.
  if (tab->hasColdSnapshot && tab->coldSnapshot.revisionId == revision) {
    tab->view = liveView;
    tab->currentRevisionId = revision;
    return true;
  }
  // The saved revision id is passed through unchanged, so parking does not make unsaved work look
  // saved.
  return tabList_.storeColdSnapshot(tab->id, *journal->current(), liveView, revision,
                                    tab->savedRevisionId, error);
}

std::uint64_t DocumentSessionManager::openTab(Document document, std::string displayName,
                                              std::string path, const TabView& liveView,
                                              const TabView& newView, std::string label,
                                              std::string* error) {
  // Without tabs, the document now live gets a tab of its own first; otherwise the assignment at
  // the end would discard it.
  if (tabList_.tabs().empty() && !initialize("Untitled", "", liveView, error)) return 0;
  if (!parkActiveTab(liveView, error)) return 0;
  auto journal = std::make_unique<RevisionJournal>(journalEntryLimit_);
  if (!journal->start(document, std::move(label), error)) return 0;
  DocumentCheckpoint snapshot = *journal->current();
  const std::uint64_t id = addStartedTab(std::move(journal), std::move(snapshot), displayName,
                                         std::move(path), newView, error);
  // The live document is replaced only after the new tab has its snapshot and journal. On 0 it is
  // not overwritten.
  if (id != 0) *live_ = std::move(document);
  return id;
}

// Reads nothing from the session but the journal limit and adds no tab. The caller must hand the
// same document, unchanged, to publishPrepared.
PreparedDocument DocumentSessionManager::prepareDocument(Document& document, std::string label,
                                                         std::string* error) const {
  // Starts with ok false, so every early return below yields a result that publishPrepared
  // refuses.
  PreparedDocument prepared{RevisionJournal(journalEntryLimit_), {}, {}, false};
  if (!warmUpSpatialIndex(document, error)) return prepared;
  if (!prepared.journal.start(document, std::move(label), error)) return prepared;
  prepared.snapshot = *prepared.journal.current();
  // Taken after the warm-up and the journal start, so anything those steps do to the document is
  // already in the bytes compared later.
  if (!document.captureRevision(prepared.fingerprint, error)) return prepared;
  prepared.ok = true;
  return prepared;
}

std::uint64_t DocumentSessionManager::publishPrepared(Document document, PreparedDocument prepared,
                                                      std::string displayName, std::string path,
                                                      const TabView& liveView,
                                                      const TabView& newView, std::string* error) {
  std::vector<std::uint8_t> fingerprint;
  if (!prepared.ok || !prepared.journal.current()) {
    reportError(error, "Prepared document changed before publication");
    return 0;
  }
  // Captures the state again and compares it byte for byte with the prepared one. A mismatch would
  // mean the journal's first checkpoint no longer describes the document. This happens before any
  // tab is touched, so a refusal leaves the session as it was.
  if (!document.captureRevision(fingerprint, error)) return 0;
  if (fingerprint != prepared.fingerprint) {
    reportError(error, "Prepared document changed before publication");
    return 0;
  }
  if (tabList_.tabs().empty() && !initialize("Untitled", "", liveView, error)) return 0;
  if (!parkActiveTab(liveView, error)) return 0;
  const std::uint64_t id =
      addStartedTab(std::make_unique<RevisionJournal>(std::move(prepared.journal)),
                    std::move(prepared.snapshot), displayName, std::move(path), newView, error);
  if (id != 0) *live_ = std::move(document);
  return id;
}

bool DocumentSessionManager::activateTab(std::uint64_t id, const TabView& liveView,
                                         TabView* activatedView, std::string* error) {
  DocumentTab* target = id == 0 ? nullptr : tabList_.entryById(id);
  // The journal is checked here because the at() call further down would throw for an id without
  // one.
  if (!target || !journals_.contains(id)) {
    reportError(error, "target document tab not found");
    return false;
  }
  if (id == tabList_.activeTabId()) {
    if (activatedView) *activatedView = target->view;
    return true;
  }
  // Must come before the restore, which writes over the live document.
  if (!parkActiveTab(liveView, error)) return false;
  TabView restoredView;
  if (!tabList_.restoreColdSnapshot(id, *live_, &restoredView, error)) return false;
  target->currentRevisionId = journals_.at(id)->currentRevisionId();
  if (activatedView) *activatedView = restoredView;
  return true;
}

bool DocumentSessionManager::closeTab(std::uint64_t id, const TabView& liveView,
                                      TabView* successorView, std::uint64_t* successor,
                                      std::string* error) {
  if (!tabList_.entryById(id)) {
    reportError(error, "document tab not found");
    return false;
  }
  // Closing a background tab leaves the live document alone: nothing is parked, and successorView
  // is not written.
  if (id != tabList_.activeTabId()) {
    journals_.erase(id);
    tabList_.remove(id, successor);
    return true;
  }
  if (tabList_.tabs().size() == 1) {
    reportError(error, "cannot close the last document tab without a replacement");
    return false;
  }
  std::uint64_t next = 0;
  // Takes the most recently used tab other than the closing one: with the order 7, 3, 5, closing 7
  // selects 3.
  for (std::uint64_t candidate : tabList_.mostRecentlyUsed()) {
    if (candidate != id) {
      next = candidate;
      break;
    }
  }
  if (next == 0) {
    reportError(error, "document MRU successor not found");
    return false;
  }
  if (!parkActiveTab(liveView, error)) return false;
  Document scratch;
  TabView restoredView;
  // Restores into a scratch document, so a failure here returns with the live document not
  // overwritten and both tabs still present. Only afterwards are the journal and the tab removed.
  if (!tabList_.restoreColdSnapshot(next, scratch, &restoredView, error)) return false;
  journals_.erase(id);
  if (!tabList_.remove(id)) {
    reportError(error, "failed to close active document tab");
    return false;
  }
  *live_ = std::move(scratch);
  if (RevisionJournal* journal = journalOf(next))
    tabList_.entryById(next)->currentRevisionId = journal->currentRevisionId();
  if (successorView) *successorView = restoredView;
  if (successor) *successor = next;
  return true;
}

bool DocumentSessionManager::recordCheckpoint(std::string label, std::string* error) {
  DocumentTab* tab = activeTab();
  RevisionJournal* journal = activeJournal();
  if (!tab || !journal) {
    reportError(error, "active document session is incomplete");
    return false;
  }
  // On failure the tab keeps its previous revision id.
  if (!journal->recordCheckpoint(*live_, std::move(label), error)) return false;
  tab->currentRevisionId = journal->currentRevisionId();
  return true;
}

bool DocumentSessionManager::undo(std::string* restoredLabel, std::string* error) {
  return step(Step::Undo, restoredLabel, error);
}

bool DocumentSessionManager::redo(std::string* restoredLabel, std::string* error) {
  return step(Step::Redo, restoredLabel, error);
}

bool DocumentSessionManager::step(Step direction, std::string* restoredLabel, std::string* error) {
  DocumentTab* tab = activeTab();
  RevisionJournal* journal = activeJournal();
  if (!tab || !journal) {
    reportError(error, "active document session is incomplete");
    return false;
  }
  const bool undoing = direction == Step::Undo;
  // Puts unrecorded edits into the journal before stepping, since the step overwrites the live
  // document.
  if (!journal->recordCheckpoint(*live_, undoing ? "Before Undo" : "Before Redo", error))
    return false;
  // The recording may have kept unrecorded edits: the tab must show them as unsaved even when
  // there is nothing to step to.
  tab->currentRevisionId = journal->currentRevisionId();
  // Copied now because the step replaces the live document, including this stack.
  const std::vector<std::uint64_t> keptStack = live_->blockEditStack;
  const bool stepped = undoing ? journal->undo(*live_, restoredLabel, error)
                               : journal->redo(*live_, restoredLabel, error);
  if (!stepped) return false;
  // The user stays in the block being edited as far as it survives the step: if {4, 8} was open
  // and undo removes instance 8, {4} remains.
  live_->blockEditStack = filterBlockEditStack(*live_, keptStack);
  tab->currentRevisionId = journal->currentRevisionId();
  return true;
}

// An empty path clears the tab's stored path, and the display name then decides the title.
bool DocumentSessionManager::renameActiveTab(const std::string& path,
                                             const std::string& displayName) {
  DocumentTab* tab = activeTab();
  if (!tab) return false;
  std::string newPath = path;
  tab->displayName = untitledTabName(newPath, displayName);
  tab->path = std::move(newPath);
  return true;
}

// Writes no file itself; it marks the live state as the saved one. Returns false without a message
// if recording fails.
bool DocumentSessionManager::recordSaved(const std::string& path, const std::string& displayName) {
  DocumentTab* tab = activeTab();
  RevisionJournal* journal = activeJournal();
  if (!tab || !journal) return false;
  if (!journal->recordCheckpoint(*live_, "Saved document")) return false;
  // With both arguments empty, name and path stay. With only a name given, the tab's own path is
  // passed on, and its file name still wins: path "/d/a.dwg" with name "Copy" gives "a.dwg".
  if (!path.empty() || !displayName.empty())
    renameActiveTab(path.empty() ? std::string(tab->path) : path, displayName);
  tab->currentRevisionId = journal->currentRevisionId();
  // Equal current and saved ids mean the tab has no unsaved revision.
  tab->savedRevisionId = tab->currentRevisionId;
  return true;
}

// Only copies the journal's id; edits not yet recorded are not picked up.
bool DocumentSessionManager::syncActiveRevision() {
  DocumentTab* tab = activeTab();
  RevisionJournal* journal = activeJournal();
  if (!tab || !journal) return false;
  tab->currentRevisionId = journal->currentRevisionId();
  return true;
}

// The map keeps ownership. The pointer is valid until the tab's journal is erased or replaced.
RevisionJournal* DocumentSessionManager::journalOf(std::uint64_t id) {
  auto found = journals_.find(id);
  return found == journals_.end() ? nullptr : found->second.get();
}

const DocumentTab* DocumentSessionManager::findTab() const {
  return tabList_.entryById(tabList_.activeTabId());
}

DocumentTab* DocumentSessionManager::activeTab() {
  return tabList_.entryById(tabList_.activeTabId());
}

// A journal without a current checkpoint counts as missing, so callers that get a pointer may
// dereference current().
RevisionJournal* DocumentSessionManager::activeJournal() {
  RevisionJournal* journal = journalOf(tabList_.activeTabId());
  return journal && journal->current() ? journal : nullptr;
}

// Expects a journal that has already been started. Returns the new tab's id, or 0 on failure.
std::uint64_t DocumentSessionManager::addStartedTab(std::unique_ptr<RevisionJournal> journal,
                                                    DocumentCheckpoint snapshot,
                                                    const std::string& displayName,
                                                    std::string path, const TabView& view,
                                                    std::string* error) {
  const std::uint64_t revision = journal->currentRevisionId();
  const std::uint64_t id = tabList_.addTab(untitledTabName(path, displayName), path);
  // The same revision serves as current and saved, so a new tab starts out unmodified. If storing
  // fails the tab is taken out again, leaving none without a snapshot or journal.
  if (!tabList_.storeColdSnapshot(id, std::move(snapshot), view, revision, revision, error)) {
    tabList_.remove(id);
    return 0;
  }
  journals_[id] = std::move(journal);
  return id;
}

}  // namespace kv
