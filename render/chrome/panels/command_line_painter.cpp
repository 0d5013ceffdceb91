// The bottom of the window: the command line card with its search field, status label, message
// and progress bar, the autocomplete list rising above it, the status bar with the pointer's
// coordinates and the mode toggles, and the card of a CAD import in the canvas corner.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "app/shell/layout/layout.h"
#include "app/shell/theme/ui_theme.h"
#include "document/document.h"
#include "render/chrome/destructive_commands.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/panels/chrome_frame.h"
#include "render/chrome/text_conversions.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

using platform::CanvasColor;
using platform::CanvasRect;
using platform::TextAlignment;

// The search field's soft offset outline.
constexpr CanvasColor kSearchShadow{10 / 255.0, 36 / 255.0, 29 / 255.0, 0.18};
// Suggestions that delete or break up data.
constexpr CanvasColor kDestructiveSuggestion{197 / 255.0, 101 / 255.0, 22 / 255.0, 1.0};
// Row pitch shared by the panel height, the painted rows and their hit regions in
// drawAutocompleteList, so the three stay in step when it changes.
constexpr float kSuggestionRowHeight = 21.0f;
// The finished import card's warning box sits just above the card, the card unmoved.
constexpr CanvasColor kImportWarningColor{0.86, 0.55, 0.10, 1.0};
// With the gap below it, the box spans from 54 to 8 above the card's top edge.
constexpr float kImportWarningHeight = 46.0f;
constexpr float kImportWarningGap = 8.0f;
// Width of the panel and of each row's hit region. The highlight and text insets in
// drawAutocompleteList (227 and 222 from the left) are literals and have to be changed along with
// it.
constexpr float kSuggestionListWidth = 230.0f;

// Two decimals whatever the locale, as std::to_chars ignores it; -0.001 gives "-0.00". The callers
// pass floats, whose longest fixed form (sign, 39 digits, point, two decimals) is 43 characters
// and fits the buffer. A wider range of values would need a larger one.
std::string fixed2(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 2);
  return std::string(buffer.data(), result.ptr);
}

// The command line's message while an import runs or has ended: its message, the items done of
// a known total, and the worker count (at least one).
std::string importMessageLine(const ImportProgressView& progress) {
  // With the message "Reading", 3 done of 10 and 0 workers, the line becomes "Reading  3 / 10  [1
  // workers]".
  std::string line = widenUtf8(progress.message);
  // A total of 0 means the amount is not known, so the count is left out rather than shown as "3 /
  // 0".
  if (progress.total > 0)
    line += "  " + std::to_string(progress.done) + " / " + std::to_string(progress.total);
  line += "  [" + std::to_string(std::max<std::uint32_t>(1, progress.workers)) + " workers]";
  return line;
}

// The slot indexes both layout.statusSlots for the rectangle and drawStatusBar's array of states,
// so one number ties label, place and state together.
struct StatusToggle {
  int slot;
  const char* label;
};

// The row order only sets the painting order. The slots must stay within the seven entries of
// drawStatusBar's state array. The plot style toggle is drawn apart from this table because its
// label changes with its state.
constexpr std::array<StatusToggle, 7> kStatusToggles{{{kSlotRuler, "RUL"},
                                                      {kSlotSnapMaster, "SNAP"},
                                                      {kSlotGridSnap, "GSN"},
                                                      {kSlotGrid, "GRD"},
                                                      {kSlotOrtho, "ORT"},
                                                      {kSlotObjectSnap, "OSN"},
                                                      {kSlotPolar, "POL"}}};

// Toggles the layout left no room for (5 wide or less) are not drawn.
bool hasRoomForToggle(const CanvasRect& rect) {
  return rect.left + 5.0f < rect.right;
}

// A thin bar: the track, then the done part from its left (at least 1 wide) once the fraction
// is above 0.001.
void drawProgressBar(UiRenderer& renderer, const CanvasRect& rect, float fraction) {
  // A brush can come back empty; here and in the painters below only the shape that needs it is
  // then skipped.
  if (const auto track = renderer.solidBrush(inputFieldColor()))
    renderer.fillRoundedRect(roundedRect(rect, 2.5f), *track);
  // NaN is caught first because std::clamp would hand it through: both of its comparisons are
  // false for NaN. It counts as no progress, while infinity clamps to a full bar.
  const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  if (!(f > 0.001f)) return;
  // On a bar 200 wide, a fraction of 0.25 fills 50; 0.002 would fill 0.4 and is raised to 1 so
  // that a start is visible.
  const CanvasRect done{rect.left, rect.top,
                        std::max(rect.left + (rect.right - rect.left) * f, rect.left + 1.0f),
                        rect.bottom};
  if (const auto brush = renderer.solidBrush(textColor()))
    renderer.fillRoundedRect(roundedRect(done, 2.5f), *brush);
}

}  // namespace

