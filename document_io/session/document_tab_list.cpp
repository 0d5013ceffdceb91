/*
 * Keeps the tabs in creation order beside a second list of their ids in order of use, whose front
 * is the active tab. Adding or restoring a tab puts its id at the front, and removing one takes it
 * out of both lists, so the next id moves up. A restore overwrites the target document, so the
 * outgoing tab's document must be stored first.
 */
#include "document_io/session/document_tab_list.h"

#include <algorithm>
#include <utility>

#include "document/document.h"
#include "document_io/session/error_report.h"

namespace kv {
namespace {

constexpr const char* kTabNotFound = "document tab not found";

}  // namespace

std::uint64_t DocumentTabList::addTab(std::string displayName, std::string path) {
  DocumentTab tab;
  tab.id = nextTabId_++;
  tab.displayName = displayName.empty() ? std::string("Untitled") : std::move(displayName);
  tab.path = std::move(path);
  tabs_.push_back(std::move(tab));
  mostRecentlyUsed_.insert(mostRecentlyUsed_.begin(), tabs_.back().id);
  return tabs_.back().id;
}

// The pointer leads into tabs_, so a later addTab or remove can leave it dangling; look the tab up
// again by id after either.
const DocumentTab* DocumentTabList::entryById(std::uint64_t id) const {
  auto found = std::find_if(tabs_.begin(), tabs_.end(),
                            [id](const DocumentTab& tab) { return tab.id == id; });
  return found == tabs_.end() ? nullptr : &*found;
}

DocumentTab* DocumentTabList::entryById(std::uint64_t id) {
  // as_const picks the const overload; without it this function would call itself without end.
  return const_cast<DocumentTab*>(std::as_const(*this).entryById(id));
}

bool DocumentTabList::storeColdSnapshot(std::uint64_t id, DocumentCheckpoint snapshot,
                                        const TabView& view, std::uint64_t currentRevisionId,
                                        std::uint64_t savedRevisionId, std::string* error) {
  DocumentTab* tab = entryById(id);
  if (!tab) {
    reportError(error, kTabNotFound);
    return false;
  }
  // Storing leaves the order of use alone: the tab stays active until another one is added or
  // restored.
  tab->coldSnapshot = std::move(snapshot);
  tab->view = view;
  tab->currentRevisionId = currentRevisionId;
  tab->savedRevisionId = savedRevisionId;
  tab->hasColdSnapshot = true;
  return true;
}

bool DocumentTabList::restoreColdSnapshot(std::uint64_t id, Document& target, TabView* view,
                                          std::string* error) {
  const DocumentTab* tab = entryById(id);
  if (!tab) {
    reportError(error, kTabNotFound);
    return false;
  }
  if (!tab->hasColdSnapshot) {
    reportError(error, "document tab has no cold snapshot");
    return false;
  }
  // A restore that fails partway spoils only this scratch document.
  Document scratch;
  if (!tab->coldSnapshot.restoreInto(scratch, error)) return false;
  target = std::move(scratch);
  if (view) *view = tab->view;
  moveToFront(id);
  return true;
}

bool DocumentTabList::remove(std::uint64_t id, std::uint64_t* successor) {
  auto found = std::find_if(tabs_.begin(), tabs_.end(),
                            [id](const DocumentTab& tab) { return tab.id == id; });
  if (found == tabs_.end()) return false;
  tabs_.erase(found);
  // With the order 3, 1, 2, removing 3 makes 1 the successor, while removing 2 reports 3, which
  // was active already.
  std::erase(mostRecentlyUsed_, id);
  if (successor) *successor = activeTabId();
  return true;
}

std::uint64_t DocumentTabList::activeTabId() const {
  return mostRecentlyUsed_.empty() ? 0 : mostRecentlyUsed_.front();
}

void DocumentTabList::moveToFront(std::uint64_t id) {
  // Erasing first keeps each id in the list once: activating 2 in 3, 1, 2 gives 2, 3, 1.
  std::erase(mostRecentlyUsed_, id);
  mostRecentlyUsed_.insert(mostRecentlyUsed_.begin(), id);
}

}  // namespace kv
