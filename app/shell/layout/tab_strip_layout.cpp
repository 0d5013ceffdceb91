/*
 * Divides a strip's width among equally wide tabs, the new-tab button and, when the tabs do not
 * all fit, an overflow button at the right end. computeTabStripLayout sizes the parts, asks
 * tabsFittingWidth for the number of tabs and places a run of neighbouring tabs that reaches the
 * active one. hiddenTabIndexes then derives the rest from that finished layout, so it needs the
 * same count. The title functions are independent of the layout and share one cutting routine that
 * works in code points, so a multi-byte character is not split.
 */
#include "app/shell/layout/tab_strip_layout.h"

#include <algorithm>
#include <cmath>

#include "core/encoding/utf8.h"

namespace kv::ui {
namespace {

// The byte length of the first `limit` code points; a byte that is not well-formed UTF-8
// counts as one.
std::size_t prefixBytes(std::string_view text, std::size_t limit, std::size_t* codePoints) {
  std::size_t at = 0;
  std::size_t counted = 0;
  while (at < text.size() && counted < limit) {
    const std::size_t length = decodeUtf8At(text, at).length;
    // A zero length would leave the position on the same byte, so a malformed byte is stepped over
    // singly.
    at += length == 0 ? 1 : length;
    ++counted;
  }
  if (codePoints) *codePoints = counted;
  return at;
}

// The title cut to its first keep code points and "..." when it holds more than limit.
std::string cutTitle(std::string_view title, std::size_t limit, std::size_t keep) {
  std::size_t counted = 0;
  // Asking for one code point beyond the limit is enough to tell a longer title without walking
  // all of it.
  const std::size_t withinLimit = prefixBytes(title, limit + 1, &counted);
  if (counted <= limit && withinLimit == title.size()) return std::string(title);
  std::string shortened(title.substr(0, prefixBytes(title, keep, nullptr)));
  shortened += "...";
  return shortened;
}

}  // namespace

std::uint64_t tabsFittingWidth(float width, float tabWidth) {
  // The negated comparison turns away a NaN width too.
  if (!(width >= kMinTabWidth)) return 0;
  if (width < tabWidth) return 1;
  // The 0.001 keeps float rounding from losing a tab that fits exactly: 416 over 208 gives
  // floor(208.001 / 208) + 1 = 2.
  return static_cast<std::uint64_t>(std::floor((width - tabWidth + 0.001f) / tabWidth)) + 1;
}

TabStripLayout computeTabStripLayout(std::uint64_t count, std::uint64_t activeIndex, float left,
                                     float right, float maxTabWidth, float maxButtonWidth,
                                     float maxGap) {
  TabStripLayout layout;
  const float width = right - left;
  if (count == 0 || !(width > 0.0f)) return layout;
  const float button = std::min(std::max(0.14f * width, 12.0f), maxButtonWidth);
  const float gap = std::min(std::max(0.015f * width, 1.0f), maxGap);
  const float tabWidth = std::min(std::max(width - button - gap, kMinTabWidth), maxTabWidth);

  std::uint64_t fitting = tabsFittingWidth(width - button - gap, tabWidth);
  if (fitting < count) {
    layout.overflow = true;
    layout.overflowLeft = right - button;
    layout.overflowRight = right;
    // The overflow button costs a second button and gap, so the count is taken again with less
    // room. At width 1000 that is 930 instead of 965, still 4 tabs of 208.
    fitting =
        std::max<std::uint64_t>(tabsFittingWidth(width - 2.0f * button - 2.0f * gap, tabWidth), 1);
  }
  const std::uint64_t shown = std::max<std::uint64_t>(std::min(fitting, count), 1);
  // The run starts at 0 until the active tab lies beyond it, then slides just far enough to end on
  // it: 6 tabs, 4 shown and active 5 start at 2. As shown never exceeds count, the subtraction
  // cannot wrap, and the cap covers an active index past the end.
  const std::uint64_t first =
      activeIndex < shown ? 0 : std::min(activeIndex - shown + 1, count - shown);
  const float limit = layout.overflow ? right - 2.0f * button - 2.0f * gap : right - button - gap;
  for (std::uint64_t index = first; index < count && layout.tabs.size() < shown; ++index) {
    const float x0 = left + static_cast<float>(layout.tabs.size()) * tabWidth;
    if (!layout.tabs.empty() && x0 >= limit) break;
    layout.tabs.push_back({index, x0, std::min(x0 + tabWidth, limit)});
  }
  if (layout.tabs.empty())
    layout.tabs.push_back({std::min(count - 1, activeIndex), left, std::max(limit, left + 1.0f)});
  layout.hidden = count - layout.tabs.size();

  const float afterTabs = layout.tabs.back().x1 + gap;
  layout.newTabLeft = layout.overflow ? std::min(afterTabs, right - 2.0f * button - gap)
                                      : std::min(afterTabs, right - button);
  layout.newTabRight = layout.newTabLeft + button;
  return layout;
}

std::vector<std::uint64_t> hiddenTabIndexes(const TabStripLayout& layout, std::uint64_t count) {
  std::vector<std::uint64_t> hidden;
  for (std::uint64_t index = 0; index < count; ++index) {
    const bool placed = std::any_of(layout.tabs.begin(), layout.tabs.end(),
                                    [index](const PlacedTab& tab) { return tab.index == index; });
    if (!placed) hidden.push_back(index);
  }
  return hidden;
}

std::string shortTabTitle(std::string_view title, float tabWidth) {
  const std::size_t limit = tabWidth < 90.0f ? 7 : tabWidth < 140.0f ? 13 : 24;
  return cutTitle(title, limit, limit - 3);
}

std::string shortSourceTabTitle(std::string_view title, std::string_view fallback) {
  if (title.empty()) return std::string(fallback);
  return cutTitle(title, 13, 10);
}

}  // namespace kv::ui
