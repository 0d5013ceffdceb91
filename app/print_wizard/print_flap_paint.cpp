// The print wizard's painting: the fixed layout of 850 by 650 units shrunk to a smaller window,
// the setting rows, unit, margin, fit and printer controls, the output buttons, the preflight
// status line and the schematic sheet preview with the print window box and the markup. Each
// paint records the rectangles the input handling hits.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/print_wizard/print_flap_panel.h"
#include "app/shell/file_names.h"
#include "app/shell/interface_text_format.h"
#include "app/shell/theme/ui_theme.h"
#include "app/shell/ui_settings.h"
#include "commands/runtime/number_text.h"
#include "core/geometry/segment_box_touch.h"
#include "core/text/format_fixed.h"
#include "core/units/paper_size.h"

namespace kv {
namespace {

using platform::CanvasColor;
using platform::CanvasRect;
using platform::TextAlignment;

// The interface face's weights; 600 takes its bold cut.
constexpr int kRegularWeight = 400;
// The value, button and title formats use this weight; the small captions use the regular one.
constexpr int kSemiboldWeight = 600;

// Lettering on a primary button, whose face is filled with the palette's text colour; the other
// buttons write in that text colour themselves.
constexpr std::uint32_t kPrimaryText = 0xF6F3EB;
// Colours the print window box and the caption under the sheet once the box exceeds the printable
// area.
constexpr std::uint32_t kWarning = 0xC46A4A;
constexpr std::uint32_t kFindingsStatus = 0xD824C6;
constexpr std::uint32_t kPaper = 0xFCFBF7;
constexpr std::uint32_t kPaperOutline = 0xB7B3AA;
// The status line calls the findings "magenta", so this colour and that wording have to change
// together.
constexpr CanvasColor kMarkup{1.0, 0.0, 1.0, 0.95};
constexpr double kMarkupWidth = 2.7;
// Margins wider than this share of the paper are drawn at it.
constexpr double kMaxDrawnMarginShare = 0.2;
// A box this much larger than the printable area in preview units exceeds it.
constexpr double kExceedTolerance = 0.5;

// Palette entries the wizard uses.
constexpr std::size_t kBackground = 0;
// These are positions in ui::DialogPalette, so they must follow its order; a wrong index still
// compiles and merely paints another colour.
constexpr std::size_t kPanel = 1;
constexpr std::size_t kValueBox = 3;
constexpr std::size_t kText = 4;
constexpr std::size_t kMuted = 5;
constexpr std::size_t kAccent = 6;
constexpr std::size_t kRule = 13;

// Splits 0xRRGGBB into channels from 0 to 1, ignoring bits above the low 24. 0xC46A4A gives
// 196/255, 106/255 and 74/255, about 0.77, 0.42 and 0.29.
CanvasColor flapColor(std::uint32_t rgb, double alpha = 1.0) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// The rectangle inset by dx and dy on every side.
CanvasRect insetRect(const CanvasRect& r, float dx, float dy) {
  // An inset of more than half a side turns the rectangle inside out: 0 to 10 inset by 6 becomes 6
  // to 4. strokeRoundedRect tests for that, and the drawn margin stops at a fifth of each side,
  // well short of it.
  return {r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

void fillFlapRect(platform::Canvas& canvas, const CanvasRect& rect, CanvasColor color) {
  canvas.fillRect(rect, platform::SolidBrush(color));
}

}  // namespace

// Creates the four formats on the first paint and keeps them for later ones. If one of them could
// not be made, the next call makes all four again; until then paint draws nothing.
bool PrintFlapPanel::ensureTextFormats() {
  if (formats_.small && formats_.button && formats_.value && formats_.title) return true;
  formats_.small = ui::makeInterfaceTextFormat(12.0, kRegularWeight);
  formats_.button = ui::makeInterfaceTextFormat(15.0, kSemiboldWeight);
  formats_.value = ui::makeInterfaceTextFormat(16.0, kSemiboldWeight);
  formats_.title = ui::makeInterfaceTextFormat(23.0, kSemiboldWeight);
  return formats_.small && formats_.button && formats_.value && formats_.title;
}

void PrintFlapPanel::paintCanvas(int id, platform::ImageCanvas& canvas, double scale) {
  // Written as a negated comparison so that a NaN scale is refused together with zero and negative
  // ones; the sizes below divide by it.
  if (id != kPrintFlapCanvasId || !(scale > 0.0) || !std::isfinite(scale)) return;
  // The image is measured in pixels and the layout in 96-DPI units: 1275 pixels at scale 1.5 are
  // 850 units. The transform set below turns the units back into pixels while drawing.
  const double dipWidth = canvas.width() / scale;
  const double dipHeight = canvas.height() / scale;
  platform::CanvasTransform transform;
  transform.xx = transform.yy = scale;
  canvas.setTransform(transform);
  paint(canvas, static_cast<float>(dipWidth), static_cast<float>(dipHeight));
}

// Draws from top to bottom in layout units and fills in the hit rectangles on the way. It also
// updates uiScale, hits, sheet_ and, in output mode, the preflight review, so it is more than a
// read of the state. If the formats are missing it returns before touching any of these.
void PrintFlapPanel::paint(platform::Canvas& canvas, float widthDip, float heightDip) {
  if (!ensureTextFormats()) return;
  const ui::DialogPalette palette = ui::dialogPalette(theme);
  const auto entry = [&palette](std::size_t index) { return flapColor(palette[index]); };
  const platform::CanvasTransform base = canvas.transform();
  canvas.clear(entry(kBackground));

  // The scale is at most 1, so a larger window gets more room instead of larger controls. It falls
  // back to 1 for an unusable size, which also keeps the divisions below away from zero.
  uiScale = 1.0f;
  if (std::isfinite(widthDip) && std::isfinite(heightDip) && widthDip > 0.0f && heightDip > 0.0f)
    uiScale =
        std::min({1.0f, widthDip / kPrintFlapLayoutWidth, heightDip / kPrintFlapLayoutHeight});
  // The layout scale goes on top of the caller's transform. Only the four matrix factors are
  // multiplied; the offsets stay, so the layout's origin remains where the caller put it.
  platform::CanvasTransform scaled = base;
  scaled.xx *= uiScale;
  scaled.yx *= uiScale;
  scaled.xy *= uiScale;
  scaled.yy *= uiScale;
  canvas.setTransform(scaled);
  // The window's size in layout units, at least about 850 by 650 for a valid size. A window of 425
  // by 650 gives uiScale 0.5, v 850 and q 1300: the spare height shows up as a taller layout.
  // Whatever hangs on the right or bottom edge is therefore placed from v and q, while the left
  // column has fixed positions.
  const float v = widthDip / uiScale;
  const float q = heightDip / uiScale;

  // Cleared before anything is drawn, so a control that the current mode leaves out keeps an empty
  // rectangle and can't be hit. In placement mode that applies to fitToSheet, savePdf and
  // preflightLine.
  hits = PrintFlapHitRects{};
  drawLabel(canvas, {28, 18, v - 28, 57}, "PLOT  /  SHEET", formats_.title.get(), entry(kText),
            TextAlignment::Leading);
  drawLabel(
      canvas, {30, 56, v - 30, 78},
      placementMode ? "01   PAPER & SCALE     \u2192     02   WINDOW" : "02   REVIEW & OUTPUT",
      formats_.small.get(), entry(kMuted), TextAlignment::Leading);
  fillFlapRect(canvas, {30, 92, v - 30, 93}, entry(kRule));
  drawLabel(canvas, {30, 104, 370, 124}, "SHEET SETUP", formats_.small.get(), entry(kMuted),
            TextAlignment::Leading);

  drawRow(canvas, 0, {30, 130, 370, 187}, "PAPER", ui::paperSizeName(setup.paper));
  drawRow(canvas, 1, {30, 194, 370, 251}, "SCALE", scaleValueText());
  drawRow(canvas, 2, {30, 258, 370, 315}, "ORIENTATION",
          setup.orientation == 1 ? "LANDSCAPE" : "PORTRAIT");

  drawLabel(canvas, {30, 324, 132, 362}, "DWG UNIT", formats_.small.get(), entry(kMuted),
            TextAlignment::Leading);
  // The button is drawn from the stored rectangle itself, here and for the controls below, so the
  // visible and the clickable area can't drift apart.
  hits.drawingUnit = {134, 325, 370, 359};
  drawButton(canvas, hits.drawingUnit, ui::drawingUnitKeyword(setup.drawingUnit), false, false);

  drawLabel(canvas, {30, 367, 132, 400}, "MARGIN", formats_.small.get(), entry(kMuted),
            TextAlignment::Leading);
  drawLabel(canvas, {136, 367, 282, 400}, ui::formatFixed(setup.marginMm, 0) + " mm",
            formats_.button.get(), entry(kText), TextAlignment::Leading);
  hits.marginMinus = {296, 369, 329, 400};
  hits.marginPlus = {337, 369, 370, 400};
  drawButton(canvas, hits.marginMinus, "\u2212", false, false);
  drawButton(canvas, hits.marginPlus, "+", false, false);

  if (placementMode) {
    drawLabel(canvas, {32, 412, 370, 440}, "SET SCALE \u00B7 PICK TWO CORNERS",
              formats_.small.get(), entry(kMuted), TextAlignment::Leading);
  } else {
    hits.fitToSheet = {134, 408, 370, 442};
    // The check mark means that automatic fitting is in force, that is, no fixed scale is set.
    drawButton(canvas, hits.fitToSheet, setup.scaleFixed ? "FIT TO SHEET" : "FIT TO SHEET  \u2713",
               false, false);
  }

  drawLabel(canvas, {30, 446, 370, 467}, "OUTPUT", formats_.small.get(), entry(kMuted),
            TextAlignment::Leading);
  hits.printerPrevious = {30, 475, 62, 513};
  hits.printerNext = {338, 475, 370, 513};
  drawButton(canvas, hits.printerPrevious, "\u2039", false, false);
  drawButton(canvas, hits.printerNext, "\u203A", false, false);
  // The empty list has to be tested first, because size() - 1 would wrap around to a huge index.
  // The minimum keeps an outdated selection within the list by showing the last printer.
  const std::string printer =
      printers.empty() ? "PDF ONLY" : printers[std::min(selectedPrinter, printers.size() - 1)];
  drawLabel(canvas, {70, 474, 330, 513}, printer, formats_.small.get(), entry(kText),
            TextAlignment::Center);
  drawLabel(canvas, {30, 521, 370, 543}, "1:N  \u00B7  ENTER VALUE TO EDIT", formats_.small.get(),
            entry(kMuted), TextAlignment::Leading);

  // Must run before the preview and the status line, since both read the review. Placement mode
  // skips it, as the window is still to be picked.
  if (!placementMode) refreshPreflight();
  paintSheetPreview(canvas, {398, 112, v - 30, q - 134});

  fillFlapRect(canvas, {30, q - 112, v - 30, q - 111}, entry(kRule));
  const CanvasRect status{28, q - 79, 331, q - 49};
  if (!placementMode) hits.preflightLine = status;
  // An incomplete review counts as noteworthy even without findings, so its status line gets the
  // findings colour too.
  const bool quiet = !review.incomplete && review.findings.empty();
  drawLabel(canvas, status, statusLineText(), formats_.small.get(),
            quiet ? entry(kMuted) : flapColor(kFindingsStatus), TextAlignment::Leading);

  // Both modes share the cancel and primary rectangles but place them differently; SAVE PDF exists
  // only in output mode, between the two.
  if (placementMode) {
    hits.cancel = {v - 276, q - 64, v - 168, q - 24};
    hits.primary = {v - 154, q - 64, v - 28, q - 24};
    drawButton(canvas, hits.cancel, "CANCEL", false, hoverTarget == kPrintFlapHoverCancel);
    drawButton(canvas, hits.primary, "PLACE BOX", true, false);
  } else {
    hits.cancel = {v - 356, q - 64, v - 260, q - 24};
    hits.savePdf = {v - 250, q - 64, v - 136, q - 24};
    hits.primary = {v - 126, q - 64, v - 28, q - 24};
    drawButton(canvas, hits.cancel, "CANCEL", false, hoverTarget == kPrintFlapHoverCancel);
    drawButton(canvas, hits.savePdf, "SAVE PDF", false, hoverTarget == kPrintFlapHoverSavePdf);
    drawButton(canvas, hits.primary, "PRINT", true, false);
  }
  // Gives the caller's transform back, so drawing after this paint is not shrunk by uiScale.
  canvas.setTransform(base);
}

// An open entry takes precedence over the stored scale. The prefix is added only if the user has
// not typed it, so "50" and "1:50" both show as "1:50_", and an empty entry as "1:_"; the
// underscore stands in for a caret.
std::string PrintFlapPanel::scaleValueText() const {
  if (scaleEditing) return (scaleText.starts_with("1:") ? "" : "1:") + scaleText + "_";
  if (setup.scaleFixed) return "1:" + generalNumberText(setup.scaleDenominator(), 6);
  return "AUTO FIT";
}

// Swaps the sides for orientation 1, just as the preview does: a paper of 210 by 297 reads "297 ×
// 210 mm" in landscape. Both places must keep the same rule, or the caption would contradict the
// drawn sheet.
std::string PrintFlapPanel::paperCaptionText() const {
  const PaperSizeMm paper = paperSizeMm(setup.paper);
  const bool landscape = setup.orientation == 1;
  return ui::formatFixed(landscape ? paper.height : paper.width, 0) + " \u00D7 " +
         ui::formatFixed(landscape ? paper.width : paper.height, 0) + " mm   \u00B7   margin " +
         ui::formatFixed(setup.marginMm, 0) + " mm";
}

// Converts the printable paper size back to drawing units: millimetres times the denominator,
// divided by the millimetres per unit. 277 mm at 1:100 is 27700 units when a unit is 1 mm, and
// 27.7 when it is 1000 mm.
std::string PrintFlapPanel::printableSpanText() const {
  const double d = setup.effectiveDenominator(windowSize);
  const double u = setup.unitMillimetres();
  const ui::PrintableSize printable = setup.printableSizeMm();
  return "PRINTABLE SPAN: " + generalNumberText(d * printable.width / u, 6) + " \u00D7 " +
         generalNumberText(d * printable.height / u, 6) + " drawing units";
}

// The order of the tests matters: an incomplete review may have no findings, and must not be
// reported as having no issues.
std::string PrintFlapPanel::statusLineText() const {
  if (placementMode) return "NEXT: choose two opposite corners on canvas";
  if (review.incomplete) return "PREFLIGHT INCOMPLETE  |  review limits";
  if (review.findings.empty()) return "PREFLIGHT: no issues in scanned geometry";
  return "PREFLIGHT: " + std::to_string(review.findings.size()) + " issues  |  magenta " +
         (markupVisible ? "ON" : "OFF");
}

// Fits the sheet into the panel, draws shadow, paper and margin line, then the print window box
// and the findings over them. It stores the frame in sheet_ for previewPosition, which the
// findings need, so that assignment has to come before their loop.
void PrintFlapPanel::paintSheetPreview(platform::Canvas& canvas, const CanvasRect& panel) {
  const ui::DialogPalette palette = ui::dialogPalette(theme);
  const auto entry = [&palette](std::size_t index) { return flapColor(palette[index]); };
  const float l = panel.left;
  const float t = panel.top;
  const float r = panel.right;
  const float b = panel.bottom;
  // Also refuses NaN edges. Returning here leaves sheet_ describing the previously painted sheet.
  if (!(r > l && b > t)) return;
  canvas.fillRoundedRect({panel, 9.0f, 9.0f}, platform::SolidBrush(entry(kPanel)));
  strokeRoundedRect(canvas, panel, entry(kRule), 1.0, 9.0f);
  drawLabel(canvas, {l + 18, t + 12, r - 18, t + 40}, "SHEET LAYOUT \u00B7 NOT PDF RENDER",
            formats_.small.get(), entry(kMuted), TextAlignment::Leading);

  const PaperSizeMm paper = paperSizeMm(setup.paper);
  const bool landscape = setup.orientation == 1;
  const double pw = landscape ? paper.height : paper.width;
  const double ph = landscape ? paper.width : paper.height;

  // The sheet keeps the paper's proportions, centred in its area.
  const double areaLeft = l + 28.0;
  // The 54 units above leave room for the heading, the 78 below for the warning and the two
  // caption lines.
  const double areaTop = t + 54.0;
  const double areaWidth = std::max(0.0, (r - 28.0) - areaLeft);
  const double areaHeight = std::max(0.0, (b - 78.0) - areaTop);
  // Tries the full width first and falls back to the full height if that is too tall. In an area
  // of 366 by 272, a 297 by 210 sheet becomes 366 by about 259, while a 210 by 297 sheet would be
  // about 518 high and so becomes about 192 by 272.
  const double aspect = pw / std::max(ph, 1.0);
  double sheetWidth = areaWidth;
  double sheetHeight = aspect > 0.0 ? areaWidth / aspect : 0.0;
  if (sheetHeight > areaHeight) {
    sheetHeight = areaHeight;
    sheetWidth = areaHeight * aspect;
  }
  const double sheetLeft = areaLeft + (areaWidth - sheetWidth) / 2.0;
  const double sheetTop = areaTop + (areaHeight - sheetHeight) / 2.0;
  const CanvasRect sheetRect{static_cast<float>(sheetLeft), static_cast<float>(sheetTop),
                             static_cast<float>(sheetLeft + sheetWidth),
                             static_cast<float>(sheetTop + sheetHeight)};
  const bool dark = static_cast<ui::UiTheme>(theme) == ui::UiTheme::Dark;
  // The shadow is painted before the paper, which covers all but a strip along the right and
  // bottom edges. The dark theme needs a stronger one to show.
  fillFlapRect(canvas,
               {sheetRect.left + 4, sheetRect.top + 5, sheetRect.right + 4, sheetRect.bottom + 5},
               {0.0, 0.0, 0.0, dark ? 0.25 : 0.12});
  fillFlapRect(canvas, sheetRect, flapColor(kPaper));
  strokeRoundedRect(canvas, sheetRect, flapColor(kPaperOutline), 1.0, 0.0f);

  const double margin = setup.marginMm;
  // The margin as a share of the paper's side: 10 mm of 210 is about 0.048, while 60 mm would be
  // 0.286 and is drawn at 0.2. Only the drawing is limited; the caption shows the margin as set.
  const double shareX = std::clamp(margin / pw, 0.0, kMaxDrawnMarginShare);
  const double shareY = std::clamp(margin / ph, 0.0, kMaxDrawnMarginShare);
  const CanvasRect printable = insetRect(sheetRect, static_cast<float>(shareX * sheetWidth),
                                         static_cast<float>(shareY * sheetHeight));
  strokeRoundedRect(canvas, printable, flapColor(palette[kAccent], 0.65), 1.0, 0.0f);

  const double d = setup.effectiveDenominator(windowSize);
  const double u = setup.unitMillimetres();
  // The first two fields hold the sheet's corner for now and are replaced by the box's corner once
  // a box is computed. Without a box, previewPosition thus maps relative to the sheet.
  sheet_ = {sheetLeft, sheetTop, sheetWidth, sheetHeight, pw, ph, d};
  bool exceeds = false;
  // Without a window size or a usable denominator there is no box, no excess warning and no
  // markup, but the sheet and the captions are still drawn.
  if (windowSize.x > 0.0 && windowSize.y > 0.0 && std::isfinite(d) && d > 0.0) {
    const double printableWidth = printable.width();
    const double printableHeight = printable.height();
    // The window's size on paper in millimetres, as a share of the printable width, times that
    // width in the preview. 1000 units of 1 mm at 1:10 take 100 mm; with 190 mm printable the box
    // gets 100/190 of the width. The lower bound of 1 keeps the divisor positive when the margins
    // use up the paper.
    const double boxWidth =
        (u * windowSize.x / d) / std::max(1.0, pw - 2.0 * margin) * printableWidth;
    const double boxHeight =
        (u * windowSize.y / d) / std::max(1.0, ph - 2.0 * margin) * printableHeight;
    // The box is centred, so one that is too large sticks out equally on both sides and its corner
    // may lie outside the sheet.
    const double boxLeft = printable.left + (printableWidth - boxWidth) / 2.0;
    const double boxTop = printable.top + (printableHeight - boxHeight) / 2.0;
    // The unclipped corner is stored, since the findings are placed from the box's true position
    // and not from the cut one drawn below.
    sheet_.boxLeft = boxLeft;
    sheet_.boxTop = boxTop;
    exceeds = boxWidth > printableWidth + kExceedTolerance ||
              boxHeight > printableHeight + kExceedTolerance;
    const std::uint32_t boxRgb = exceeds ? kWarning : palette[kAccent];
    // A huge box is cut to the panel in double first: Cairo's fixed point would wrap it.
    const CanvasRect box{static_cast<float>(std::clamp<double>(boxLeft, l, r)),
                         static_cast<float>(std::clamp<double>(boxTop, t, b)),
                         static_cast<float>(std::clamp<double>(boxLeft + boxWidth, l, r)),
                         static_cast<float>(std::clamp<double>(boxTop + boxHeight, t, b))};
    fillFlapRect(canvas, box, flapColor(boxRgb, 0.19));
    strokeRoundedRect(canvas, box, flapColor(boxRgb), 1.5, 0.0f);

    // Findings belong to the scale they were reviewed at, so they are hidden when the sheet now
    // shows another. The initial -1 can't equal d, which is positive here.
    if (markupVisible && hasPrintWindow && preflightDenominator == d) {
      const Aabb2 sheetBox{sheetLeft, sheetTop, sheetLeft + sheetWidth, sheetTop + sheetHeight};
      const platform::SolidBrush markup(kMarkup);
      for (const PlotPreflightFinding& finding : review.findings) {
        // Mapped in double and clipped to the sheet before Cairo's fixed point sees them.
        double enter = 0.0;
        // The clip narrows this range of the segment, where 0 is its start and 1 its end, and
        // skips a segment that misses the sheet. If enter becomes 0.25, a line from x 0 to 100 is
        // drawn from 25.
        double leave = 1.0;
        const Vec2 from = previewPosition(finding.segmentStart);
        const Vec2 to = previewPosition(finding.segmentEnd);
        if (!clipSegmentParameter(from, to, sheetBox, enter, leave)) continue;
        const Vec2 delta{to.x - from.x, to.y - from.y};
        canvas.drawLine({static_cast<float>(from.x + delta.x * enter),
                         static_cast<float>(from.y + delta.y * enter)},
                        {static_cast<float>(from.x + delta.x * leave),
                         static_cast<float>(from.y + delta.y * leave)},
                        markup, kMarkupWidth);
      }
    }
  }
  if (exceeds)
    drawLabel(canvas, {l + 18, b - 68, r - 18, b - 48}, "FIXED SCALE EXCEEDS PRINTABLE AREA",
              formats_.small.get(), flapColor(kWarning), TextAlignment::Center);

  drawLabel(canvas, {l + 18, b - 46, r - 18, b - 30}, paperCaptionText(), formats_.small.get(),
            entry(kMuted), TextAlignment::Center);
  drawLabel(canvas, {l + 18, b - 29, r - 18, b - 10}, printableSpanText(), formats_.small.get(),
            entry(kMuted), TextAlignment::Center);
}

// Maps a drawing point by its distance from the print window's top left corner. Y is taken from
// maxY because drawing coordinates grow upwards and the canvas downwards. With 1 mm units at 1:10,
// a point 100 units right of minX is 10 mm in; on a 210 mm paper drawn 192 wide that is about 9
// units right of the box's edge.
Vec2 PrintFlapPanel::previewPosition(Vec2 point) const {
  const double mmPerUnit = setup.unitMillimetres() / sheet_.denominator;
  return {sheet_.boxLeft +
              (point.x - printWindow.minX) * mmPerUnit * sheet_.sheetWidth / sheet_.paperWidthMm,
          sheet_.boxTop +
              (printWindow.maxY - point.y) * mmPerUnit * sheet_.sheetHeight / sheet_.paperHeightMm};
}

platform::CanvasPoint PrintFlapPanel::previewPoint(Vec2 point) const {
  const Vec2 position = previewPosition(point);
  return {static_cast<float>(position.x), static_cast<float>(position.y)};
}

// Draws one setting row and records its three hit rectangles under the same index, which must be 0
// to 2. Positions hang on the row's edges: for 30 to 370 the value box spans 134 to 290, minus 298
// to 330 and plus 337 to 370.
void PrintFlapPanel::drawRow(platform::Canvas& canvas, int row, const CanvasRect& rect,
                             std::string_view label, std::string_view value) {
  const ui::DialogPalette palette = ui::dialogPalette(theme);
  const bool active = activeRow == row;
  drawLabel(canvas, {rect.left, rect.top, rect.left + 100, rect.bottom}, label,
            formats_.small.get(), flapColor(palette[kMuted]), TextAlignment::Leading);
  const CanvasRect box{rect.left + 104, rect.top + 7, rect.right - 80, rect.bottom - 7};
  canvas.fillRoundedRect({box, 3.0f, 3.0f}, platform::SolidBrush(flapColor(palette[kValueBox])));
  strokeRoundedRect(canvas, box, flapColor(palette[active ? kAccent : kRule]), active ? 1.5 : 1.0,
                    3.0f);
  drawLabel(canvas, {rect.left + 114, rect.top, rect.right - 88, rect.bottom}, value,
            formats_.value.get(), flapColor(palette[kText]), TextAlignment::Leading);
  // The whole row is recorded, so a point on one of its step buttons lies in both rectangles.
  hits.rows[row] = rect;
  hits.rowMinus[row] = {rect.right - 72, rect.top + 7, rect.right - 40, rect.bottom - 7};
  hits.rowPlus[row] = {rect.right - 33, rect.top + 7, rect.right, rect.bottom - 7};
  drawButton(canvas, hits.rowMinus[row], "\u2212", false, false);
  drawButton(canvas, hits.rowPlus[row], "+", false, false);
}

void PrintFlapPanel::drawButton(platform::Canvas& canvas, const CanvasRect& rect,
                                std::string_view text, bool primary, bool hovered) {
  const ui::DialogPalette palette = ui::dialogPalette(theme);
  // Primary wins over hovered, so a primary button looks the same under the pointer.
  const std::size_t face = primary ? kText : hovered ? kValueBox : kPanel;
  const std::size_t border = primary ? kText : hovered ? kAccent : kRule;
  canvas.fillRoundedRect({rect, 4.0f, 4.0f}, platform::SolidBrush(flapColor(palette[face])));
  strokeRoundedRect(canvas, rect, flapColor(palette[border]), 1.0, 4.0f);
  drawLabel(canvas, rect, text, formats_.button.get(),
            primary ? flapColor(kPrimaryText) : flapColor(palette[kText]), TextAlignment::Center);
}

// The formats are shared by many labels and keep their alignment, so it is set before each draw;
// otherwise a label would inherit that of the one before.
void PrintFlapPanel::drawLabel(platform::Canvas& canvas, const CanvasRect& rect,
                               std::string_view text, platform::UiTextFormat* format,
                               CanvasColor color, TextAlignment alignment) {
  if (text.empty() || !format) return;
  format->setAlignment(alignment);
  format->draw(canvas, text, rect, color, 0.0);
}

// A stroke lies half on either side of its path, so the path is moved inwards by half the width. A
// 1 unit line on 30 to 370 runs along 30.5 and 369.5 and stays within the rectangle. One too small
// to leave a path is not drawn.
void PrintFlapPanel::strokeRoundedRect(platform::Canvas& canvas, const CanvasRect& rect,
                                       CanvasColor color, double width, float radius) {
  const auto half = static_cast<float>(width / 2.0);
  const CanvasRect inset = insetRect(rect, half, half);
  if (!(inset.right > inset.left && inset.bottom > inset.top)) return;
  canvas.strokeRoundedRect({inset, radius, radius}, platform::SolidBrush(color), width);
}

}  // namespace kv
