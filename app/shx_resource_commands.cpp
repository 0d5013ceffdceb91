// SHXSCAN and SHXIMPORT: SHX fonts found in folders are validated first and copied into the
// font cache only once the user approves the scan.
#include <string>
#include <vector>

#include "app/app_window.h"
#include "commands/runtime/command_line_text.h"
#include "core/text/ascii_upper.h"
#include "text/shx/font_cache_root.h"
#include "text/shx/font_import.h"
#include "text/shx/font_search_roots.h"

namespace kv::ui {
namespace {

// Most SHX files one scan collects.
constexpr std::uint64_t kShxScanFileLimit = 4096;

}  // namespace

// Returns false for a line that is neither command, leaving the command line and focus as they
// were. Either command clears the line and takes the focus back, even when the import finds
// nothing to do.
bool AppWindow::runShxResourceCommand(const std::string& workingLine) {
  const std::string upper = asciiUpperCopy(workingLine);
  if (upper == "SHXSCAN" || upper.starts_with("SHXSCAN ")) {
    // The original line is passed on, not the upper-case copy, so a folder keeps its letter case.
    scanShxFonts(workingLine);
  } else if (upper == "SHXIMPORT") {
    importPendingShxFonts();
  } else {
    return false;
  }
  host.setCommandLineText("");
  invalidate();
  focusCommandLine();
  return true;
}

void AppWindow::scanShxFonts(const std::string& workingLine) {
  const std::vector<std::string> tokens = tokenizeCommandLine(workingLine);
  // Only the second token counts as a folder; without one, the folders come from the active tab's
  // path.
  const std::vector<std::filesystem::path> folders =
      tokens.size() > 1 ? std::vector<std::filesystem::path>{std::filesystem::path(tokens[1])}
                        : shx::fontImportFolders(activeTabPath());
  // Each scan replaces the pending one, so SHXIMPORT acts on the latest scan alone.
  pendingShxScan = shx::collectShxFiles(folders, kShxScanFileLimit);
  statusText = "CAD SHX discovered: " + std::to_string(pendingShxScan.files.size()) +
               "; rejected: " + std::to_string(pendingShxScan.rejected) +
               ". Type SHXIMPORT to approve.";
}

void AppWindow::importPendingShxFonts() {
  if (pendingShxScan.files.empty()) {
    statusText = "Run SHXSCAN first; no validated SHX files found";
    return;
  }
  const shx::FontImportResult result =
      shx::importFontsIntoCache(pendingShxScan, shx::fontCacheRoot());
  // Text already on screen may now draw with a font that has just reached the cache.
  renderer.invalidateScene();
  statusText = "SHX imported: " + std::to_string(result.imported) +
               ", existing: " + std::to_string(result.existing) +
               ", rejected: " + std::to_string(result.rejected) +
               (result.indexUpdated ? " [KalvDB index]" : " [catalog index]");
  if (!result.message.empty()) statusText += " " + result.message;
}

}  // namespace kv::ui
