/*
 * Writes timed backup copies of open tabs with unsaved changes and clears away a copy that a later
 * save has made redundant. AutosaveTimer::tick compares the steady clock with two deadlines and
 * runs pruning and autosaving directly in the caller. Both jobs walk the manager's tabs and derive
 * a tab's folder from the hash of its key text, so the pruner looks where the writer wrote. An
 * autosave is listed for pruning only if its marker can be read, so a drawing and its marker are
 * created and removed as a pair. The map of revision ids links the passes: a tab is written again
 * only when its revision id has changed.
 */
#include "document_io/autosave/autosave_timer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "document/document.h"
#include "document_io/autosave/autosave_marker.h"
#include "document_io/native/native_file.h"
#include "document_io/revision/document_checkpoint.h"
#include "document_io/session/document_session_manager.h"
#include "platform/fs/owner_folder.h"

namespace kv {
namespace {

// Wall ticks are 100 ns units, so 17,000,000,000,000,000 ticks become 1,700,000,000 seconds.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

// symlink_status looks at the entry itself, so a link to a drawing does not count as a regular
// file. A missing file or an error gives another type and therefore false.
bool isRegularFileEntry(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

bool isRealFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() ==
         std::filesystem::file_type::directory;
}

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// The tab's document: the live one for the active tab, else one rebuilt from its snapshot.
// Null when a background tab has no snapshot or its restore fails.
const Document* tabDocument(const DocumentTab& tab, const DocumentSessionManager& manager,
                            const Document& live, std::optional<Document>& restored) {
  // The result may point into restored, so the caller must keep that optional alive for as long as
  // it uses the document.
  const DocumentTab* active = manager.findTab();
  if (active && active->id == tab.id) return &live;
  if (!tab.hasColdSnapshot) return nullptr;
  restored.emplace();
  if (!tab.coldSnapshot.restoreInto(*restored)) return nullptr;
  return &*restored;
}

struct DatedAutosave {
  std::filesystem::path path;
  std::uint64_t seconds = 0;
};

// The current autosaves in the key folder, newest first; equal times by name.
bool listCurrentAutosaves(const std::filesystem::path& keyFolder,
                          const std::filesystem::path& backupFolder,
                          std::vector<DatedAutosave>& found) {
  std::error_code error;
  // The error_code forms report failures without throwing. A listing that breaks off midway leaves
  // error set, and the false return below keeps the caller from judging by a partial list.
  for (std::filesystem::directory_iterator entry(keyFolder, error), end; !error && entry != end;
       entry.increment(error)) {
    AutosaveMarker marker;
    if (isAutosaveCurrent(entry->path(), backupFolder) &&
        readAutosaveMarker(autosaveMarkerPath(entry->path()), marker))
      found.push_back({entry->path(), marker.seconds});
  }
  if (error) return false;
  std::sort(found.begin(), found.end(), [](const DatedAutosave& a, const DatedAutosave& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return utf16Less(a.path.string(), b.path.string());
  });
  return true;
}

bool openSmallDrawing(const std::filesystem::path& path, Document& document) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // The size is tested before the drawing is loaded into memory; a file of exactly the limit still
  // passes, and an unreadable size refuses it.
  if (error || size > kMaxPrunedDrawingBytes) return false;
  return openKvbinFile(document, path);
}

}  // namespace

AutosaveClock systemAutosaveClock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [] {
            const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
            return static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100);
          }};
}

bool documentsMatchForAutosave(const Document& a, const Document& b) {
  // One direction alone would also hold when one document has merely been added to, so both are
  // required.
  if (!a.isExtendedBy(b, false) || !b.isExtendedBy(a, false)) return false;
  DocumentCheckpoint first;
  DocumentCheckpoint second;
  if (!a.captureCheckpoint(first) || !b.captureCheckpoint(second)) return false;
  if (first.revisionState != second.revisionState) return false;
  if (first.xrefRegistry != second.xrefRegistry) return false;
  const auto plain = [](const DocumentCheckpoint& checkpoint, const Document& document) {
    return !checkpoint.semanticStore && !checkpoint.xrefRegistry && !document.xrefTreeDb;
  };
  return plain(first, a) && plain(second, b);
}

// clock_ is declared before the deadlines and so is initialised before them, which their
// initialisers rely on. The first autosave falls due a full interval after construction, not at
// once.
AutosaveTimer::AutosaveTimer(std::filesystem::path backupFolder, AutosaveClock clock)
    : backupFolder_(std::move(backupFolder)),
      clock_(std::move(clock)),
      nextAutosave_(clock_.steadyNow() + kAutosaveInterval),
      nextPrune_(clock_.steadyNow() + kAutosavePruneInterval),
      sessionStartSeconds_(clock_.wallTicks() / kTicksPerSecond) {}