// Paints from back to front: the card, the rename and search frames, then the texts and the
// progress bar. Both layout and document are read without further tests, so the first line has to
// reject a frame that lacks either.
void UiRenderer::drawCommandLine(const ChromeFrame& frame) {
  if (!target() || !frame.layout || !frame.document) return;
  const CanvasRect& c = frame.layout->commandLine;
  const CanvasRect& s = frame.layout->searchBox;
  drawSurface(c, 12.0f, false, true);

  // Layer id 0 stands for no rename in progress.
  const bool renaming = frame.renamingLayer != 0;
  if (renaming) {
    if (const auto fill = solidBrush(accentBackgroundColor()))
      fillRoundedRect(
          roundedRect({s.left - 2.0f, s.top - 2.0f, s.right + 2.0f, s.bottom + 2.0f}, 7.0f), *fill);
    // The outline runs 1 inside the card's edge; half of its 1.6 stroke is 0.8, so it does not
    // spill over the border.
    if (const auto outline = solidBrush(accentColor()))
      strokeRoundedRect(
          roundedRect({c.left + 1.0f, c.top + 1.0f, c.right - 1.0f, c.bottom - 1.0f}, 12.0f),
          *outline, 1.6f);
  }

  // Independent of renaming: both frames can be drawn at once, though the label then reads as a
  // rename.
  const bool searching = frame.document->suchResults.active != 0;
  if (searching) {
    // The frame reaches 28 past the field's left edge to make room for the magnifier, but only 2
    // past it on the other sides.
    const CanvasRect f{s.left - 28.0f, s.top - 2.0f, s.right + 2.0f, s.bottom + 2.0f};
    // Painted before the ink outline, so that the outline covers the shadow where they overlap.
    if (const auto shadow = solidBrush(kSearchShadow))
      strokeRoundedRect(
          roundedRect({f.left + 1.0f, f.top + 2.0f, f.right + 1.0f, f.bottom + 2.0f}, 8.0f),
          *shadow, 2.0f);
    if (const auto ink = solidBrush(textColor())) {
      strokeRoundedRect(roundedRect(f, 8.0f), *ink, 1.6f);
      const float m = (s.top + s.bottom) / 2.0f;
      // The lens has a radius of 5.2. The handle starts 3.8 right of and 3.8 below its centre,
      // about 5.4 away, so it touches the rim without crossing the glass.
      strokeEllipse({{s.left - 16.0f, m - 2.0f}, 5.2f, 5.2f}, *ink, 1.7f);
      drawLine({s.left - 12.2f, m + 1.8f}, {s.left - 7.0f, m + 7.0f}, *ink, 1.7f);
    }
    drawPrimaryText("Search:", {c.left + 14.0f, c.top + 4.0f, c.left + 106.0f, c.top + 28.0f},
                    smallBoldFormat.get(), TextAlignment::Leading);
  }

  // While searching, the label starts at 86 instead of 14 to clear the "Search:" caption; its
  // right edge stays at 230, which cuts its width from 216 to 144.
  const CanvasRect label{c.left + (searching ? 86.0f : 14.0f), c.top + 4.0f, c.left + 230.0f,
                         c.top + 28.0f};
  // A rename takes the label even while a command runs; the running command shows only when no
  // layer is being renamed.
  if (renaming) {
    drawText("LAYER RENAME", label, smallBoldFormat.get(), accentColor(), TextAlignment::Leading);
  } else if (frame.runningCommand.empty()) {
    drawText("READY", label, smallBoldFormat.get(), textMutedColor(), TextAlignment::Leading);
  } else {
    drawText(widenUtf8(frame.runningCommand), label, smallBoldFormat.get(), accentColor(),
             TextAlignment::Leading);
  }

  // Null when the frame carries no import; otherwise it points into the frame and is valid only as
  // long as that is.
  const ImportProgressView* import = frame.importProgress ? &*frame.importProgress : nullptr;
  // A finished import keeps replacing the ordinary message even when it is no longer visible,
  // whereas the progress bar below needs it visible.
  const std::string message = import && (import->visible || import->finished)
                                  ? importMessageLine(*import)
                                  : widenUtf8(frame.messageLine);
  drawText(message, {c.left + 14.0f, c.top + 31.0f, s.left - 8.0f, c.bottom - 9.0f},
           smallFormat.get(), textMutedColor(), TextAlignment::Leading);

  // Ends 8 left of the status message, which starts 430 from the card's right edge, so the two
  // right-aligned texts do not meet.
  if (!frame.selectedSuggestion.empty())
    drawText("↳ " + widenUtf8(frame.selectedSuggestion),
             {c.right - 655.0f, c.top + 4.0f, c.right - 438.0f, c.top + 28.0f},
             smallBoldFormat.get(), accentColor(), TextAlignment::Trailing);
  drawText(widenUtf8(frame.statusMessage),
           {c.right - 430.0f, c.top + 4.0f, c.right - 14.0f, c.top + 28.0f}, smallFormat.get(),
           textMutedColor(), TextAlignment::Trailing);

  // The bar is 5 high and starts 1 below the message's rectangle, which ends 9 above the card's
  // bottom.
  if (import && import->visible)
    drawProgressBar(*this, {c.left + 12.0f, c.bottom - 8.0f, c.right - 12.0f, c.bottom - 3.0f},
                    import->fraction);
}

