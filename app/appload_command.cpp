// APPLOAD: CAD resources found under folders are previewed in a question box and, once the user
// agrees, imported into the per-user cache; the first start of a user offers it once.
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/shell/first_run_appload.h"
#include "commands/runtime/command_line_text.h"
#include "core/text/ascii_upper.h"
#include "lisp/appload/appload_cache_root.h"
#include "lisp/appload/appload_discovery.h"
#include "text/shx/font_search_roots.h"

namespace kv::ui {

namespace {

// The bytes C2 B7 are the UTF-8 form of the middle dot; the space after them ends the hex escape.
constexpr char kApploadPreviewCaption[] = "Kalvenor APPLOAD \xC2\xB7 resource preview";
constexpr char kApploadUsage[] = "APPLOAD [SCAN [directory] | SYSTEM | IMPORT]";

// Counts describe what discovery found, not what an import will accept. The three outline font
// kinds share one figure: two TTF, one OTF and one TTC show as 4.
std::string apploadPreviewText(const ApploadDiscovery& found) {
  const auto count = [&](ApploadResourceKind kind) { return countApploadResources(found, kind); };
  std::string text =
      "CAD resources discovered\nSHX: " + std::to_string(count(ApploadResourceKind::kShxFont)) +
      " | TTF/OTF/TTC: " +
      std::to_string(count(ApploadResourceKind::kTrueTypeFont) +
                     count(ApploadResourceKind::kOpenTypeFont) +
                     count(ApploadResourceKind::kFontCollection)) +
      "\nLIN: " + std::to_string(count(ApploadResourceKind::kLinetypeFile)) +
      " | LSP: " + std::to_string(count(ApploadResourceKind::kLispSource)) +
      " | FAS/VLX unsupported: " + std::to_string(count(ApploadResourceKind::kCompiledLisp));
  if (found.truncated) text += "\nSCAN INCOMPLETE: resource cap reached";
  text +=
      "\n\nImport verified external resources? Installed system fonts are referenced in place; "
      "LISP will never auto-execute.";
  return text;
}

}  // namespace

// False means the line is not APPLOAD and nothing was touched. Once the first word matches, the
// result is true even for an unknown action, which just shows the usage text.
bool AppWindow::runApploadCommand(const std::string& workingLine) {
  const std::vector<std::string> tokens = tokenizeCommandLine(workingLine);
  if (tokens.empty() || asciiUpperCopy(tokens.front()) != "APPLOAD") return false;
  // Only the action is uppercased; the directory in tokens[2] keeps its case. A bare APPLOAD acts
  // as SCAN.
  const std::string action = tokens.size() > 1 ? asciiUpperCopy(tokens[1]) : "SCAN";
  if (action == "SCAN") {
    std::vector<std::filesystem::path> folders;
    // A named directory replaces the default folders instead of adding to them.
    if (tokens.size() > 2) {
      folders.emplace_back(tokens[2]);
    } else {
      folders = apploadLispRoots();
      for (std::filesystem::path& folder : shx::fontImportFolders(activeTabPath()))
        folders.push_back(std::move(folder));
    }
    previewAppload(folders);
  } else if (action == "SYSTEM") {
    previewAppload(windowsFontFolders());
  } else if (action == "IMPORT") {
    // Works on the result kept by the latest preview, without scanning or asking again. SCAN
    // answered with No, then IMPORT, imports what that scan found.
    const ApploadImportReport report = importPendingAppload();
    statusText = "APPLOAD imported: SHX " + std::to_string(report.shxImported) + ", font " +
                 std::to_string(report.fontsCopied) + ", LIN " +
                 std::to_string(report.linetypesLoaded) + ", LSP " +
                 std::to_string(report.lispCopied);
  } else {
    statusText = kApploadUsage;
  }
  host.setCommandLineText("");
  invalidate();
  focusCommandLine();
  return true;
}

void AppWindow::previewAppload(const std::vector<std::filesystem::path>& folders) {
  // Stored before the question is asked, because importPendingAppload reads it from here and a
  // refusal leaves it in place for a later IMPORT.
  lispHost.pendingAppload = discoverApploadResources(folders);
  if (host.askYesNoQuestion(apploadPreviewText(lispHost.pendingAppload), kApploadPreviewCaption) !=
      platform::ui::MessageBoxAnswer::kYes) {
    statusText = "APPLOAD scan completed; no files imported";
    return;
  }
  const ApploadImportReport report = importPendingAppload();
  statusText = "APPLOAD: SHX " + std::to_string(report.shxImported) + ", fonts " +
               std::to_string(report.fontsCopied) + ", system fonts " +
               std::to_string(report.systemFontsInPlace) + ", LIN " +
               std::to_string(report.linetypesLoaded) + ", LISP sources " +
               std::to_string(report.lispCopied) + ", rejected " + std::to_string(report.refused) +
               " (LISP requires separate worker load)";
}

// Shared by the preview's Yes answer and the IMPORT action. The pending discovery is not cleared
// afterwards.
ApploadImportReport AppWindow::importPendingAppload() {
  const std::filesystem::path& cache = lispFolders().apploadCache;
  // With an empty cache path the Lisp target stays empty too; appending the folder name would turn
  // it into a path relative to the working directory.
  const ApploadImportReport report = importApploadResources(
      lispHost.pendingAppload, cache, cache.empty() ? cache : cache / kApprovedLispFolder);
  // Runs after the import so the index can take in newly copied Lisp files; the scene is then
  // invalidated so drawing can pick up new fonts and linetypes.
  indexLispLibrary();
  renderer.invalidateScene();
  return report;
}

void AppWindow::onFirstRunApploadTimer() {
  // Stopped before the claim, so the timer does not keep firing whether or not the claim succeeds.
  // The command is posted, not run inside the timer handler.
  host.killTimer(kTimerFirstRunAppload);
  if (claimFirstRunAppload(lispFolders().apploadCache)) host.post(kMsgRunAppload);
}

}  // namespace kv::ui
