/*
 * Turns import options and environment settings into resolver input, and resolver and guard
 * results into report text. The identity key and the resolver context are used while references
 * are being followed, and the line formatters build one text per lookup or load for the caller to
 * store. The traversal summary belongs after the walk, because it copies the guard's figures as
 * they stand at that moment. Nothing is kept between calls.
 */
#include "dwg/xref_trace/xref_trace.h"

#include <algorithm>
#include <cstdlib>

#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "xref/reference_paths.h"
#include "xref/xref_path_resolution.h"
#include "xref/xref_traversal_guard.h"

namespace kv {
namespace {

std::string joinedPaths(const std::vector<std::filesystem::path>& paths) {
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text += "; ";
    text += portablePathText(paths[i]);
  }
  return text;
}

// The result is a view into the caller's text, not a copy. Blanks inside stay, so a folder name
// with spaces survives. Text of blanks alone returns early, as there is no first character to
// measure from.
std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string sourceIdentityKey(const std::filesystem::path& path) {
  if (path.empty()) return {};
  return fileIdentityKey(path).key();
}

// The text "/a; /b ;;" gives /a and /b: the second item loses its blanks, and the two empty items
// at the end are skipped. Order and duplicates are kept.
std::vector<std::filesystem::path> xrefSearchRootsFromEnvironment() {
  std::vector<std::filesystem::path> roots;
  const char* value = std::getenv("KALVENOR_XREF_PATHS");
  if (value == nullptr) return roots;
  std::string_view rest(value);
  while (true) {
    const std::size_t end = rest.find(';');
    // Without a further separator, end is npos and substr takes the whole remainder, so the last
    // item needs no closing semicolon.
    const std::string_view item = trimBlanks(rest.substr(0, end));
    if (!item.empty()) roots.emplace_back(std::string(item));
    // Must come before the prefix is removed: npos + 1 wraps to 0, which would remove nothing and
    // repeat the last item forever.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return roots;
}

// The context stores the address of pathIndex, so the index must outlive every use of the context.
// The options' roots are copied and stay unchanged.
XrefResolutionOptions xrefResolutionContext(const DwgImportOptions& options,
                                            XrefPathIndex& pathIndex) {
  XrefResolutionOptions context;
  context.searchRoots = options.xrefSearchRoots;
  for (std::filesystem::path& root : xrefSearchRootsFromEnvironment())
    context.searchRoots.push_back(std::move(root));
  context.searchDepth = options.xrefPathIndexDepth;
  context.allowRecovery = true;
  context.pathIndex = &pathIndex;
  return context;
}

std::string formatXrefResolutionTraceLine(std::string_view definitionName,
                                          std::string_view recordedPath,
                                          const std::filesystem::path& hostFolder,
                                          const XrefResolution& resolution) {
  // Only this copy is altered, so ..\refs\a.dwg reads ../refs/a.dwg in the trace while the
  // recorded path keeps its form.
  std::string recorded(recordedPath);
  std::replace(recorded.begin(), recorded.end(), '\\', '/');
  std::string line =
      "definition=" + std::string(definitionName) + " recorded=" + recorded +
      " host=" + portablePathText(hostFolder) +
      " status=" + xrefResolutionStatusName(static_cast<std::uint8_t>(resolution.status)) +
      " method=" + xrefResolutionMethodName(static_cast<std::uint8_t>(resolution.method));
  if (!resolution.resolvedPath.empty())
    line += " resolved=" + portablePathText(resolution.resolvedPath);
  line += " attempts=[" + joinedPaths(resolution.tried) + "]";
  if (!resolution.candidates.empty())
    line += " recoveryMatches=[" + joinedPaths(resolution.candidates) + "]";
  return line;
}

std::string formatXrefLoadTraceLine(std::string_view definitionName,
                                    const std::filesystem::path& resolvedPath,
                                    std::string_view result, std::uint64_t childEntities,
                                    std::uint64_t childDefinitions) {
  return "definition=" + std::string(definitionName) +
         " resolved=" + portablePathText(resolvedPath) + " result=" + std::string(result) +
         " childEntities=" + std::to_string(childEntities) +
         " childDefinitions=" + std::to_string(childDefinitions);
}

// Figures are assigned, not added, so a second call replaces them but appends the warning again.
// The reason text is set even when no budget stopped the walk.
void xrefTraversalStopReason(DwgValidationReport* report, const XrefTraversalGuard& guard) {
  if (report == nullptr) return;
  report->xrefTraversalUniqueAssets = guard.uniqueAssets;
  report->xrefTraversalPlacementUses = guard.placementUses;
  report->xrefTraversalLoads = guard.loads;
  report->xrefTraversalRepeatedExpansionSkips = guard.repeatedExpansionSkips;
  report->xrefTraversalCycleSkips = guard.cycleSkips;
  report->xrefTraversalBudgetStops = guard.budgetStops;
  report->xrefTraversalDeepestDepth = guard.deepestDepth;
  const std::string reason = XrefTraversalGuard::budgetName(guard.stopReason);
  report->xrefTraversalStopReason = reason;
  report->xrefTraversalTrace = guard.trace;
  if (guard.stopReason != XrefTraversalStopKind::NONE)
    report->addWarning("XREF traversal stopped by safety budget: " + reason);
}

}  // namespace kv