// Besides painting, this appends one hit region per suggestion to the frame's layout. It does not
// clear earlier ones, so a second call on the same layout would register the rows twice.
void UiRenderer::drawAutocompleteList(const ChromeFrame& frame) {
  if (!target() || !frame.layout || frame.suggestions.empty()) return;
  Layout& layout = *frame.layout;
  const CanvasRect& c = layout.commandLine;
  const float left = layout.searchBox.left;
  const float right = left + kSuggestionListWidth;
  const float count = static_cast<float>(frame.suggestions.size());
  // The bottom edge stays 5 above the command line and the list grows upwards. Four suggestions
  // take 4 * 21 + 8 = 92, so the panel runs from 97 to 5 above the card.
  const CanvasRect panel{left, c.top - 5.0f - (kSuggestionRowHeight * count + 8.0f), right,
                         c.top - 5.0f};
  drawCardSurface(panel, 9.0f);

  // Half of the panel's 8 of padding goes above the first row, which leaves the other half below
  // the last.
  float y = panel.top + 4.0f;
  for (const std::string& suggestion : frame.suggestions) {
    // The region carries the suggestion as stored, not the converted display text. Regions span
    // the full width and touch each other, so there is no dead strip between rows.
    layout.hitRegions.push_back({{left, y, right, y + kSuggestionRowHeight}, suggestion});
    // Hover and selection are separate, so two rows can be highlighted at once.
    const bool highlighted =
        suggestion == frame.hoveredSuggestion || suggestion == frame.selectedSuggestion;
    const CanvasRect textRect{left + 9.0f, y, left + 222.0f, y + kSuggestionRowHeight};
    const std::string shown = widenUtf8(suggestion);
    if (highlighted) {
      if (const auto fill = solidBrush(accentBackgroundColor()))
        fillRect({left + 3.0f, y, left + 227.0f, y + kSuggestionRowHeight}, *fill);
      drawText(shown, textRect, smallBoldFormat.get(), accentColor(), TextAlignment::Leading);
    } else {
      // The warning colour applies only to rows that are not highlighted; a highlighted
      // destructive command takes the accent colour like the others.
      const CanvasColor ink =
          isDestructiveCommand(toAsciiOnly(suggestion)) ? kDestructiveSuggestion : textMutedColor();
      drawText(shown, textRect, smallFormat.get(), ink, TextAlignment::Leading);
    }
    y += kSuggestionRowHeight;
  }
}

