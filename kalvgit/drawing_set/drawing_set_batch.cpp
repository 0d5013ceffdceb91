// Adding drawings to the batch and reordering them, and the hint the panel shows for it.
#include <algorithm>
#include <string>
#include <system_error>

#include "core/path/cad_drawing_extension.h"
#include "kalvgit/drawing_set/drawing_set.h"
#include "kalvgit/internal/record_text.h"
#include "kalvgit/repository_layout.h"

namespace kv::drawing_binder {

// Manages the ordered list of drawings that a batch exports. Adding checks every path against the
// list and against the other paths of the same call, collects the accepted ones apart, and extends
// the list only when all have passed, so a refused call leaves the batch as it was. Moving changes
// the order, and with it the sheet order. Outcomes are returned as a result whose ok flag stays
// false unless it is set.
Result Result::failure(std::string message) {
  Result result;
  result.message = std::move(message);
  return result;
}

std::string panelHint(std::size_t sheetCount) {
  if (sheetCount == 0) return "Add DWG/DXF/KVBIN drawings. No repository or Commit required.";
  return std::to_string(sheetCount) +
         " sheets ready. Reorder \xE2\x86\x92 choose style \xE2\x86\x92 export to NEW folder.";
}

Result Batch::addFiles(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return Result::failure("Select at least one CAD file");
  // Counted before duplicates are looked for: with 60 drawings held, 5 more make 65 and are
  // refused, even if one is already in the list.
  if (files.size() + paths.size() > kMaxBatchDrawings)
    return Result::failure("Binder maximum is 64 sheets");
  std::vector<std::filesystem::path> accepted;
  for (const std::filesystem::path& path : paths) {
    std::error_code error;
    // Canonical form resolves links and dot segments, so two spellings of one file compare equal
    // below. It also fails for a path that does not exist.
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error || !std::filesystem::is_regular_file(canonical, error) || error ||
        !isDrawingFileExtension(canonical))
      return Result::failure("Only existing DWG, DXF or KVBIN drawings may be added");
    const auto same = [&canonical](const std::filesystem::path& known) {
      return known == canonical;
    };
    if (std::any_of(files.begin(), files.end(), same) ||
        std::any_of(accepted.begin(), accepted.end(), same))
      return Result::failure("Drawing already exists in Binder: " +
                             kalvgit::portablePath(canonical.filename()));
    accepted.push_back(canonical);
  }
  files.insert(files.end(), accepted.begin(), accepted.end());
  Result result;
  result.ok = true;
  result.message = "Added ";
  kalvgit::internal::appendDecimal(result.message, accepted.size());
  result.message += " drawing(s)";
  result.sheetCount = accepted.size();
  return result;
}

bool Batch::move(std::size_t from, std::size_t to) {
  // Because to is below the old count, it is at most the length of the shortened list, where
  // inserting means appending. Moving 0 to 2 in A, B, C gives B, C, A.
  if (from >= files.size() || to >= files.size()) return false;
  std::filesystem::path entry = std::move(files[from]);
  files.erase(files.begin() + static_cast<std::ptrdiff_t>(from));
  files.insert(files.begin() + static_cast<std::ptrdiff_t>(to), std::move(entry));
  return true;
}

}  // namespace kv::drawing_binder