void AutosaveTimer::tick(DocumentSessionManager& manager, const Document& live) {
  const auto now = clock_.steadyNow();
  // Pruning goes first when both are due, so it judges autosaves of earlier passes and not one
  // written in this tick. New deadlines count from now: if the first tick comes 5000 seconds after
  // the start, one autosave pass runs and the next is due at 6200, without catching up.
  if (now >= nextPrune_) {
    pruneSupersededAutosaves(manager, live);
    nextPrune_ = now + kAutosavePruneInterval;
  }
  if (now >= nextAutosave_) {
    nextAutosave_ = now + kAutosaveInterval;
    autosaveDirtyTabs(manager, live, clock_.wallTicks());
  }
}

int AutosaveTimer::autosaveDirtyTabs(DocumentSessionManager& manager, const Document& live,
                                     std::uint64_t wallTicks) {
  int written = 0;
  const std::uint64_t seconds = wallTicks / kTicksPerSecond;
  for (const DocumentTab& tab : manager.tabs()) {
    if (!tab.hasUnsavedChanges()) continue;
    const auto last = lastAutosavedRevision_.find(tab.id);
    if (last != lastAutosavedRevision_.end() && last->second == tab.currentRevisionId) continue;

    const std::string key = autosaveKeyText(tab.path, sessionStartSeconds_, tab.id);
    if (key.empty()) continue;
    const std::filesystem::path keyFolder = backupFolder_ / autosaveKeyFolderName(key);
    if (!ensureAutoBackupFolder(backupFolder_) || !platform::ensureOwnerOnlyFolder(keyFolder))
      continue;
    const std::filesystem::path target =
        keyFolder / autosaveFileName(autosaveBaseName(tab.path, tab.displayName),
                                     static_cast<std::time_t>(seconds));
    std::error_code error;
    // File names carry the time to the minute, so a second autosave within that minute gets the
    // same name. An existing entry, even a dangling link, is left alone and the tab is skipped; a
    // status error skips it too.
    if (std::filesystem::symlink_status(target, error).type() !=
        std::filesystem::file_type::not_found)
      continue;

    std::optional<Document> restored;
    const Document* document = tabDocument(tab, manager, live, restored);
    if (!document || !document->saveKvbinFile(target)) continue;
    // The marker stores the size the drawing has on disk, so the drawing must be written first. If
    // the size or the marker fails, the drawing is removed again so that none stays behind
    // unmarked.
    const std::uintmax_t size = std::filesystem::file_size(target, error);
    if (error) {
      removeQuietly(target);
      continue;
    }
    if (!writeAutosaveMarker(autosaveMarkerPath(target), {seconds, size})) {
      removeQuietly(target);
      continue;
    }
    // Recorded only once both files exist. After an earlier continue the old id stays, so the same
    // revision is still due in the next pass.
    lastAutosavedRevision_[tab.id] = tab.currentRevisionId;
    ++written;
  }
  return written;
}

// With autosaves from seconds 1000 and 2200, the later one goes if 1000 extends to 2200 and 2200
// extends to the saved file; the one from 1000 stays.
int AutosaveTimer::pruneSupersededAutosaves(DocumentSessionManager& manager, const Document& live) {
  int deleted = 0;
  for (const DocumentTab& tab : manager.tabs()) {
    if (tab.hasUnsavedChanges() || tab.path.empty()) continue;
    const std::filesystem::path saved = tab.path;
    if (saved.extension() != ".kvbin" || !isRegularFileEntry(saved)) continue;
    const std::string key = autosaveKeyText(tab.path, sessionStartSeconds_, tab.id);
    if (key.empty()) continue;
    const std::filesystem::path keyFolder = backupFolder_ / autosaveKeyFolderName(key);
    if (!isRealFolder(keyFolder)) continue;

    std::vector<DatedAutosave> autosaves;
    if (!listCurrentAutosaves(keyFolder, backupFolder_, autosaves) || autosaves.size() < 2)
      continue;
    const DatedAutosave& newest = autosaves[0];
    const DatedAutosave& previous = autosaves[1];
    // The list is sorted newest first, so this catches equal times, where the clock does not tell
    // which of the two came first.
    if (previous.seconds >= newest.seconds) continue;

    Document previousDocument;
    Document newestDocument;
    Document savedDocument;
    if (!openSmallDrawing(previous.path, previousDocument) ||
        !openSmallDrawing(newest.path, newestDocument) || !openSmallDrawing(saved, savedDocument))
      continue;
    std::optional<Document> restored;
    const Document* document = tabDocument(tab, manager, live, restored);
    // The file on disk must match the open tab; if something else replaced it, it is no evidence
    // that the tab's work is saved.
    if (!document || !documentsMatchForAutosave(savedDocument, *document)) continue;
    if (!previousDocument.isExtendedBy(newestDocument, false) ||
        !newestDocument.isExtendedBy(savedDocument, true))
      continue;
    // Loading and comparing take time, so the autosave is checked once more right before it is
    // deleted.
    if (!isAutosaveCurrent(newest.path, backupFolder_)) continue;
    std::error_code error;
    // remove also returns false without an error when the file is already gone, and that is not
    // counted. The marker is removed only after the drawing.
    if (!std::filesystem::remove(newest.path, error) || error) continue;
    removeQuietly(autosaveMarkerPath(newest.path));
    ++deleted;
  }
  return deleted;
}

}  // namespace kv