// The ruler and grid states come from the arguments, the other toggles from the document's own
// settings.
void UiRenderer::drawStatusBar(const Layout& layout, const Document& document, bool gridVisible,
                               bool rulersVisible, float cursorX, float cursorY) {
  if (!target()) return;
  const CanvasRect& b = layout.statusBar;
  if (const auto fill = solidBrush(panelBackgroundColor())) fillRect(b, *fill);

  const float panelLeft = layout.sidePanel.left;
  // The text is right-aligned and ends 8 before the side panel. It is at most 272 wide and gets
  // narrower when the canvas starts closer than 280 to the panel. Z is fixed text.
  drawText("X " + fixed2(cursorX) + "   Y " + fixed2(cursorY) + "   Z 0.00",
           {std::max(panelLeft - 280.0f, layout.canvas.left), b.top, panelLeft - 8.0f, b.bottom},
           smallFormat.get(), textMutedColor(), TextAlignment::Trailing);

  const DraftingSettings& drafting = document.drafting;
  // Read by slot number, not by row of kStatusToggles, so each value has to sit at the index its
  // kSlot constant names.
  const std::array<bool, 7> on{
      rulersVisible,       drafting.snapMaster != 0, drafting.gridSnap != 0, gridVisible,
      drafting.ortho != 0, drafting.objectSnap != 0, drafting.polar != 0};
  // The pill fills the toggle's own rectangle, while the label uses the bar's full height.
  const auto drawToggle = [&](const CanvasRect& t, const char* label, bool isOn) {
    if (!hasRoomForToggle(t)) return;
    if (isOn) {
      if (const auto pill = solidBrush(accentBackgroundColor()))
        fillRoundedRect(roundedRect(t, 6.0f), *pill);
    }
    drawText(label, {t.left, b.top, t.right, b.bottom}, smallFormat.get(),
             isOn ? textColor() : textMutedColor(), TextAlignment::Center);
  };
  for (const StatusToggle& toggle : kStatusToggles)
    drawToggle(layout.statusSlots[toggle.slot], toggle.label, on[toggle.slot]);
  const bool plotStyles = document.plotStyleDisplay != 0;
  // The label changes with the state too: "CTB-" when plot styles are off.
  drawToggle(layout.statusSlots[kSlotPlotStyle], plotStyles ? "CTB" : "CTB-", plotStyles);
}

// The card sits 16 in from the canvas's bottom right corner and measures 286 by 82. In a small
// canvas its left and top stop 16 inside the canvas and it shrinks: a canvas 200 wide leaves 16 to
// 184, so 168.
void UiRenderer::drawImportCard(const Layout& layout, const ImportProgressView& progress) {
  if (!target() || !progress.visible) return;
  const CanvasRect& k = layout.canvas;
  const float left = std::max(k.right - 302.0f, k.left + 16.0f);
  const float top = std::max(k.bottom - 98.0f, k.top + 16.0f);
  const float right = k.right - 16.0f;
  const float bottom = k.bottom - 16.0f;
  // Shown only once the import has ended, even if a warning is set earlier.
  if (progress.finished && !progress.warning.empty())
    drawImportWarningBox(
        {left, top - kImportWarningGap - kImportWarningHeight, right, top - kImportWarningGap},
        progress.warning);
  drawCardSurface({left, top, right, bottom}, 10.0f);
  drawPrimaryText("DWG Import", {left + 13.0f, top + 8.0f, right - 12.0f, top + 30.0f},
                  smallBoldFormat.get(), TextAlignment::Leading);
  const std::string message =
      progress.message.empty() ? std::string("Reading drawing...") : widenUtf8(progress.message);
  drawText(message, {left + 13.0f, top + 31.0f, right - 12.0f, top + 52.0f}, smallFormat.get(),
           textMutedColor(), TextAlignment::Leading);
  // A finished import trades the progress bar for two buttons, 8 apart and 22 high at the card's
  // full size. They are only painted here; no hit region is added, so whatever handles their
  // clicks has to agree with these rectangles.
  if (progress.finished) {
    const CanvasRect openReport{left + 13.0f, top + 55.0f, left + 140.0f, bottom - 5.0f};
    const CanvasRect close{left + 148.0f, top + 55.0f, right - 13.0f, bottom - 5.0f};
    drawSurface(openReport, 5.0f, false, false);
    drawPrimaryText("보고서 열기", openReport, smallFormat.get(), TextAlignment::Center);
    drawSurface(close, 5.0f, false, false);
    drawPrimaryText("닫기", close, smallFormat.get(), TextAlignment::Center);
    return;
  }
  drawProgressBar(*this, {left + 13.0f, bottom - 15.0f, right - 13.0f, bottom - 10.0f},
                  progress.fraction);
}

// Makes no test for a target itself; drawImportCard has done so before calling.
void UiRenderer::drawImportWarningBox(const CanvasRect& box, std::string_view warning) {
  drawCardSurface(box, 10.0f);
  if (const auto amber = solidBrush(kImportWarningColor)) {
    strokeRoundedRect(roundedRect(box, 10.0f), *amber, 1.5f);
    // A bar 4 wide along the left side; the text starts 8 to the right of it.
    fillRoundedRect(
        roundedRect({box.left + 6.0f, box.top + 8.0f, box.left + 10.0f, box.bottom - 8.0f}, 2.0f),
        *amber);
  }
  // Wrapped over the box's two lines; the status line holds the whole text.
  drawText(widenUtf8(warning),
           {box.left + 18.0f, box.top + 6.0f, box.right - 12.0f, box.bottom - 6.0f},
           smallFormat.get(), textColor(), TextAlignment::Leading);
}

}  // namespace kv::ui
