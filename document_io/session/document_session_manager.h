// Ties the window's one live document to its tabs, each with its own undo history: what is
// recorded, stored and restored when drawings are opened, switched, closed, saved, undone and
// redone. Everything runs on the thread that owns the live document, except prepareDocument,
// which a loading task runs on a document no other thread touches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "document_io/revision/document_checkpoint.h"
#include "document_io/session/document_tab_list.h"
#include "document_io/session/revision_journal.h"

namespace kv {

class Document;

// A loaded document's history, made off the window's thread and published only when the
// document still has the fingerprint it had at the end of preparation.
struct PreparedDocument {
  RevisionJournal journal;
  DocumentCheckpoint snapshot;
  std::vector<std::uint8_t> fingerprint;
  bool ok = false;
};

// The file name part of path when there is one, else name, else "Untitled".
std::string untitledTabName(const std::string& path, const std::string& name);

// The longest outer part of stack that still names nested block instances of document.
std::vector<std::uint64_t> filterBlockEditStack(const Document& document,
                                                const std::vector<std::uint64_t>& stack);

class DocumentSessionManager {
 public:
  // live is the window's document; it must outlive the manager. A limit of 0 keeps one entry.
  explicit DocumentSessionManager(Document& live,
                                  std::uint64_t journalEntryLimit = kRevisionJournalEntryLimit);

  bool initialize(std::string displayName, std::string path, const TabView& liveView,
                  std::string* error = nullptr);
  bool parkActiveTab(const TabView& liveView, std::string* error = nullptr);
  // The document becomes the live one in a new active tab; 0 on failure.
  std::uint64_t openTab(Document document, std::string displayName, std::string path,
                        const TabView& liveView, const TabView& newView, std::string label,
                        std::string* error = nullptr);
  PreparedDocument prepareDocument(Document& document, std::string label,
                                   std::string* error = nullptr) const;
  std::uint64_t publishPrepared(Document document, PreparedDocument prepared,
                                std::string displayName, std::string path, const TabView& liveView,
                                const TabView& newView, std::string* error = nullptr);
  bool activateTab(std::uint64_t id, const TabView& liveView, TabView* activatedView = nullptr,
                   std::string* error = nullptr);
  bool closeTab(std::uint64_t id, const TabView& liveView, TabView* successorView = nullptr,
                std::uint64_t* successor = nullptr, std::string* error = nullptr);
  bool recordCheckpoint(std::string label, std::string* error = nullptr);
  bool undo(std::string* restoredLabel = nullptr, std::string* error = nullptr);
  bool redo(std::string* restoredLabel = nullptr, std::string* error = nullptr);
  bool renameActiveTab(const std::string& path, const std::string& displayName);
  // Afterwards the active tab has no unsaved changes; an empty path or name keeps the tab's.
  bool recordSaved(const std::string& path, const std::string& displayName);
  bool syncActiveRevision();

  RevisionJournal* journalOf(std::uint64_t id);
  // Creation order.
  const std::vector<DocumentTab>& tabs() const { return tabList_.tabs(); }
  // The active tab; null when there is none.
  const DocumentTab* findTab() const;
  const DocumentTabList& tabList() const { return tabList_; }

 private:
  enum class Step { Undo, Redo };

  // The active tab and its journal, or null for both when the session is incomplete.
  DocumentTab* activeTab();
  RevisionJournal* activeJournal();
  std::uint64_t addStartedTab(std::unique_ptr<RevisionJournal> journal, DocumentCheckpoint snapshot,
                              const std::string& displayName, std::string path, const TabView& view,
                              std::string* error);
  bool step(Step direction, std::string* restoredLabel, std::string* error);

  Document* live_;
  std::uint64_t journalEntryLimit_;
  DocumentTabList tabList_;
  std::unordered_map<std::uint64_t, std::unique_ptr<RevisionJournal>> journals_;
};

}  // namespace kv
