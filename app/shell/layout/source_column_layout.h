// Geometry of the reference-source column: the host drawing and its linked drawings as rows in
// the rail, between its last group button and the split buttons at its foot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/shell/layout/layout.h"

namespace kv::ui {

// Below this height the column shows nothing.
inline constexpr float kSourceColumnMinHeight = 48.0f;
inline constexpr float kSourceRowGap = 5.0f;
// A row's share of the height when rows are counted, and the tallest a row grows.
inline constexpr float kSourceRowPitch = 53.0f;
inline constexpr float kSourceRowMaxHeight = 72.0f;
// The selected row reaches this far past the others to the right.
inline constexpr float kSourceRowSelectedReach = 6.0f;

// Stands for the overflow row in SourceColumnRow::entry.
inline constexpr std::size_t kSourceOverflowEntry = ~std::size_t{0};

// The band of the rail the column may use; empty (top >= bottom) when there is no room.
platform::CanvasRect sourceColumnBand(const Layout& layout);

struct SourceColumnRow {
  // Index into the column's entries (the host is entry 0), or kSourceOverflowEntry.
  std::size_t entry = 0;
  // For the overflow row: how many entries it stands for.
  std::size_t leftOut = 0;
  platform::CanvasRect rect;
};

// The rows for entryCount entries in band, top down: the host first, then the selected entry
// when it is not the host, then the others in order. When they do not all fit and more than two
// rows do, the last row stands for those left out. Empty for a band under the minimum height.
std::vector<SourceColumnRow> layoutSourceColumn(const platform::CanvasRect& band,
                                                std::size_t entryCount, std::size_t selectedEntry);

}  // namespace kv::ui
