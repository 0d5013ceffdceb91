// The window's LISP worker: starting it with the drawing's coordinate context, loading the
// switched-on scripts, and running a script's C: command from a key or a typed line.
#include <cmath>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "commands/runtime/command_line_text.h"
#include "core/text/ascii_upper.h"
#include "lisp/library/lisp_source_inspection.h"
#include "platform/fs/bounded_file_read.h"

namespace kv::ui {

namespace {

// Keeps a separate worker process supplied with the active scripts and the drawing's coordinate
// frames, and has it evaluate their commands. Loading the library restarts the worker and
// evaluates the source of each active script; lispWorkerReady records that this was done, while
// running() tells whether the process is alive, and commands check both. Before a command is
// evaluated the frames are sent again, and its result goes to continueLispHostCall. Loading can
// switch scripts off, so entries are looked up again by id afterwards.
constexpr char kLispWorkerProgramName[] = "kalvenor_lisp_worker";
// The smallest cell size the worker is given; a grid spacing of 0 or NaN becomes this.
constexpr double kMinLispCellSize = 1e-9;
constexpr std::uint64_t kLispWindowContext = 1;

// The name goes in without its prefix: FOO becomes (C:FOO).
std::string lispCommandCall(const std::string& name) {
  return "(C:" + name + ")";
}

}  // namespace

std::filesystem::path AppWindow::lispWorkerPath() {
  return lispFolders().program / kLispWorkerProgramName;
}

// The session, the call and the first point belong to one unfinished exchange with the worker, so
// they are dropped together; loading the library does this before it stops the process.
void AppWindow::clearLispHostContinuation() {
  lispHost.lispPendingSession = 0;
  lispHost.lispPendingHostCall.reset();
  lispHost.lispGetDistFirstPoint.reset();
}

// Only makes sure that a process with a registered context exists; it loads no scripts. A worker
// that is already running keeps the context it has, which is why the command paths register a new
// one themselves.
bool AppWindow::ensureLispWorker() {
  if (lispWorker.running()) return true;
  // Whatever the last worker had loaded is gone with it.
  lispHost.lispWorkerReady = false;
  const std::filesystem::path path = lispWorkerPath();
  std::string error;
  if (!lispWorker.start(path, &error)) {
    statusText = "LISP worker unavailable: " + error + " (" + path.string() + ")";
    return false;
  }
  if (!lispWorker.registerContext(buildLispContext(), &error)) {
    statusText = "LISP context registration failed: " + error;
    // A worker without a context is not left running, or the next call would take it as ready for
    // use.
    lispWorker.stop();
    return false;
  }
  return true;
}

LispWorkerContext AppWindow::buildLispContext() const {
  LispWorkerContext context;
  initLispFrames(context);
  const double spacing = document.drafting.gridSnapSpacing;
  context.cellSize = spacing > kMinLispCellSize ? spacing : kMinLispCellSize;
  LispFrame& user = context.frames[1];
  user.tx = document.gridOrigin.x;
  user.ty = document.gridOrigin.y;
  // (a, b) and (c, d) are the grid's unit axes, at right angles to each other: a grid angle of 90
  // degrees gives about (0, 1) and (-1, 0).
  user.a = std::cos(document.gridAngle);
  user.b = std::sin(document.gridAngle);
  user.c = -std::sin(document.gridAngle);
  user.d = std::cos(document.gridAngle);
  // The cell frame is the identity: no shift and no rotation.
  LispFrame& cell = context.frames[kLispCellFrame];
  cell.tx = 0.0;
  cell.ty = 0.0;
  cell.a = 1.0;
  cell.b = 0.0;
  cell.c = 0.0;
  cell.d = 1.0;
  return context;
}

bool AppWindow::loadLispFile(const LispLibraryEntry& entry) {
  // Protected scripts and those that did not parse are refused before the file is read, and
  // without a status text.
  if (entry.protectedLisp || !entry.parsedOk) return false;
  std::string source;
  if (platform::readRegularFileNoFollow(entry.path, kMaxLispSourceBytes, &source) !=
      platform::BoundedReadResult::kRead) {
    statusText = "Cannot read LISP: " + entry.path.string();
    return false;
  }
  std::string error;
  const LispEvalResult result =
      lispWorker.evaluate(LispWorkerKind::Evaluate, source, kLispWindowContext, 0, &error);
  if (result.evalStatus == kLispEvalHostCall) {
    // A script that calls the host while loading leaves its session waiting for an answer. Loading
    // gives none, so the session is cancelled and the script counts as failed.
    if (result.sessionId != 0) lispWorker.cancel(result.sessionId);
    statusText = "LISP load stopped at top-level host call: " +
                 (result.hostCall ? result.hostCall->name : std::string());
    return false;
  }
  if (result.evalStatus != kLispEvalOk) {
    statusText = "LISP load failed: " + (result.message.empty() ? error : result.message);
    return false;
  }
  return true;
}

void AppWindow::loadLispLibraryIntoWorker() {
  clearLispHostContinuation();
  // Starting from a new process also removes the definitions of scripts that have been switched
  // off since the last load.
  lispWorker.stop();
  lispHost.lispWorkerReady = false;
  std::vector<std::uint64_t> active;
  for (const LispLibraryEntry& entry : lispHost.lispLibrary.entries)
    if (entry.active) active.push_back(entry.id);
  if (active.empty()) {
    // With no active script there is nothing to load, so the library counts as ready without a
    // process being started.
    lispHost.lispWorkerReady = true;
    return;
  }
  // Returning here leaves lispWorkerReady false, so the next command tries the load again.
  if (!ensureLispWorker()) return;
  std::uint64_t loaded = 0;
  std::uint64_t rejected = 0;
  for (const std::uint64_t id : active) {
    LispLibraryEntry* entry = lispHost.lispLibrary.findById(id);
    if (!entry) continue;
    if (loadLispFile(*entry)) {
      ++loaded;
    } else {
      // A rejected script is switched off, and the state saved below records that, so later loads
      // pass over it.
      entry->active = false;
      ++rejected;
    }
  }
  lispHost.lispWorkerReady = true;
  const std::filesystem::path state = lispStatePath();
  if (!state.empty()) lispHost.lispLibrary.saveState(state);
  statusText = "LISP worker library: " + std::to_string(loaded) + " loaded";
  if (rejected > 0) statusText += ", " + std::to_string(rejected) + " rejected";
}

// Runs the first C: command of the entry, loading the library beforehand if needed; the entry's
// other commands are not reached from here.
void AppWindow::runLispCommand(const LispLibraryEntry& target) {
  // The library load below may switch scripts off; the entry is found again by its id.
  const std::uint64_t id = target.id;
  if (target.commands.empty()) {
    statusText = "LISP has no C: command entry: " + target.name;
    return;
  }
  // A worker that ended since the library was loaded took the scripts with it.
  if (!lispHost.lispWorkerReady || !lispWorker.running()) loadLispLibraryIntoWorker();
  const LispLibraryEntry* entry = lispHost.lispLibrary.findById(id);
  if (!entry || !entry->active) {
    statusText = "LISP is not active in worker: " + target.name;
    return;
  }
  if (!ensureLispWorker()) return;
  std::string error;
  // The grid origin, angle or spacing may have changed since the worker got its context, so the
  // current values are sent before each run.
  if (!lispWorker.registerContext(buildLispContext(), &error)) {
    statusText = "LISP context update failed: " + error;
    return;
  }
  // Unlike a load, a command may stop at a host call, so its result goes to the code that can
  // continue it.
  continueLispHostCall(lispWorker.evaluate(LispWorkerKind::Evaluate,
                                           lispCommandCall(entry->commands.front()),
                                           kLispWindowContext, 0, &error));
}

bool AppWindow::runLispShortcut(const std::string& keyName) {
  const LispLibraryEntry* entry = lispHost.lispLibrary.findActiveByShortcut(keyName);
  if (!entry) return false;
  // The library load inside may replace the entries; the command runs on a copy.
  const LispLibraryEntry script = *entry;
  runLispCommand(script);
  invalidate();
  return true;
}

// Only a line of exactly one token qualifies, so a name followed by arguments is not a candidate.
// Nothing is run or changed here.
bool AppWindow::isLispCommandCandidate(const std::string& line) const {
  const std::vector<std::string> tokens = tokenizeCommandLine(line);
  if (tokens.size() != 1) return false;
  return lispHost.lispConflicts.find(tokens.front()).has_value() ||
         lispHost.lispConflicts.resolve(tokens.front()).has_value();
}

// True means that the line has been consumed, false that it is left for other handling.
bool AppWindow::dispatchTypedLispCommand(const std::string& workingLine) {
  const std::vector<std::string> tokens = tokenizeCommandLine(workingLine);
  if (tokens.size() != 1) return false;
  const std::string name = asciiUpperCopy(tokens.front());
  if (const std::optional<LispCommandConflict> conflict = lispHost.lispConflicts.find(name);
      conflict && !lispHost.lispConflicts.isDecided(*conflict)) {
    // When the choice between scripts is still undecided, the conflict is stored and the panel
    // opened instead of running either one.
    lispHost.pendingLispConflict = conflict;
    lispHost.lispConflictProvider = 0;
    chromeState.panelPage = kPanelPageProperties;
    lispHost.lispPanelShown = true;
    statusText = "LISP command conflict: " + name + " \xC2\xB7 choose in LISP tab";
    host.setCommandLineText("");
    invalidate();
    return true;
  }
  const std::optional<std::uint64_t> id = lispHost.lispConflicts.resolve(name);
  if (!id) return false;
  const LispLibraryEntry* found = lispHost.lispLibrary.findById(*id);
  // These checks come before the command line is cleared, so a line that is turned down keeps its
  // text.
  if (!found || !found->active || !found->parsedOk || found->protectedLisp) return false;
  const std::uint64_t scriptId = *id;
  host.setCommandLineText("");
  if (!lispHost.lispWorkerReady || !lispWorker.running()) loadLispLibraryIntoWorker();
  const LispLibraryEntry* entry = lispHost.lispLibrary.findById(scriptId);
  std::string error;
  // The chosen script is read and evaluated again at each typed call. That picks up changes to its
  // file and makes its definition the latest one when several scripts define the same command.
  if (entry && entry->active && ensureLispWorker() && loadLispFile(*entry)) {
    lispWorker.registerContext(buildLispContext(), &error);
    continueLispHostCall(lispWorker.evaluate(LispWorkerKind::Evaluate, lispCommandCall(name),
                                             kLispWindowContext, 0, &error));
  }
  invalidate();
  focusCommandLine();
  // The line counts as handled even if the script could not be loaded, because its text has
  // already been cleared.
  return true;
}

}  // namespace kv::ui
