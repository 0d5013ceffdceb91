// The window's LISP library: indexing the library folder and the APPLOAD-approved folder with
// the state file and the built-in scripts' one-time activation, the panel's switches, the
// conflict prompt's choices and opening the folder in the desktop.
#include <algorithm>
#include <string>
#include <system_error>

#include "app/app_window.h"
#include "app/shell/settings_directory.h"
#include "lisp/appload/appload_cache_root.h"
#include "lisp/library/lisp_folder_scan.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"
#include "platform/paths/executable_path.h"
#include "text/hatch/hatch_pattern_library.h"
#include "text/linetypes/lin_file.h"

namespace kv::ui {

namespace {

// Rows the LISP list shows with an expanded script and without.
constexpr std::uint64_t kLispRowsExpanded = 3;
constexpr std::uint64_t kLispRowsCollapsed = 5;
constexpr char kCommandIndexFileName[] = "command_index.csv";

// The program's own ".lin" files: regular, not links, exactly that extension, not recursive.
void loadProgramLinetypes(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  for (const std::filesystem::directory_entry& item :
       std::filesystem::directory_iterator(folder, ec)) {
    // The error-code forms don't throw; an entry whose type can't be read does not count as a
    // regular file and is skipped.
    std::error_code typeError;
    if (item.is_symlink(typeError) || !item.is_regular_file(typeError) ||
        item.path().extension() != ".lin")
      continue;
    loadLinFile(item.path(), nullptr, nullptr, LinUnits::kMillimetres);
  }
}

// Writes the marker that the built-in scripts were switched on once; never through a link.
void writeBuiltinLispMarker(const std::filesystem::path& marker) {
  std::error_code ec;
  // The exclusive create below needs the name to be free. Removing a symbolic link takes away the
  // link itself and leaves its target alone.
  std::filesystem::remove(marker, ec);
  platform::FileDescriptor out(platform::createExclusiveFile(marker));
  // Without a marker the next indexing switches the built-in scripts on again, so a failure here
  // costs a repeat and no error is reported.
  if (!out.isOpen()) return;
  const std::string_view text = kBuiltinLispMarkerText;
  platform::writeAll(out.get(), text.data(), text.size());
  platform::applyDefaultFileMode(out.get());
  out.close();
}

}  // namespace

LispHostFolders defaultLispHostFolders() {
  // The values are matched to the fields of LispHostFolders by position: program, settings, cache.
  // All three fields are paths, so a swapped pair would still compile.
  return {executableDirectory(), settingsDirectory(), apploadCacheRoot()};
}

// The defaults are worked out on first use and then kept; folders stored in lispHostFolders before
// that are used instead.
const LispHostFolders& AppWindow::lispFolders() {
  if (!lispHost.lispHostFolders) lispHost.lispHostFolders = defaultLispHostFolders();
  return *lispHost.lispHostFolders;
}

// An empty result means there is no settings folder, and callers must then skip the file. Joining
// the name to an empty folder would give a relative path, which lands in whatever directory the
// process is running in.
std::filesystem::path AppWindow::lispSettingsFile(const char* name) {
  const std::filesystem::path& settings = lispFolders().settings;
  return settings.empty() ? std::filesystem::path() : settings / name;
}

// The path recorded by the last indexing comes first; until one has been recorded, the settings
// folder's state file is used.
std::filesystem::path AppWindow::lispStatePath() {
  return lispHost.lispRegistryPath.empty() ? lispSettingsFile(kLispStateFileName)
                                           : lispHost.lispRegistryPath;
}

// Rebuilds the library from disk in dependent steps: scan the folders, lay the saved switches over
// the scripts found, activate the built-in scripts once, load reserved names and decisions, work
// out the conflicts, and last repair the selection and scroll position. It doesn't load scripts
// into the worker; it only marks the worker as not ready.
void AppWindow::indexLispLibrary() {
  const LispHostFolders& folders = lispFolders();
  // Only the program's own folder: a "lisp_library" planted in the folder the program starts
  // in would have its built-in scripts switched on and run.
  lispHost.lispLibraryFolder = folders.program / kLispLibraryFolderName;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // present and no folder is made in its place.
  if (!std::filesystem::exists(std::filesystem::symlink_status(lispHost.lispLibraryFolder, ec)))
    std::filesystem::create_directories(lispHost.lispLibraryFolder, ec);
  std::vector<std::filesystem::path> roots{lispHost.lispLibraryFolder};
  if (!folders.apploadCache.empty()) roots.push_back(folders.apploadCache / kApprovedLispFolder);
  std::string error;
  // A failed scan ends the indexing here: the saved state is neither read nor written, and the
  // selection, expansion and scroll position are reset.
  if (!scanLispFolder(lispHost.lispLibrary, roots, &error)) {
    statusText = "LISP library: " + error + " (" + lispHost.lispLibraryFolder.string() + ")";
    lispHost.lispSelectedId = 0;
    lispHost.lispExpandedId = 0;
    lispHost.lispFirstRow = 0;
    return;
  }
  lispHost.lispRegistryPath = lispSettingsFile(kLispStateFileName);
  if (!lispHost.lispRegistryPath.empty()) {
    // Loaded before the one-time activation, so the built-in scripts are switched on over the
    // user's saved switches and the save below keeps both.
    lispHost.lispLibrary.loadState(lispHost.lispRegistryPath, &error);
    const std::filesystem::path marker =
        lispHost.lispRegistryPath.parent_path() / kBuiltinLispMarkerFileName;
    // A marker that is only a dangling link also counts as present, so the activation is not
    // repeated because of one.
    if (!std::filesystem::exists(std::filesystem::symlink_status(marker, ec))) {
      const std::filesystem::path builtin = lispHost.lispLibraryFolder / kBuiltinLispFolderName;
      // Only scripts directly inside the built-in folder qualify, and those that failed to parse
      // or are protected stay as they are, in line with what switchLispScript refuses.
      for (LispLibraryEntry& entry : lispHost.lispLibrary.entries)
        if (entry.path.parent_path() == builtin && entry.parsedOk && !entry.protectedLisp)
          entry.active = true;
      // The marker is written only once the switches are saved. Writing it after a failed save
      // would make the next start skip the activation, though nothing had recorded it.
      if (lispHost.lispLibrary.saveState(lispHost.lispRegistryPath)) writeBuiltinLispMarker(marker);
    }
  }
  HatchPatternLibrary::instance().loadPatFolder(folders.program / "assets" / "cad" / "hatches");
  loadProgramLinetypes(folders.program / "assets" / "cad" / "linetypes");
  // Reserved names and saved decisions go in before the conflicts are rebuilt, and the first
  // undecided conflict is asked for after that; asking earlier could bring up a question already
  // answered.
  lispHost.lispConflicts.loadReservedNames(folders.program / kCommandIndexFileName);
  const std::filesystem::path decisions = lispSettingsFile(kLispConflictFileName);
  if (!decisions.empty()) lispHost.lispConflicts.load(decisions);
  lispHost.lispConflicts.rebuild(lispHost.lispLibrary);
  lispHost.pendingLispConflict = lispHost.lispConflicts.firstUndecidedConflict();
  lispHost.lispConflictProvider = 0;
  // Whatever the worker holds was loaded from the list as it stood before this scan.
  lispHost.lispWorkerReady = false;

  // Id 0 means none. A script that is still found under its id keeps the selection or expansion
  // through a rescan; otherwise it is dropped here.
  if (lispHost.lispSelectedId != 0 && !lispHost.lispLibrary.findById(lispHost.lispSelectedId))
    lispHost.lispSelectedId = 0;
  if (lispHost.lispExpandedId != 0 && !lispHost.lispLibrary.findById(lispHost.lispExpandedId))
    lispHost.lispExpandedId = 0;
  // Runs after the stale id was dropped, so a selection that has disappeared falls to the first
  // script in the list.
  if (lispHost.lispSelectedId == 0 && !lispHost.lispLibrary.entries.empty())
    lispHost.lispSelectedId = lispHost.lispLibrary.entries.front().id;
  const std::uint64_t count = lispHost.lispLibrary.entries.size();
  const std::uint64_t shown = lispHost.lispExpandedId != 0 ? kLispRowsExpanded : kLispRowsCollapsed;
  // Keeps the last page full. With 12 scripts and none expanded, 5 rows show and the first row is
  // at most 7; with 4 scripts it is 0. The comparison comes before the subtraction because the
  // counts are unsigned and would wrap.
  lispHost.lispFirstRow = std::min(lispHost.lispFirstRow, count > shown ? count - shown : 0);
  statusText = "LISP library indexed: " + std::to_string(count) + " script(s)";
}

void AppWindow::openLispLibraryFolder() {
  // An empty path means no indexing has run yet; indexing sets the path before it scans, so the
  // path is known even when the scan fails.
  if (lispHost.lispLibraryFolder.empty()) indexLispLibrary();
  if (lispHost.lispLibraryFolder.empty()) {
    statusText = "LISP library folder is unavailable";
    invalidate();
    return;
  }
  std::error_code ec;
  // An existing folder is not an error here, so the call also brings back one deleted since the
  // last indexing.
  std::filesystem::create_directories(lispHost.lispLibraryFolder, ec);
  if (ec) {
    statusText = "Cannot create LISP folder: " + ec.message();
  } else if (uriLauncher && uriLauncher->open(platform::fileUriOf(lispHost.lispLibraryFolder))) {
    statusText = "Opened LISP library folder \xC2\xB7 copy .LSP files here, then Rescan";
  } else {
    statusText = "Could not open LISP library folder";
  }
  invalidate();
}

// Switches one script and carries the change through to the state file, the worker and the
// conflict list. The two content checks apply only to switching on, so a script can be switched
// off whatever its condition. A refusal changes no switch and writes nothing.
AppWindow::LispSwitchOutcome AppWindow::switchLispScript(std::uint64_t id, bool on) {
  LispLibraryEntry* entry = lispHost.lispLibrary.findById(id);
  if (!entry) return LispSwitchOutcome::kRefused;
  if (on && entry->protectedLisp) {
    statusText = "Protected AutoCAD LISP cannot be source-loaded";
    invalidate();
    return LispSwitchOutcome::kRefused;
  }
  if (on && !entry->parsedOk) {
    statusText = "LISP needs syntax repair before loading";
    invalidate();
    return LispSwitchOutcome::kRefused;
  }
  lispHost.lispLibrary.setActive(id, on);
  const std::filesystem::path state = lispStatePath();
  // The save result is only reported, not acted on: the worker is loaded either way, so the switch
  // holds for this run even if it couldn't be stored.
  const bool saved = !state.empty() && lispHost.lispLibrary.saveState(state);
  loadLispLibraryIntoWorker();
  // Comes after the worker load, since a script can be off again once the worker has seen it, as
  // pressLispLoadButton checks; the conflicts then reflect the final switches.
  lispHost.lispConflicts.rebuild(lispHost.lispLibrary);
  lispHost.pendingLispConflict = lispHost.lispConflicts.firstUndecidedConflict();
  invalidate();
  return saved ? LispSwitchOutcome::kStateSaved : LispSwitchOutcome::kStateNotSaved;
}

// Applies one button of the conflict prompt. A real decision is stored, the conflicts are rebuilt
// and the next undecided one comes up, so several conflicts are settled one after another.
void AppWindow::decideLispConflict(LispConflictChoice choice) {
  if (!lispHost.pendingLispConflict || lispHost.pendingLispConflict->providerIds.empty()) return;
  // A copy, because the pending conflict may be replaced while the choice is carried out and is
  // reassigned at the end.
  const LispCommandConflict conflict = *lispHost.pendingLispConflict;
  // The remainder keeps the position inside the list whatever its length: position 2 with two
  // scripts means the first one. updateLispLibraryView computes it the same way, so the choice
  // falls on the script the user sees.
  const std::uint64_t shown =
      conflict.providerIds[lispHost.lispConflictProvider % conflict.providerIds.size()];
  switch (choice) {
    case LispConflictChoice::kNextScript:
      // Only turns the page and returns before anything is decided or saved. With three scripts
      // the positions run 0, 1, 2, 0.
      if (conflict.providerIds.size() >= 2)
        lispHost.lispConflictProvider =
            (lispHost.lispConflictProvider + 1) % conflict.providerIds.size();
      invalidate();
      return;
    case LispConflictChoice::kCad:
      // The CAD command can be chosen only where one exists; otherwise the press does nothing and
      // the prompt stays.
      if (!conflict.reservedByCad) return;
      lispHost.lispConflicts.decisions[conflict.name] = kCadDecision;
      break;
    case LispConflictChoice::kUseShownScript:
      lispHost.lispConflicts.setDecision(conflict, shown);
      break;
    case LispConflictChoice::kSwitchShownScriptOff:
      // No preference is recorded for this choice; the script is switched off and the rebuild
      // below works from the new switches.
      lispHost.lispLibrary.setActive(shown, false);
      if (!lispHost.lispRegistryPath.empty())
        lispHost.lispLibrary.saveState(lispHost.lispRegistryPath);
      loadLispLibraryIntoWorker();
      break;
  }
  // Starts the next conflict at its first script instead of the position reached in this one.
  lispHost.lispConflictProvider = 0;
  lispHost.lispConflicts.rebuild(lispHost.lispLibrary);
  const std::filesystem::path decisions = lispSettingsFile(kLispConflictFileName);
  statusText = !decisions.empty() && lispHost.lispConflicts.save(decisions)
                   ? "LISP command decision saved; enter the command again"
                   : "LISP preference could not be saved";
  lispHost.pendingLispConflict = lispHost.lispConflicts.firstUndecidedConflict();
  invalidate();
}

}  // namespace kv::ui
