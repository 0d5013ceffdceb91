// The command browser card in the lower side panel: collapsed key hints, the ranked command
// rows (each a hit region that runs its command), or a text listing handed over by the window.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/shell/layout/layout.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/panels/command_browser_ranking.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {

using platform::CanvasRect;
using platform::TextAlignment;

namespace {

constexpr float kMinCardHeight = 72.0f;
// Shared by the text listing and the command rows, for drawing, hit regions and the number of rows
// that fit.
constexpr float kRowHeight = 22.0f;
// Compared with the start of a listing's first line to choose the card's title, so the two
// wordings must stay in step.
constexpr std::string_view kShortcutListingStart = "Custom shortcuts";

// A scroll of NaN or infinity from the window reads as the top: flooring it would be undefined.
std::size_t firstVisible(float scroll, std::size_t maxScroll) {
  if (!std::isfinite(scroll) || scroll <= 0.0f) return 0;
  // Scrolling goes by whole rows: 3.7 gives row 3, and 5 with a maxScroll of 2 gives 2. The cap
  // comes before the cast because converting a float too large for the integer type is undefined.
  return std::min(static_cast<std::size_t>(std::floor(std::min(scroll, 1e9f))), maxScroll);
}

// Gives "A B" for the words A and B, and an empty string for an empty list.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

}  // namespace

