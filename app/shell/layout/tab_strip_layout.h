// Geometry of the document tab strip: which tabs fit beside the new-tab button, where the
// overflow button goes, the hidden tabs, and how tab titles are shortened to fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::ui {

// The widest a tab, the new-tab button and the gap before it grow.
inline constexpr float kMaxTabWidth = 208.0f;
inline constexpr float kMaxTabButtonWidth = 30.0f;
inline constexpr float kMaxTabGap = 5.0f;
// Narrower than this, no tab fits.
inline constexpr float kMinTabWidth = 22.0f;
// The overflow list shows this many hidden tabs at a time, each this tall, below a gap.
inline constexpr std::size_t kOverflowVisibleRows = 10;
inline constexpr float kOverflowRowHeight = 30.0f;
inline constexpr float kOverflowGap = 5.0f;
inline constexpr float kOverflowMaxWidth = 290.0f;
// The close cross of a strip tab and of an overflow entry: this far in from the right edge.
inline constexpr float kTabCloseZone = 22.0f;
inline constexpr float kOverflowCloseZone = 26.0f;

struct PlacedTab {
  std::uint64_t index = 0;  // into the tab list
  float x0 = 0.0f;
  float x1 = 0.0f;
};

struct TabStripLayout {
  std::vector<PlacedTab> tabs;
  float newTabLeft = 0.0f;
  float newTabRight = 0.0f;
  float overflowLeft = 0.0f;
  float overflowRight = 0.0f;
  bool overflow = false;
  std::uint64_t hidden = 0;
};

// How many tabs of tabWidth fit into width.
std::uint64_t tabsFittingWidth(float width, float tabWidth);

// The strip between left and right for count tabs with the active one always shown; empty
// for no tab or a strip without width.
TabStripLayout computeTabStripLayout(std::uint64_t count, std::uint64_t activeIndex, float left,
                                     float right, float maxTabWidth = kMaxTabWidth,
                                     float maxButtonWidth = kMaxTabButtonWidth,
                                     float maxGap = kMaxTabGap);

// The tab indexes the layout does not place, ascending.
std::vector<std::uint64_t> hiddenTabIndexes(const TabStripLayout& layout, std::uint64_t count);

// A title cut for a tab width: at most 7 code points below 90, 13 below 140, else 24; a longer
// title keeps its first (limit - 3) code points and "...".
std::string shortTabTitle(std::string_view title, float tabWidth);

// A reference-source column title: "Drawing" for an empty title, more than 13 code points cut
// to 10 and "...".
std::string shortSourceTabTitle(std::string_view title, std::string_view fallback = "Drawing");

}  // namespace kv::ui
