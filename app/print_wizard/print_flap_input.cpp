// The print wizard's input: keyboard steps, the typed scale, clicks on its controls, the wheel,
// hovering over its buttons, and the output actions with the preflight question.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/print_wizard/print_flap_panel.h"
#include "core/units/plot_units.h"
#include "platform/ui/virtual_keys.h"
#include "plot/preflight_scan/plot_preflight_scan.h"

namespace kv {
namespace {

namespace ui_msg = platform::ui;

// A typed scale is at most this long; further characters are dropped.
constexpr std::size_t kMaxScaleTextLength = 24;
// The margin buttons stay within these millimetres, although a setup may carry up to 100.
constexpr double kMinButtonMargin = 0.0;
// The limit works in both directions: with a margin of 60 from the setup, either button gives 50,
// as 59 and 61 are both cut to it.
constexpr double kMaxButtonMargin = 50.0;

// The review's fixed options besides the scale and the window.
constexpr double kParallelThreshold = 0.985;
// These limits are constant, so refreshPreflight need not compare them when it decides whether a
// review can be reused.
constexpr double kMinimumOverlapMm = 0.12;
constexpr double kContourToleranceMm = 0.001;
constexpr std::uint64_t kMaxComparisons = 750000;
constexpr std::uint64_t kMaxFindings = 2500;
constexpr std::uint64_t kTopologyCandidateBudget = 750000;
constexpr std::uint64_t kMaxContourVertices = 4096;

bool isOnControl(const platform::CanvasRect& rect, platform::CanvasPoint p) {
  // The width test rejects an empty rectangle, which would otherwise match a point lying exactly
  // on it. Both edges count as inside, so where two controls touch, the one tested first gets the
  // click.
  return rect.right > rect.left && p.x >= rect.left && p.x <= rect.right && p.y >= rect.top &&
         p.y <= rect.bottom;
}

bool isScaleCharacter(std::uint32_t c) {
  return (c >= '0' && c <= '9') || c == ':' || c == '.';
}

std::string preflightQuestion(const PlotPreflightReview& review) {
  std::string text = "Preflight detected " + std::to_string(review.findings.size()) +
                     " potential line hierarchy issues.";
  if (review.incomplete) text += " Scan incomplete.";
  text += "\n\nMagenta markup is preview-only; the print/PDF output will not contain it. Continue?";
  return text;
}

// Cycles millimetres, metres, inches, feet and back; any other value also goes to millimetres.
std::uint8_t nextDrawingUnit(std::uint8_t unit) {
  switch (unit) {
    case kDrawingUnitMillimetres:
      return kDrawingUnitMetres;
    case kDrawingUnitMetres:
      return kDrawingUnitInches;
    case kDrawingUnitInches:
      return kDrawingUnitFeet;
    default:
      return kDrawingUnitMillimetres;
  }
}

}  // namespace

// Carries out one keyboard step. Every known kind ends in the shared refresh and redraw, while an
// unknown kind returns without touching anything.
void PrintFlapPanel::applyStep(platform::ui::FormWindow& window, int kind) {
  switch (kind) {
    case kPrintFlapPreviousRow:
      // Rows stop at the ends instead of wrapping: 2 goes to 1, and both 1 and 0 go to 0.
      activeRow = activeRow == 2 ? 1 : 0;
      break;
    case kPrintFlapNextRow:
      activeRow = activeRow == 0 ? 1 : 2;
      break;
    case kPrintFlapStepDown:
      setup.stepSetting(activeRow, -1);
      break;
    case kPrintFlapStepUp:
      setup.stepSetting(activeRow, +1);
      break;
    case kPrintFlapAutoFit:
      setup.scaleFixed = false;
      activeRow = ui::kPlotSettingScale;
      break;
    case kPrintFlapToggleOrientation:
      setup.stepSetting(ui::kPlotSettingOrientation, +1);
      activeRow = ui::kPlotSettingOrientation;
      break;
    default:
      return;
  }
  refreshWindowSize();
  window.redraw(kPrintFlapCanvasId);
}

void PrintFlapPanel::stepRow(platform::ui::FormWindow& window, int row, int step) {
  activeRow = static_cast<std::uint8_t>(row);
  // Stepping a row by button or wheel drops a half-typed scale, so the old text cannot be
  // committed over the new setting later.
  endScaleEntry();
  setup.stepSetting(row, step);
  refreshWindowSize();
  window.redraw(kPrintFlapCanvasId);
}

void PrintFlapPanel::refreshWindowSize() {
  if (!hasPrintWindow) return;
  const double width = printWindow.maxX - printWindow.minX;
  const double height = printWindow.maxY - printWindow.minY;
  // One negative side makes both sizes zero. A NaN side passes that test, but std::max(0.0, NaN)
  // returns 0.0, so it ends as zero too.
  windowSize = width < 0.0 || height < 0.0 ? Vec2{0.0, 0.0}
                                           : Vec2{std::max(0.0, width), std::max(0.0, height)};
  // Marks the review as stale, so that refreshPreflight scans again instead of comparing equal.
  preflightDenominator = -1.0;
}

void PrintFlapPanel::refreshPreflight() {
  if (!document || !hasPrintWindow) return;
  const double denominator = setup.effectiveDenominator(windowSize);
  // The scan is repeated only when the denominator differs from that of the last review.
  if (denominator == preflightDenominator) return;
  PlotPreflightOptions options;
  // Drawing units per plotted millimetre: at 1:50 with a unit of 1000 mm this is 50 / 1000 = 0.05.
  options.unitsPerMm = denominator / setup.unitMillimetres();
  options.mergeToleranceMm = 0.0;
  options.parallelThreshold = kParallelThreshold;
  options.minimumOverlapMm = kMinimumOverlapMm;
  options.contourToleranceMm = kContourToleranceMm;
  options.maxComparisons = kMaxComparisons;
  options.maxFindings = kMaxFindings;
  options.topologyCandidateBudget = kTopologyCandidateBudget;
  options.maxContourVertices = kMaxContourVertices;
  options.mergeCheck = options.ruleCheck = options.topologyCheck = options.coincidenceCheck = true;
  options.window = printWindow;
  options.hasWindow = hasPrintWindow;
  review = loadPlotPreflightReview(*document, options);
  // Recorded only after the review has been loaded, so the two always belong together.
  preflightDenominator = denominator;
  ++reviewsMade;
}

void PrintFlapPanel::onCanvasMessage(platform::ui::FormWindow& window, int id,
                                     const platform::ui::WindowMessage& message) {
  if (id != kPrintFlapCanvasId) return;
  switch (message.id) {
    case ui_msg::kWmKeyDown:
      // While a scale is being typed, keys go to the entry handler alone; otherwise Escape would
      // close the wizard and the arrows would change settings.
      if (scaleEditing)
        onScaleEntryKey(window, static_cast<std::uint32_t>(message.wParam));
      else
        onKeyDown(window, static_cast<std::uint32_t>(message.wParam));
      return;
    case ui_msg::kWmChar:
      onCharacter(window, static_cast<std::uint32_t>(message.wParam));
      return;
    case ui_msg::kWmMouseMove:
      onMouseMove(window, layoutPoint(message.lParam));
      return;
    case ui_msg::kWmMouseLeave:
      mouseTracked = false;
      hoverTarget = kPrintFlapHoverNone;
      return;
    case ui_msg::kWmLButtonDown:
      onLeftButton(window, layoutPoint(message.lParam));
      return;
    case ui_msg::kWmMouseWheel:
      onWheel(window, ui_msg::wheelDelta(message.wParam));
      return;
    case ui_msg::kWmDpiChanged:
      dpi = static_cast<unsigned>(message.wParam);
      return;
    default:
      return;
  }
}

platform::CanvasPoint PrintFlapPanel::layoutPoint(std::int64_t lParam) const {
  // Undoes the screen scaling so that clicks can be compared with the hit rectangles: at 144 dpi
  // and a uiScale of 1, pixel 300 becomes 200. The lower bound of 1 avoids dividing by a dpi of
  // zero, but uiScale itself must not be zero.
  const double perPixel = 96.0 / std::max(dpi, 1u) / uiScale;
  return {static_cast<float>(ui_msg::pointX(lParam) * perPixel),
          static_cast<float>(ui_msg::pointY(lParam) * perPixel)};
}

void PrintFlapPanel::onKeyDown(platform::ui::FormWindow& window, std::uint32_t key) {
  switch (key) {
    case ui_msg::kVkTab:
    case ui_msg::kVkLeft:
      applyStep(window, kPrintFlapPreviousRow);
      return;
    case ui_msg::kVkRight:
      applyStep(window, kPrintFlapNextRow);
      return;
    // Up goes back a step and Down goes forward, the same sense as the wheel.
    case ui_msg::kVkUp:
      applyStep(window, kPrintFlapStepDown);
      return;
    case ui_msg::kVkDown:
      applyStep(window, kPrintFlapStepUp);
      return;
    case ui_msg::kVkReturn:
      primaryAction(window);
      return;
    case ui_msg::kVkEscape:
      finish(window, kPrintFlapCancelled);
      return;
    // Virtual key codes of letters equal their capitals, so this matches with or without Shift.
    case 'F':
      if (placementMode) {
        window.redraw(kPrintFlapCanvasId);
        return;
      }
      applyStep(window, kPrintFlapAutoFit);
      return;
    case 'J':
      nextPrinter(+1);
      window.redraw(kPrintFlapCanvasId);
      return;
    case 'O':
      applyStep(window, kPrintFlapToggleOrientation);
      return;
    default:
      return;
  }
}

// Handles only the keys that end or shorten the entry. Digits, colon and period arrive as
// character messages in onCharacter, so other keys return without a redraw.
void PrintFlapPanel::onScaleEntryKey(platform::ui::FormWindow& window, std::uint32_t key) {
  switch (key) {
    case ui_msg::kVkEscape:
      endScaleEntry();
      break;
    case ui_msg::kVkReturn:
      // If the text is refused the entry stays open and can be corrected.
      commitScaleEntry(window);
      break;
    case ui_msg::kVkBack:
      if (!scaleText.empty()) scaleText.pop_back();
      break;
    default:
      return;
  }
  window.redraw(kPrintFlapCanvasId);
}

void PrintFlapPanel::onCharacter(platform::ui::FormWindow& window, std::uint32_t character) {
  if (!scaleEditing || !isScaleCharacter(character) || scaleText.size() >= kMaxScaleTextLength)
    return;
  // The cast loses nothing, because the filter above lets only ASCII characters through.
  scaleText.push_back(static_cast<char>(character));
  window.redraw(kPrintFlapCanvasId);
}

void PrintFlapPanel::onMouseMove(platform::ui::FormWindow& window, platform::CanvasPoint point) {
  mouseTracked = true;
  // The tests are not exclusive: where rectangles overlap, the last match wins. The comparison
  // after them avoids a redraw for each mouse move within the same target.
  std::uint32_t target = kPrintFlapHoverNone;
  if (isOnControl(this->hits.cancel, point)) target = kPrintFlapHoverCancel;
  if (isOnControl(this->hits.savePdf, point)) target = kPrintFlapHoverSavePdf;
  if (isOnControl(this->hits.primary, point)) target = kPrintFlapHoverPrimary;
  if (isOnControl(this->hits.fitToSheet, point)) target = kPrintFlapHoverFit;
  if (target == hoverTarget) return;
  hoverTarget = target;
  window.redraw(kPrintFlapCanvasId);
}

void PrintFlapPanel::onLeftButton(platform::ui::FormWindow& window, platform::CanvasPoint p) {
  const PrintFlapHitRects& h = this->hits;
  // Step buttons are tested before the rows, so where the two overlap a click steps the setting
  // instead of selecting the row or opening the scale entry.
  for (int row = 0; row < 2; ++row) {
    if (isOnControl(h.rowMinus[row], p)) return stepRow(window, row, -1);
    if (isOnControl(h.rowPlus[row], p)) return stepRow(window, row, +1);
  }
  // Either button of the orientation row steps the same way.
  if (isOnControl(h.rowMinus[2], p) || isOnControl(h.rowPlus[2], p))
    return stepRow(window, ui::kPlotSettingOrientation, +1);
  if (isOnControl(h.rows[0], p)) {
    activeRow = ui::kPlotSettingPaper;
  } else if (isOnControl(h.rows[1], p)) {
    activeRow = ui::kPlotSettingScale;
    // The entry starts empty, so the old scale has to be typed anew, and Escape leaves it
    // unchanged.
    scaleEditing = true;
    scaleText.clear();
  } else if (isOnControl(h.rows[2], p)) {
    activeRow = ui::kPlotSettingOrientation;
  } else if (isOnControl(h.drawingUnit, p)) {
    setup.drawingUnit = nextDrawingUnit(setup.drawingUnit);
  } else if (isOnControl(h.marginMinus, p) || isOnControl(h.marginPlus, p)) {
    const double step = isOnControl(h.marginMinus, p) ? -1.0 : 1.0;
    setup.marginMm = std::clamp(setup.marginMm + step, kMinButtonMargin, kMaxButtonMargin);
  } else if (!placementMode && isOnControl(h.fitToSheet, p)) {
    endScaleEntry();
    return applyStep(window, kPrintFlapAutoFit);
  } else if (isOnControl(h.printerPrevious, p) || isOnControl(h.printerNext, p)) {
    nextPrinter(isOnControl(h.printerPrevious, p) ? -1 : +1);
  } else if (!placementMode && isOnControl(h.preflightLine, p)) {
    markupVisible = !markupVisible;
  } else if (isOnControl(h.savePdf, p)) {
    return outputAction(window, kPrintFlapSavePdf);
  } else if (isOnControl(h.primary, p)) {
    return outputAction(window, placementMode ? kPrintFlapPlaced : kPrintFlapPrint);
  } else if (isOnControl(h.cancel, p)) {
    return finish(window, kPrintFlapCancelled);
  } else {
    // A click that hits nothing changes nothing, so it skips the redraw below.
    return;
  }
  window.redraw(kPrintFlapCanvasId);
}

void PrintFlapPanel::onWheel(platform::ui::FormWindow& window, int delta) {
  // Ignored during scale entry because stepRow would throw away the typed text.
  if (scaleEditing || delta == 0) return;
  // Turned towards the user, the setting goes up a step.
  stepRow(window, activeRow, delta < 0 ? +1 : -1);
}

// Parses and applies the typed scale. On failure it warns and returns false with the entry still
// open, which outputAction takes as a reason to stop.
bool PrintFlapPanel::commitScaleEntry(platform::ui::FormWindow& window) {
  const std::optional<double> denominator = parsePlotScaleDenominator(scaleText);
  if (!denominator) {
    window.showMessageBox(kPrintScaleRefused, kPrintScaleCaption,
                          platform::ui::MessageBoxIcon::kWarning);
    return false;
  }
  setup.setScaleDenominator(*denominator);
  endScaleEntry();
  // The new scale makes the last review stale, so this has to follow setScaleDenominator.
  refreshWindowSize();
  return true;
}

void PrintFlapPanel::endScaleEntry() {
  scaleEditing = false;
  scaleText.clear();
}

// Handles the output buttons. A typed scale is committed first, so the output uses what the user
// sees; if it is refused, the wizard stays open.
void PrintFlapPanel::outputAction(platform::ui::FormWindow& window, std::uint8_t action) {
  if (scaleEditing && !commitScaleEntry(window)) {
    window.redraw(kPrintFlapCanvasId);
    return;
  }
  // In placement mode every output action ends as placed, with no printer and no preflight needed.
  if (placementMode) return finish(window, kPrintFlapPlaced);
  // Only printing needs a printer; saving a PDF goes on without one.
  if (action == kPrintFlapPrint && printers.empty()) return;
  refreshPreflight();
  // An incomplete scan asks even with no findings, since an empty list then proves nothing.
  if (!review.findings.empty() || review.incomplete) {
    const platform::ui::MessageBoxAnswer answer =
        window.askYesNo(preflightQuestion(review), kPlotPreflightCaption);
    // Any answer but yes keeps the wizard open with its settings.
    if (answer != platform::ui::MessageBoxAnswer::kYes) {
      window.redraw(kPrintFlapCanvasId);
      return;
    }
  }
  finish(window, action);
}

void PrintFlapPanel::primaryAction(platform::ui::FormWindow& window) {
  if (placementMode) return finish(window, kPrintFlapPlaced);
  if (!printers.empty()) finish(window, kPrintFlapPrint);
}

void PrintFlapPanel::finish(platform::ui::FormWindow& window, std::uint8_t outcome) {
  // Set before closing, so the outcome is in place by the time the window goes away.
  result = outcome;
  window.close();
}

void PrintFlapPanel::nextPrinter(int step) {
  if (printers.empty()) return;
  const std::size_t count = printers.size();
  // Going back adds count - 1 instead of subtracting, as an unsigned 0 - 1 would wrap round. With
  // three printers, a step back from 0 gives (0 + 2) % 3 = 2. The std::min pulls an index past the
  // end of the list back to the last printer first.
  selectedPrinter = (std::min(selectedPrinter, count - 1) + (step > 0 ? 1 : count - 1)) % count;
}

}  // namespace kv