// Draws the card from the back forwards: panel, title line, divider and grip, then one of three
// bodies. A collapsed card gets key hints and an expanded one with result lines gets the listing;
// both return early, so only the command rows add hit regions. Positions are offsets from the
// card's edges, so a change to one block's height has to be carried on to the blocks below.
void UiRenderer::drawCommandBrowser(Layout& layout, std::string_view runningCommand,
                                    float dragExtension, float scroll, std::string_view query,
                                    std::span<const std::string> resultLines,
                                    std::string_view hoveredSuggestion,
                                    std::string_view selectedSuggestion) {
  if (!target()) return;
  // A NaN or infinite drag counts as no drag, which keeps it out of the layout arithmetic.
  const float extension = std::isfinite(dragExtension) ? dragExtension : 0.0f;
  const CommandBrowserLayout flap = layoutCommandFlap(layout.sidePanel, extension, 1.0f);
  const CanvasRect& card = flap.panel;
  const float left = card.left, top = card.top, right = card.right, bottom = card.bottom;
  // A card lower than this is left out entirely, without hit regions.
  if (bottom - top < kMinCardHeight) return;

  if (const auto fill = solidBrush(panelBackgroundColor()))
    fillRoundedRect(roundedRect(card, 8.0f), *fill);
  const auto border = solidBrush(borderColor());
  if (border) strokeRoundedRect(roundedRect(card, 8.0f), *border, 1.0f);

  const bool listing = !resultLines.empty();
  // Result lines alone are not enough: a collapsed card keeps its hints, though its title below
  // already follows the listing.
  const bool listingFace = listing && flap.expanded;
  std::string title;
  if (!listing)
    title = runningCommand.empty() ? "Command Browser"
                                   : "Command Browser / " + std::string(runningCommand);
  else
    title = resultLines[0].starts_with(kShortcutListingStart) ? "Shortcut Settings"
                                                              : "Results / Hierarchy";
  CanvasRect titleBox = flap.titleBox;
  // Without the toggle and the cross there is nothing to leave room for, so the title may run up
  // to 10 short of the right edge.
  if (!listingFace) titleBox.right = right - 10.0f;
  drawText(title, titleBox, smallBoldFormat.get(), textColor(), TextAlignment::Leading);

  if (!listingFace) {
    drawText(
        flap.expanded ? "wheel scroll \u00B7 type to search" : "drag \u2193 \u00B7 wheel commands",
        {left + 10, top + 7, right - 10, top + 29}, smallFormat.get(), textMutedColor(),
        TextAlignment::Trailing);
  } else {
    if (flap.wideEnoughForToggle) {
      // The label depends on the text of the lines: one that contains this phrase means names are
      // grouped now, so the button offers the opposite.
      const bool hidden = std::any_of(resultLines.begin(), resultLines.end(), [](const auto& line) {
        return line.find("similar names hidden") != std::string::npos;
      });
      drawText(hidden ? "Show all" : "Group similar", {right - 162, top + 7, right - 39, top + 29},
               smallFormat.get(), accentColor(), TextAlignment::Center);
    }
    drawText("\u00D7", {right - 35, top + 5, right - 2, top + 29}, smallBoldFormat.get(),
             textColor(), TextAlignment::Center);
  }

  if (border) drawLine({left + 8, top + 34}, {right - 8, top + 34}, *border, 1.0f);
  const float width = right - left;
  // The grip takes the middle 16 percent of the width: on a card 300 wide it runs from 126 to 174.
  if (const auto grip = solidBrush(accentColor()))
    fillRoundedRect(
        roundedRect({left + 0.42f * width, top + 37, left + 0.58f * width, top + 41}, 2.0f), *grip);

  const float y0 = top + 47.0f;
  // Three lines, 21 apart, with the middle one the same for both callers.
  const auto hints = [&](const char* first, const char* last) {
    drawText(first, {left + 10, y0, right - 8, y0 + 20}, smallFormat.get(), accentColor(),
             TextAlignment::Leading);
    drawText("OSNAP F3 \u00B7 ORTHO F8 \u00B7 POLAR F10", {left + 10, y0 + 21, right - 8, y0 + 41},
             smallFormat.get(), accentColor(), TextAlignment::Leading);
    drawText(last, {left + 10, y0 + 42, right - 8, y0 + 62}, smallFormat.get(), textMutedColor(),
             TextAlignment::Leading);
  };
  if (!flap.expanded) {
    hints("RUL F1 \u00B7 GRID F6 \u00B7 GSNAP F9", "SNAP / CTB: click or command (no F-key)");
    return;
  }

  if (listingFace) {
    // On a card 300 high, 245 remains below the header, which is 11 rows. The minimum of 1 also
    // keeps a negative height from reaching the unsigned cast.
    const std::size_t visible =
        static_cast<std::size_t>(std::max(1.0f, std::floor((bottom - y0 - 8) / kRowHeight)));
    const std::size_t count = resultLines.size();
    // With 40 lines and 11 visible the last start is 29; the test avoids an unsigned wrap when all
    // lines fit.
    const std::size_t maxScroll = count > visible ? count - visible : 0;
    const std::size_t first = firstVisible(scroll, maxScroll);
    for (std::size_t k = 0; k < visible && first + k < count; ++k) {
      const float y = y0 + kRowHeight * static_cast<float>(k);
      // The accent marks the top visible line, so it passes to another line as the listing
      // scrolls.
      drawText(resultLines[first + k], {left + 12, y, right - 18, y + kRowHeight},
               smallFormat.get(), k == 0 ? accentColor() : textColor(), TextAlignment::Leading);
    }
    drawCommandBrowserThumb(right, bottom, y0, visible, count, first, maxScroll);
    return;
  }

  hints("Bottom-right: RUL F1 \u00B7 GRID F6 \u00B7 GSNAP F9",
        "SNAP/CTB: click or command (no F-key)");
  const float rowsTop = top + 127.0f;
  const std::size_t visible =
      static_cast<std::size_t>(std::max(1.0f, std::floor((bottom - top - 119) / kRowHeight)));
  const auto entries = rankCommandBrowserEntries(std::string(query));
  const std::size_t total = entries.size();
  const std::size_t maxScroll = total > visible ? total - visible : 0;
  const std::size_t first = firstVisible(scroll, maxScroll);
  // Between the hint lines (to top + 109) and the first row (top + 127).
  drawText(query.empty() ? "All commands \u00B7 " + std::to_string(total)
                         : "Search: " + std::string(query) + " \u00B7 " + std::to_string(total) +
                               " result(s)",
           {left + 12, top + 109, right - 12, top + 127}, smallFormat.get(), textMutedColor(),
           TextAlignment::Leading);

  // A card 300 wide leaves 274: about 115 for the name, 60 for the aliases and the rest for the
  // description. A very narrow card gives zero widths, not negative ones.
  const float avail = std::max(0.0f, right - left - 26);
  const float nameWidth = 0.42f * avail;
  const float aliasWidth = 0.22f * avail;
  const auto oddRow = solidBrush(colorWithAlpha(0xFFFFFF, 0.18f));
  const auto highlight = solidBrush(accentBackgroundColor());
  for (std::size_t k = 0; k < visible && first + k < total; ++k) {
    const float y = rowsTop + kRowHeight * static_cast<float>(k);
    if (y + kRowHeight > bottom - 8) break;
    const CommandIndexEntry& entry = entries[first + k];
    const CanvasRect row{left + 8, y, right - 10, y + kRowHeight};
    // The region uses the same rectangle as the row's background, and is added only for rows that
    // are drawn.
    layout.hitRegions.push_back({row, entry.name});
    const bool highlighted = entry.name == hoveredSuggestion || entry.name == selectedSuggestion;
    // The highlight wins over the stripe. Stripes go by screen position, not by entry, so they
    // stay in place while the commands scroll.
    if (highlighted && highlight)
      fillRect(row, *highlight);
    else if (k % 2 == 1 && oddRow)
      fillRect(row, *oddRow);
    drawText(entry.name, {left + 12, y, left + 12 + nameWidth, y + kRowHeight},
             highlighted ? smallBoldFormat.get() : smallFormat.get(),
             highlighted ? accentColor() : textColor(), TextAlignment::Leading);
    drawText(joined(entry.aliases),
             {left + 12 + nameWidth, y, left + 12 + nameWidth + aliasWidth, y + kRowHeight},
             smallFormat.get(), accentColor(), TextAlignment::Leading);
    drawText(entry.description, {left + 18 + nameWidth + aliasWidth, y, right - 18, y + kRowHeight},
             smallFormat.get(), textMutedColor(), TextAlignment::Leading);
  }
  drawCommandBrowserThumb(right, bottom, rowsTop, visible, total, first, maxScroll);
}

// Draws the scroll thumb for both lists; the caller passes the top of its own list and the values
// it used for its rows.
void UiRenderer::drawCommandBrowserThumb(float right, float bottom, float listTop,
                                         std::size_t visible, std::size_t total, std::size_t first,
                                         std::size_t maxScroll) {
  // Nothing to scroll means no thumb, and it also keeps the division by maxScroll below from being
  // by zero.
  if (maxScroll == 0) return;
  const float track = bottom - 8 - listTop;
  const float thumb = std::max(18.0f, static_cast<float>(visible) * track /
                                          static_cast<float>(std::max<std::size_t>(1, total)));
  // The thumb travels over what its own height leaves of the track. With 40 rows, 10 visible and a
  // track of 200 it is 50 high; at first 15 of 30 it starts 75 down, and at 30 it ends at the
  // track's end.
  const float thumbTop =
      listTop + static_cast<float>(first) / static_cast<float>(maxScroll) * (track - thumb);
  if (const auto bar = solidBrush(accentColor()))
    fillRoundedRect(roundedRect({right - 8, thumbTop, right - 4, thumbTop + thumb}, 2.0f), *bar);
}

}  // namespace kv::ui
