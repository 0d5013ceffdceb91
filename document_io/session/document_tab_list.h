// The open drawings of a session as tabs. Only the active tab's document is live; every other
// tab is kept as a cold snapshot from which its document is rebuilt when it becomes active.
// The most-recently-used order decides the active tab and which tab takes over on close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_io/revision/document_checkpoint.h"

namespace kv {

class Document;

// The window's view of a tab, stored and given back unchanged.
struct TabView {
  double scale = 1.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  std::uint8_t flags = 0;
};

struct DocumentTab {
  std::uint64_t id = 0;
  std::string displayName;
  std::string path;
  DocumentCheckpoint coldSnapshot;
  TabView view;
  // The revision id of the journal checkpoint the tab's document last matched, and the one at
  // the last save or open.
  std::uint64_t currentRevisionId = 0;
  std::uint64_t savedRevisionId = 0;
  bool hasColdSnapshot = false;

  bool hasUnsavedChanges() const { return savedRevisionId != currentRevisionId; }
};

class DocumentTabList {
 public:
  // The new tab becomes the active one; an empty name becomes "Untitled". Ids are never reused.
  std::uint64_t addTab(std::string displayName, std::string path);
  DocumentTab* entryById(std::uint64_t id);
  const DocumentTab* entryById(std::uint64_t id) const;
  // The snapshot is consumed even when the tab is unknown ("document tab not found").
  bool storeColdSnapshot(std::uint64_t id, DocumentCheckpoint snapshot, const TabView& view,
                         std::uint64_t currentRevisionId, std::uint64_t savedRevisionId,
                         std::string* error = nullptr);
  // Rebuilds target from the tab's snapshot and makes the tab the active one; on failure the
  // target and the order are unchanged.
  bool restoreColdSnapshot(std::uint64_t id, Document& target, TabView* view = nullptr,
                           std::string* error = nullptr);
  // False when the tab is unknown; successor receives the tab that is now active (0 if none).
  bool remove(std::uint64_t id, std::uint64_t* successor = nullptr);

  // Creation order.
  const std::vector<DocumentTab>& tabs() const { return tabs_; }
  // Most recent first; the first is the active tab.
  const std::vector<std::uint64_t>& mostRecentlyUsed() const { return mostRecentlyUsed_; }
  std::uint64_t activeTabId() const;

 private:
  void moveToFront(std::uint64_t id);

  std::uint64_t nextTabId_ = 1;
  std::vector<DocumentTab> tabs_;
  std::vector<std::uint64_t> mostRecentlyUsed_;
};

}  // namespace kv
