// The drawing-set batch: up to 64 drawing files and a plot style, exported into one new folder
// with byte-exact copies, a manifest, a CTB file and, on request, PDFs; all or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv {
struct PlotStyleTable;
}

namespace kv::drawing_binder {

inline constexpr std::size_t kMaxBatchDrawings = 64;

enum class Style : std::uint8_t { Color = 0, Monochrome = 1, Technical = 2, Charcoal = 3 };

// The style's word in the manifest and the panel; an unknown value reads as "Color".
std::string_view styleName(Style style);

// The hint under the binder panel's grid for a batch of sheetCount drawings.
std::string panelHint(std::size_t sheetCount);

// Resets the table to its defaults, then sets entries 1 to 255 for the style.
void buildStyleTable(PlotStyleTable& table, Style style);

struct Result {
  bool ok = false;
  std::string message;  // UTF-8, one line
  std::filesystem::path outputFolder;
  std::uint64_t sheetCount = 0;

  static Result failure(std::string message);
};

struct Batch {
  // Canonical absolute paths of existing regular files, in sheet order, no two equal.
  std::vector<std::filesystem::path> files;
  Style style = Style::Technical;

  // Appends every path or none.
  Result addFiles(const std::vector<std::filesystem::path>& paths);
  // Takes the entry at from out and inserts it at to in the shortened list; false when either
  // position is not below the count.
  bool move(std::size_t from, std::size_t to);
  // Publishes the set at destination, which must not exist yet, by one create-only rename of a
  // staging sibling; nothing is left behind on failure.
  Result exportSet(const std::filesystem::path& destination, bool withPdf) const;
};

}  // namespace kv::drawing_binder
