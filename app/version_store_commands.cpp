// The version-store words typed in the command line or sent by the version-store button and
// panel: each ends as one line of the status text.
#include <algorithm>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/shell/file_names.h"
#include "commands/runtime/command_line_text.h"
#include "core/path/utf8_path.h"
#include "core/text/ascii_upper.h"
#include "kalvgit/commit_project.h"
#include "kalvgit/history.h"
#include "kalvgit/project_paths.h"
#include "kalvgit/repository.h"
#include "kalvgit/snapshot_export.h"
#include "kalvgit/version_commands.h"
#include "platform/paths/executable_path.h"
#include "platform/shell/file_location.h"

namespace kv::ui {
namespace {

constexpr char kKalvGitUseInit[] = "Use GITINIT first";
// GITCOMMIT and GITBRANCH take the rest of the line from this character on, verbatim.
constexpr std::size_t kKalvGitFreeTextStart = 10;
// Shortens the commit id for the status line only; the full id is left as it is.
constexpr std::size_t kCommitStatusIdChars = 12;

enum class KalvGitMatch { kNone, kExact, kWithArguments };

// "WORD" alone, or "WORD" followed by one blank and anything.
KalvGitMatch matchKalvGitWord(std::string_view upper, std::string_view word) {
  if (upper == word) return KalvGitMatch::kExact;
  // The size is tested first so that the character after the word exists. "GITCOMMITS" fails on
  // that character, while "GITCOMMIT " with nothing after the blank still counts as having
  // arguments.
  if (upper.size() > word.size() && upper.starts_with(word) && upper[word.size()] == ' ')
    return KalvGitMatch::kWithArguments;
  return KalvGitMatch::kNone;
}

std::string kalvGitCount(std::uint64_t value) {
  return std::to_string(value);
}

}  // namespace

// Returns false only when the line is none of these words, so the caller can try it elsewhere. A
// command that fails still returns true, with its reason in the status text. Matching uses the
// upper-case copy, but arguments are taken from the original line, so messages, names and paths
// keep their case.
bool AppWindow::runKalvGitCommand(std::string_view line) {
  const std::string upper = asciiUpperCopy(line);
  const auto finish = [this] {
    invalidate();
    return true;
  };
  if (upper == "GITHELP") {
    runKalvGitGuide();
    return finish();
  }
  if (upper == "KALVGIT" || upper == "GITPANEL") {
    toggleVersionWorkspace();
    return finish();
  }
  if (upper == "GITINIT") {
    runGitInit();
    return finish();
  }
  if (upper == "GITSTATUS" || upper == "GITVERIFY") {
    // The check has already put its reason on the status line, so there is nothing more to report
    // here.
    if (!requireActiveProjectDrawing()) return finish();
    if (upper == "GITSTATUS") {
      kalvgit::StatusReport report;
      const kalvgit::Status status =
          kalvgit::projectStatus(versionProject.versionProjectRoot, report);
      statusText = status.ok
                       ? "KalvGit " + report.branch + ": " + kalvGitCount(report.changes.size()) +
                             " changed files (saved on disk)"
                       : "KalvGit: " + status.message;
    } else {
      kalvgit::AuditCounts counts;
      const kalvgit::Status status =
          kalvgit::auditHistory(versionProject.versionProjectRoot, counts);
      statusText = status.ok ? "KalvGit integrity OK: " + kalvGitCount(counts.commits) +
                                   " commits, " + kalvGitCount(counts.blobs) + " blobs"
                             : "KalvGit: " + status.message;
    }
    return finish();
  }
  // Must come before the general GITCOMPARE test, which would otherwise pass CANCEL or STOP on as
  // an argument and start a comparison.
  if (upper == "GITCOMPARE CANCEL" || upper == "GITCOMPARE STOP") {
    cancelMviewLoad();
    updateLayout();
    statusText = "KalvGit MVIEW load cancelled";
    return finish();
  }
  if (matchKalvGitWord(upper, "GITCOMPARE") != KalvGitMatch::kNone) {
    std::vector<std::string> tokens = tokenizeCommandLine(line);
    // Makes sure there is a first token for the next line to overwrite, as front() on an empty
    // vector is undefined.
    if (tokens.empty()) tokens.emplace_back();
    // Puts the word in upper case whatever was typed; the other tokens stay as entered.
    tokens.front() = "GITCOMPARE";
    startMviewCompare(std::move(tokens));
    return finish();
  }
  if (matchKalvGitWord(upper, "GITBINDER") != KalvGitMatch::kNone ||
      matchKalvGitWord(upper, "GITRESTORE") != KalvGitMatch::kNone) {
    // The root and the draft are both needed, because the draft is dereferenced in the call below.
    if (versionProject.versionProjectRoot.empty() || !versionProject.binderDraft) {
      statusText = kKalvGitUseInit;
      return finish();
    }
    if (!requireActiveProjectDrawing()) return finish();
    const kalvgit::CommandResult reply = kalvgit::dispatchCommand(
        versionProject.versionProjectRoot, *versionProject.binderDraft, tokenizeCommandLine(line));
    statusText = "KalvGit: " + reply.message;
    updateLayout();
    return finish();
  }
  const KalvGitMatch exportMatch = matchKalvGitWord(upper, "GITEXPORT");
  // The bare word only shows its usage, and does so even when no project is open.
  if (exportMatch == KalvGitMatch::kExact) {
    statusText = "GITEXPORT HEAD <new empty output folder>";
    return finish();
  }
  if (exportMatch == KalvGitMatch::kWithArguments) {
    if (requireActiveProjectDrawing()) runGitExport(tokenizeCommandLine(line));
    return finish();
  }
  const KalvGitMatch commitMatch = matchKalvGitWord(upper, "GITCOMMIT");
  const KalvGitMatch branchMatch = matchKalvGitWord(upper, "GITBRANCH");
  if (commitMatch == KalvGitMatch::kExact) {
    statusText = "GITCOMMIT <message>: save project drawings first";
    return finish();
  }
  if (branchMatch == KalvGitMatch::kExact) {
    statusText = "GITBRANCH <name>: creates branch without checkout";
    return finish();
  }
  if (commitMatch == KalvGitMatch::kWithArguments) {
    // "GITCOMMIT first issue" passes on "first issue": nine letters and one blank are skipped. The
    // match guarantees at least ten characters, so substr can't throw, though the message may be
    // empty. GITBRANCH also has nine letters and shares the constant.
    if (requireActiveProjectDrawing()) runGitCommit(line.substr(kKalvGitFreeTextStart));
    return finish();
  }
  if (branchMatch == KalvGitMatch::kWithArguments) {
    if (requireActiveProjectDrawing()) {
      const kalvgit::Status made = kalvgit::createBranch(versionProject.versionProjectRoot,
                                                         line.substr(kKalvGitFreeTextStart));
      statusText = made.ok ? "Branch created (HEAD unchanged; checkout disabled)"
                           : "KalvGit: " + made.message;
    }
    return finish();
  }
  return false;
}

// Looks at the first word only and ignores case: "gitcommit first issue" gives true and
// "GITSTATUS" false. A line without a blank is taken whole, since find then returns npos. The
// words are those runKalvGitCommand accepts with arguments, so a new one has to be added in both
// places.
bool AppWindow::isKalvGitArgumentLine(std::string_view line) {
  static constexpr std::string_view kWords[] = {"GITCOMMIT",  "GITBRANCH", "GITBINDER",
                                                "GITRESTORE", "GITEXPORT", "GITCOMPARE"};
  const std::string upper = asciiUpperCopy(line.substr(0, line.find(' ')));
  return std::find(std::begin(kWords), std::end(kWords), upper) != std::end(kWords);
}

// The gate for commands that work on the project: there must be a root, and the active tab's file
// must pass the check against it. On failure it writes the status text itself, so callers just
// stop.
bool AppWindow::requireActiveProjectDrawing() {
  if (versionProject.versionProjectRoot.empty()) {
    statusText = kKalvGitUseInit;
    return false;
  }
  const kalvgit::Status inside =
      kalvgit::checkActiveDrawing(versionProject.versionProjectRoot, activeTabPath());
  if (inside.ok) return true;
  statusText = "KalvGit: " + inside.message;
  return false;
}

void AppWindow::replaceVersionProject(const std::filesystem::path& root) {
  // The draft refers to the root: it goes first and comes back with the new one.
  versionProject.binderDraft.reset();
  // Tidies the path as text without touching the disk: "a/./b/../c" becomes "a/c".
  versionProject.versionProjectRoot = root.lexically_normal();
  versionProject.binderDraft =
      std::make_unique<drawing_binder::Draft>(versionProject.versionProjectRoot);
  // No outcome is looked at here; runGitInit reads recoveryMessage afterwards to tell a usable
  // draft from one that needs recovery.
  versionProject.binderDraft->load();
  // The old selection and scroll belonged to the former project's sheets, so both start again at
  // the top.
  versionProject.versionStore.selectedSheet = 0;
  versionProject.versionStore.binderScroll = 0;
}

void AppWindow::runKalvGitGuide() {
  const std::filesystem::path folder = executableDirectory();
  if (folder.empty()) {
    statusText = "KalvGit guide: executable location unavailable";
    return;
  }
  const std::filesystem::path guide = versionStoreGuidePath(folder);
  if (guide.empty()) {
    statusText = "KalvGit guide not installed (docs/kalvgit)";
    return;
  }
  // A missing launcher and a failed launch end in the same message.
  statusText = uriLauncher && uriLauncher->open(platform::fileUriOf(guide))
                   ? "Opening KalvGit guide and real screenshots"
                   : "Could not open KalvGit guide";
}

void AppWindow::toggleVersionWorkspace() {
  versionProject.versionStore.shown = !versionProject.versionStore.shown;
  versionProject.versionStore.mode = VersionStorePanel::kNoRepository;
  if (versionProject.versionStore.shown) {
    // Set before the project is reopened, so that any text reopenVersionProject writes is the one
    // that stays.
    statusText = "KalvGit workspace";
    reopenVersionProject();
  } else {
    // Leaving the workspace also ends a running comparison, and the scene is then drawn anew for
    // the plain drawing view.
    endMviewCompare();
    statusText = "CAD workspace";
  }
  updateLayout();
  renderer.invalidateScene();
}

// Gets a saved drawing, picks the root, prepares the repository and only then replaces the open
// project, so a failure on the way leaves the former project and comparison in place.
void AppWindow::runGitInit() {
  if (activeTabPath().empty()) {
    if (!save()) {
      statusText = "KalvGit cancelled: save the drawing as a native project first";
      return;
    }
    // Asked again because a successful save need not have given the tab a path.
    if (activeTabPath().empty()) {
      statusText = "KalvGit requires a saved native drawing";
      return;
    }
  }
  const std::filesystem::path drawing = activeTabPath();
  std::filesystem::path root;
  // An enclosing repository is reused, so a drawing in a subfolder joins it. Metadata that is
  // present but unusable stops the command instead of nesting a second repository inside. Only
  // when neither is found does the drawing's own folder become the root.
  if (const std::optional<std::filesystem::path> found = kalvgit::findRepositoryRoot(drawing)) {
    root = *found;
  } else if (kalvgit::hasAncestorMetadataFolder(drawing)) {
    statusText = "KalvGit metadata invalid; cannot create nested repository until repaired";
    return;
  } else {
    root = drawing.parent_path();
  }
  const kalvgit::Status ready = kalvgit::initRepository(root);
  if (!ready.ok) {
    statusText = "KalvGit: " + ready.message;
    return;
  }
  // The comparison belongs to the former project, so it ends before the root and draft are
  // replaced.
  endMviewCompare();
  replaceVersionProject(root);
  statusText =
      versionProject.binderDraft->recoveryMessage.empty()
          ? "KalvGit repository ready; Binder draft: " +
                kalvGitCount(versionProject.binderDraft->sheets.size()) + " sheet(s)"
          : "KalvGit Binder draft needs recovery: " + versionProject.binderDraft->recoveryMessage +
                " (GITBINDER CLEAR to reset)";
  updateLayout();
}

void AppWindow::runGitCommit(std::string_view message) {
  bool allSaved = true;
  // Only unsaved tabs that have a file inside the project count. Drawings that were never saved,
  // or that lie elsewhere, don't affect the flag.
  for (const DocumentTab& tab : sessions.tabs())
    if (tab.hasUnsavedChanges() && !tab.path.empty() &&
        kalvgit::isInsideRoot(versionProject.versionProjectRoot, tab.path))
      allSaved = false;
  // A drawing command in progress may still change the drawing that is about to be committed.
  if (allSaved && !runtime.activeName.empty()) allSaved = false;
  kalvgit::Commit made;
  // The flag is handed on without a test here, so it is commitProject that answers for unsaved
  // work through its status.
  const kalvgit::Status status =
      kalvgit::commitProject(versionProject.versionProjectRoot, message, allSaved, &made);
  statusText = status.ok ? "Commit " + made.id.substr(0, kCommitStatusIdChars)
                         : "KalvGit: " + status.message;
}

void AppWindow::runGitExport(const std::vector<std::string>& tokens) {
  constexpr char kUsage[] = "GITEXPORT HEAD <new empty output folder>";
  // Exactly three tokens: the word itself, HEAD or a commit id, and the output folder.
  if (tokens.size() != 3) {
    statusText = kUsage;
    return;
  }
  std::string id = tokens[1];
  // HEAD, in any case, is followed through the current branch to the id of its latest commit. Any
  // other text is passed on unchanged as the id.
  if (asciiUpperCopy(id) == "HEAD") {
    const std::optional<std::string> branch =
        kalvgit::readHeadBranch(versionProject.versionProjectRoot);
    const std::optional<std::string> head =
        branch ? kalvgit::readBranchHead(versionProject.versionProjectRoot, *branch) : std::nullopt;
    // Covers three cases at once: no readable branch, no head for it, and a branch whose head is
    // still empty.
    if (!head || head->empty()) {
      statusText = "KalvGit: HEAD has no Commit";
      return;
    }
    id = *head;
  }
  std::filesystem::path destination;
  // The conversion can throw on text that makes no valid path; catching it here turns that into a
  // status line instead of letting it leave the command handler.
  try {
    destination = utf8ToPath(tokens[2]);
  } catch (const std::exception& error) {
    statusText = std::string("KalvGit: ") + error.what();
    return;
  }
  const kalvgit::Status exported =
      kalvgit::exportSnapshot(versionProject.versionProjectRoot, id, destination, {});
  statusText = exported.ok ? "KalvGit snapshot exported to a separate folder"
                           : "KalvGit: " + exported.message;
}

}  // namespace kv::ui
