/*
 * Builds the file names and plot words the window shows from the arguments alone; only the guide
 * lookup asks the file system.
 */
#include "app/shell/file_names.h"

#include <array>
#include <system_error>

namespace kv::ui {

std::string defaultSaveFileName(std::string_view tabPath, std::string_view displayName) {
  if (!tabPath.empty()) return std::string(tabPath);
  // stem() drops only the last extension: "plan.v2.dwg" gives "plan.v2" and so "plan.v2.kvbin".
  const std::string stem = std::filesystem::path(std::string(displayName)).stem().string();
  if (stem.empty() || stem == "Untitled") return "drawing.kvbin";
  return stem + ".kvbin";
}

std::filesystem::path versionStoreGuidePath(const std::filesystem::path& executableFolder) {
  const std::filesystem::path guide = executableFolder / "docs" / "kalvgit" / "guide_ko.html";
  std::error_code error;
  // With the error code a failed lookup does not throw; it counts as no guide.
  return std::filesystem::is_regular_file(guide, error) ? guide : std::filesystem::path();
}

std::string_view paperSizeName(int paperCode) {
  static constexpr std::array<std::string_view, 4> kNames = {"A0", "A1", "A2", "A3"};
  return paperCode >= 0 && paperCode < 4 ? kNames[static_cast<std::size_t>(paperCode)] : "A4";
}

std::string_view orientationName(int orientation) {
  return orientation == 1 ? "LANDSCAPE" : "PORTRAIT";
}

}  // namespace kv::ui
