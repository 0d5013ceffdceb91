// Autosaves unsaved tabs every 20 minutes into the owner-only AutoBackup folder, each with a
// marker, and once an hour deletes the newest autosave of a saved drawing when it is only a
// step between an older autosave and the saved file. Failures are silent per tab: the tab is
// tried again at the next deadline. Autosaves never touch a tab's saved state or history.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <unordered_map>

#include "document_io/autosave/autosave_names.h"

namespace kv {

class Document;
class DocumentSessionManager;

inline constexpr std::chrono::seconds kAutosaveInterval{1200};
inline constexpr std::chrono::seconds kAutosavePruneInterval{3600};
// Autosaves and saved drawings above this size are never opened for pruning.
inline constexpr std::uintmax_t kMaxPrunedDrawingBytes = 33'554'432;

// The clocks the timer reads; tests pass their own to reach the deadlines without waiting.
struct AutosaveClock {
  std::function<std::chrono::steady_clock::time_point()> steadyNow;
  // 100-nanosecond units since 1970-01-01 UTC.
  std::function<std::uint64_t()> wallTicks;
};
AutosaveClock systemAutosaveClock();

// Whether the two hold the same drawing state: each extends the other, their revision states
// match, they share the reference registry (or neither has one) and neither holds imported DWG
// or reference-graph state.
bool documentsMatchForAutosave(const Document& a, const Document& b);

class AutosaveTimer {
 public:
  explicit AutosaveTimer(std::filesystem::path backupFolder = autoBackupDirectory(),
                         AutosaveClock clock = systemAutosaveClock());

  // Runs the jobs whose deadline has passed; live is the active tab's document.
  void tick(DocumentSessionManager& manager, const Document& live);
  // Returns the number of autosaves written; wallTicks names them.
  int autosaveDirtyTabs(DocumentSessionManager& manager, const Document& live,
                        std::uint64_t wallTicks);
  // Returns the number of autosaves deleted, at most one per tab.
  int pruneSupersededAutosaves(DocumentSessionManager& manager, const Document& live);

  const std::filesystem::path& backupFolder() const { return backupFolder_; }
  std::uint64_t sessionStartSeconds() const { return sessionStartSeconds_; }

 private:
  std::filesystem::path backupFolder_;
  AutosaveClock clock_;
  std::chrono::steady_clock::time_point nextAutosave_;
  std::chrono::steady_clock::time_point nextPrune_;
  std::uint64_t sessionStartSeconds_;
  // The current revision id of each tab at its last autosave; entries are never removed.
  std::unordered_map<std::uint64_t, std::uint64_t> lastAutosavedRevision_;
};

}  // namespace kv
