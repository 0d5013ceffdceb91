/*
 * Finds the free band of the rail and divides it into rows for the host and linked drawings.
 * sourceColumnBand may return an inverted band when space runs out; layoutSourceColumn accepts
 * that and returns no rows.
 */
#include "app/shell/layout/source_column_layout.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {

platform::CanvasRect sourceColumnBand(const Layout& layout) {
  const platform::CanvasRect& rail = layout.ribbonTabColumn;
  // Needs at least one group button, since back() reads the last.
  const float lastSectionBottom = layout.groupButtons.back().rect.bottom;
  const float top = std::max(rail.top + 4.0f, lastSectionBottom + 12.0f);
  const float footTop = layout.paneButtonA.top;
  const float bottom = footTop > rail.top ? footTop - 8.0f : rail.bottom - 6.0f;
  return {rail.left, top, rail.right, bottom};
}

std::vector<SourceColumnRow> layoutSourceColumn(const platform::CanvasRect& band,
                                                std::size_t entryCount, std::size_t selectedEntry) {
  const float height = band.bottom - band.top;
  if (entryCount == 0 || !(height >= kSourceColumnMinHeight)) return {};
  // One gap is added because n rows have only n - 1 gaps: 48 fits one row, 101 fits two.
  const auto fitting = static_cast<std::size_t>(
      std::max(std::floor((height + kSourceRowGap) / kSourceRowPitch), 1.0f));
  const std::size_t rowCount = std::min(fitting, entryCount);
  // With two rows or fewer, the places go to the host and then the selected entry, not to a
  // summary.
  const bool overflow = rowCount < entryCount && rowCount > 2;

  std::vector<std::size_t> order{0};
  if (selectedEntry != 0 && selectedEntry < entryCount) order.push_back(selectedEntry);
  for (std::size_t i = 1; i < entryCount; ++i)
    if (i != selectedEntry) order.push_back(i);

  const float rowHeight = std::min(
      (height - kSourceRowGap * static_cast<float>(rowCount - 1)) / static_cast<float>(rowCount),
      kSourceRowMaxHeight);
  const std::size_t selected = selectedEntry < entryCount ? selectedEntry : 0;
  std::vector<SourceColumnRow> rows;
  for (std::size_t r = 0; r < rowCount; ++r) {
    const float top = band.top + static_cast<float>(r) * (rowHeight + kSourceRowGap);
    SourceColumnRow row;
    if (overflow && r + 1 == rowCount) {
      row.entry = kSourceOverflowEntry;
      // Five entries in three rows: two are shown, so this row stands for 3.
      row.leftOut = entryCount - r;
    } else {
      row.entry = order[r];
    }
    const float reach = row.entry == selected ? kSourceRowSelectedReach : 0.0f;
    row.rect = {band.left + 2.0f, top, band.right - 1.0f + reach, top + rowHeight};
    rows.push_back(row);
  }
  return rows;
}

}  // namespace kv::ui
