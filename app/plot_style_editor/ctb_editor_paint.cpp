// The plot-style editor's painting in layout units: the header band, the page card with the
// page's own content, the painted buttons, tabs, toggles and chips, the ACI list, the live
// preview of ACI 1 to 7 and the status line, in the colours of the theme's palette.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/plot_style_editor/ctb_editor_dialog.h"
#include "app/plot_style_editor/ctb_editor_fonts.h"
#include "app/plot_style_editor/ctb_editor_layout.h"
#include "app/plot_style_editor/plot_style_presets.h"
#include "app/shell/interface_text_format.h"
#include "core/text/format_fixed.h"
#include "platform/text/ui_text.h"

namespace kv {
namespace {

using platform::CanvasColor;
using platform::CanvasRect;
using platform::TextAlignment;

constexpr int kCtbRegularWeight = 400;
constexpr int kCtbBoldWeight = 700;
constexpr double kCtbTextSize = 15.0;
constexpr double kCtbTitleSize = 24.0;
// Spare layout width for drawText; it has to exceed the overhang of the longest text, or that text
// would wrap.
constexpr float kCtbTextRoom = 2000.0f;
constexpr std::uint32_t kCtbWhite = 0xFFFFFF;
constexpr std::uint32_t kCtbBlack = 0x000000;

// Palette entries.
constexpr std::size_t kClientBackground = 0;
// Entries 2 and 11 have no name because nothing here paints with them.
constexpr std::size_t kCard = 1;
constexpr std::size_t kFace = 3;
constexpr std::size_t kInk = 4;
constexpr std::size_t kSecondary = 5;
constexpr std::size_t kAccentFace = 6;
constexpr std::size_t kSelection = 7;
constexpr std::size_t kPreviewPanel = 8;
constexpr std::size_t kPreviewText = 9;
constexpr std::size_t kPreviewLabel = 10;
constexpr std::size_t kStatus = 12;
constexpr std::size_t kRule = 13;

// Indexed by id - kCtbFirstTab, which is also the page number, so the order has to agree with
// ctbControlPage and with the cases in paintPage.
constexpr std::array<const char*, kCtbPages> kTabLabels{"01  COLOR", "02  LINE", "03  OUTPUT",
                                                        "04  PREVIEW"};
constexpr std::array<const char*, kCtbPages> kPageTitles{"COLOR MAPPING", "LINE WEIGHTS",
                                                         "OUTPUT PROPERTIES", "PRINT HIERARCHY"};

CanvasColor ctbColor(std::uint32_t rgb) {
  // Each byte of 0xRRGGBB is divided by 255, so 0xFF becomes 1.0; the last component makes the
  // colour opaque.
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

// Takes edges, not a width and height, so callers can mix offsets from the left with offsets from
// w and h.
CanvasRect ctbRect(double left, double top, double right, double bottom) {
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
          static_cast<float>(bottom)};
}

CanvasRect ctbRectOf(const CtbControlRect& r) {
  return ctbRect(r.left, r.top, r.left + r.width, r.top + r.height);
}

void ctbFill(platform::Canvas& canvas, const CanvasRect& rect, std::uint32_t rgb) {
  canvas.fillRect(rect, platform::SolidBrush(ctbColor(rgb)));
}

// A rounded rectangle filled with one colour and a 1-unit border of another; the corner ellipse
// is w by w.
void ctbRoundRect(platform::Canvas& canvas, const CanvasRect& rect, std::uint32_t fill,
                  std::uint32_t border, float w) {
  // Written as a negated comparison so that a NaN edge is refused along with an empty or inverted
  // rectangle, such as the inset of a 1-unit chip.
  if (!(rect.right > rect.left && rect.bottom > rect.top)) return;
  const float radius = w / 2.0f;
  canvas.fillRoundedRect({rect, radius, radius}, platform::SolidBrush(ctbColor(fill)));
  // A stroke is centred on its path. Moving the path in by half a unit makes the 1-unit border
  // cover exactly the outermost unit of the fill instead of spilling outside it.
  const CanvasRect inset{rect.left + 0.5f, rect.top + 0.5f, rect.right - 0.5f, rect.bottom - 0.5f};
  if (inset.right > inset.left && inset.bottom > inset.top)
    canvas.strokeRoundedRect({inset, radius, radius}, platform::SolidBrush(ctbColor(border)), 1.0);
}

// The light line under the top edge and the dark line over the bottom edge of a rounded face.
void ctbBevel(platform::Canvas& canvas, const CanvasRect& rect, std::uint32_t rgb) {
  // The strips start 4 units in from either side, so below 8 units they would turn inside out.
  if (rect.right - rect.left < 8 || rect.bottom - rect.top < 8) return;
  // On a 0x808080 face this line comes out as 0x88 and the lower one as 0x74, so both follow the
  // face colour and need no palette entries of their own.
  ctbFill(canvas, {rect.left + 4, rect.top + 2, rect.right - 4, rect.top + 3},
          blendRgb(rgb, kCtbWhite, 7));
  ctbFill(canvas, {rect.left + 4, rect.bottom - 3, rect.right - 4, rect.bottom - 2},
          blendRgb(rgb, kCtbBlack, 9));
}

void ctbSwatch(platform::Canvas& canvas, const CanvasRect& rect, std::uint32_t rgb,
               std::uint32_t border) {
  // The swatch stays 1 unit inside the given rectangle, which leaves a gap between neighbours that
  // touch.
  const CanvasRect inset{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  ctbRoundRect(canvas, inset, rgb, border, 8.0f);
  ctbBevel(canvas, inset, rgb);
}

}  // namespace

bool CtbEditorDialog::ensureFonts() {
  // Once fonts_ exists this only reports whether all three formats were made; a format that failed
  // is not tried again while fonts_ is kept.
  if (fonts_) return fonts_->normal && fonts_->semibold && fonts_->title;
  fonts_ = std::make_unique<Fonts>();
  fonts_->normal = ui::makeInterfaceTextFormat(kCtbTextSize, kCtbRegularWeight);
  fonts_->semibold = ui::makeInterfaceTextFormat(kCtbTextSize, kCtbBoldWeight);
  fonts_->title = ui::makeInterfaceTextFormat(kCtbTitleSize, kCtbBoldWeight);
  return fonts_->normal && fonts_->semibold && fonts_->title;
}

// Draws one line of text in the given format. The formats are shared by every caller, so the
// alignment is set again on each call and never carried over from the last one.
void CtbEditorDialog::drawText(platform::Canvas& canvas, const CanvasRect& rect,
                               std::string_view text, platform::UiTextFormat* format,
                               std::uint32_t rgb, TextAlignment alignment) {
  if (text.empty() || !format || !(rect.right > rect.left)) return;
  // Every text is one line cut at its rectangle: the layout gets room to spare on the side the
  // text grows to, so it never wraps, and the clip cuts what passes the rectangle.
  CanvasRect room = rect;
  // The edge or centre that the text is aligned to must not move when the room grows. Trailing
  // text keeps its right edge and centred text gains the same amount on both sides, so its middle
  // stays in the middle of rect.
  if (alignment == TextAlignment::Trailing)
    room.left -= kCtbTextRoom;
  else if (alignment == TextAlignment::Center)
    room = {rect.left - kCtbTextRoom, rect.top, rect.right + kCtbTextRoom, rect.bottom};
  else
    room.right += kCtbTextRoom;
  // Each push needs its pop, or the clip would also cut everything painted later.
  canvas.pushAxisAlignedClip(rect);
  format->setAlignment(alignment);
  format->draw(canvas, text, room, ctbColor(rgb), 0.0);
  canvas.popClip();
}

void CtbEditorDialog::paintCanvas(int id, platform::ImageCanvas& canvas, double scale) {
  // The negated test refuses NaN as well as zero and negative scales; infinity needs the separate
  // check.
  if (id != kCtbCanvas || !(scale > 0.0) || !std::isfinite(scale)) return;
  scale_ = scale;
  // All painting below stays in layout units and the transform does the scaling: at a scale of
  // 1.5, x = 254 lands on 381.
  platform::CanvasTransform transform;
  transform.xx = transform.yy = scale;
  canvas.setTransform(transform);
  paint(canvas);
}

// Finds the painted control under a point given in layout units, or 0, which is no control's id.
int CtbEditorDialog::paintedControlAt(double x, double y) const {
  for (const int id : ctbPaintedControls()) {
    const int page = ctbControlPage(id);
    // Without this filter a hidden control could take the click. The point (300, 215) lies in both
    // the object colour toggle and the grayscale toggle, and the first comes earlier in the list,
    // so page 2 would never reach its own toggle there.
    if (page >= 0 && page != state_.page) continue;
    const std::optional<CtbControlRect> rect =
        ctbControlRect(id, state_.clientWidth, state_.clientHeight);
    if (rect && rect->contains(x, y)) return id;
  }
  return 0;
}

// Paints back to front: background, header, card, page content, preview and footer, then the list
// and the buttons, which have to come after the card because many of them lie on it.
void CtbEditorDialog::paint(platform::Canvas& canvas) {
  const int w = state_.clientWidth;
  const int h = state_.clientHeight;
  const ui::DialogPalette& p = state_.palette;
  canvas.clear(ctbColor(p[kClientBackground]));
  // Without fonts only the cleared background is left, and the code below can use the formats
  // unchecked.
  if (!ensureFonts()) return;
  platform::UiTextFormat* normal = fonts_->normal.get();
  platform::UiTextFormat* semibold = fonts_->semibold.get();

  ctbFill(canvas, ctbRect(0, 0, w, 64), p[kCard]);
  // The rule takes the last unit of the 64-unit band, so it must follow the band's fill.
  ctbFill(canvas, ctbRect(0, 63, w, 64), p[kRule]);
  drawText(canvas, ctbRect(20, 9, w - 400, 39), "CTB / Plot Style Authoring", fonts_->title.get(),
           state_.palette[kInk]);
  drawText(canvas, ctbRect(21, 37, w - 379, 55),
           "AutoCAD color-dependent plot style  \u00B7  255 editable ACI entries", normal,
           state_.palette[kSecondary]);
  drawText(canvas, ctbRect(w - 391, 15, w - 283, 37), "START FROM", normal,
           state_.palette[kSecondary]);
  drawText(canvas, ctbRect(21, 73, 206, 93), "SOURCE COLORS", semibold, state_.palette[kInk]);
  drawText(canvas, ctbRect(22, 95, 211, 113), "ACI  /  DRAW  /  PLOT", normal,
           state_.palette[kSecondary]);

  // The right edge at w - 191 leaves 21 units before the tab column, which starts at w - 170.
  ctbRoundRect(canvas, ctbRect(232, 75, w - 191, h - 163), p[kCard], p[kRule], 12.0f);
  drawText(canvas, ctbRect(249, 83, w - 204, 108),
           kPageTitles[static_cast<std::size_t>(std::clamp(state_.page, 0, kCtbPages - 1))],
           semibold, state_.palette[kInk]);
  drawText(canvas, ctbRect(250, 109, w - 209, 128),
           "ACI " + std::to_string(state_.selectedAci) + "   \u00B7   Drawing color", normal,
           state_.palette[kSecondary]);
  drawText(canvas, ctbRect(w - 170, 73, w - 30, 98), "INDEX", semibold, state_.palette[kInk]);
  drawText(canvas, ctbRect(w - 171, 358, w, 380), "Load an existing plot style", normal,
           state_.palette[kSecondary]);
  drawText(canvas, ctbRect(w - 171, 378, w, 400), "or start with a preset above.", normal,
           state_.palette[kSecondary]);

  paintPage(canvas);
  drawText(canvas, ctbRect(232, h - 216, w - 191, h - 198), "COPY SELECTED STYLE TO ACI", normal,
           state_.palette[kSecondary]);
  // The panel is 101 units high, which paintLivePreview relies on to fit its seven rows.
  paintLivePreview(canvas, ctbRect(20, h - 154, w - 20, h - 53));
  drawText(canvas, ctbRect(26, h - 49, 371, h - 30), "Relative preview, not a print-accuracy proof",
           normal, state_.palette[kSecondary]);
  if (!state_.statusText.empty())
    drawText(canvas, ctbRect(25, h - 27, w - 345, h - 6), state_.statusText, semibold,
             state_.palette[kStatus]);
  ctbFill(canvas, ctbRect(0, h - 42, w, h - 41), p[kRule]);

  paintAciList(canvas);
  for (const int id : ctbPaintedControls()) {
    // This is the same page test as in paintedControlAt, so a control is drawn exactly when it can
    // be hit. Change the two together.
    const int page = ctbControlPage(id);
    if (page < 0 || page == state_.page) paintEditorButton(canvas, id);
  }
}

// Draws the labels and swatches of the current page; its controls are drawn elsewhere. The tops
// used here are tied to those in ctbControlRect, so moving a control means moving its label too.
void CtbEditorDialog::paintPage(platform::Canvas& canvas) {
  const int w = state_.clientWidth;
  const ui::DialogPalette& p = state_.palette;
  platform::UiTextFormat* normal = fonts_->normal.get();
  const int aci = state_.selectedAci;
  // The cast keeps only the low eight bits, so selectedAci has to stay within 1 to 255; 256 would
  // look up entry 0.
  const PlotStyleEntry& entry = state_.table.entryForAci(static_cast<std::uint8_t>(aci));
  // Texts end 14 units inside the card, whose right edge is w - 191.
  const double right = w - 205;
  const auto line = [&](double top, double bottom, std::string_view text) {
    drawText(canvas, ctbRect(254, top, right, bottom), text, normal, state_.palette[kSecondary]);
  };
  switch (state_.page) {
    case 0:
      drawText(canvas, ctbRect(254, 140, 354, 162), "SOURCE", normal, state_.palette[kSecondary]);
      ctbSwatch(canvas, ctbRect(254, 163, 311, 195), aciSourceColor(aci), p[kRule]);
      drawText(canvas, ctbRect(340, 140, 458, 162), "PLOT COLOR", normal,
               state_.palette[kSecondary]);
      // This swatch uses ctbPlotColorBeforeScreening, while the last page, the list and the live
      // preview use plottedColor.
      ctbSwatch(canvas, ctbRect(339, 163, 403, 195), ctbPlotColorBeforeScreening(entry, aci),
                p[kRule]);
      // The wording follows the stored table entry, whereas the toggle on this page is painted
      // from state_.useObjectColor.
      drawText(canvas, ctbRect(416, 163, right, 195), entry.useObjectColor ? "By object" : "Custom",
               normal, state_.palette[kSecondary]);
      line(234, 252, "OVERRIDE RGB (HEX)");
      // chipFlap counts from 0, so the first flap reads 1 / 4. The 4 is written into the text and
      // has to follow kCtbChipFlaps.
      line(294, 314, "COLOR CHIPS   \u00B7   FLAP " + std::to_string(state_.chipFlap + 1) + " / 4");
      line(394, 412, "Select a chip to assign the plotted color.");
      line(413, 431, "Object color stays unchanged in the drawing.");
      break;
    case 1:
      line(149, 171, "LINEWEIGHT IN MILLIMETERS");
      line(229, 248, "COMMON PLOT WEIGHTS");
      line(347, 377, "Select a weight or enter a custom 0\u201310 mm value.");
      line(380, 404, "Preview scales weights for visual comparison only.");
      break;
    case 2: {
      drawText(canvas, ctbRect(254, 144, 404, 164), "SCREENING (%)", normal,
               state_.palette[kSecondary]);
      line(264, 284, "ADVANCED CTB CODES");
      constexpr std::array<const char*, kCtbCodeFields> kHeads{"TYPE", "CAP", "JOIN", "FILL"};
      // The headings repeat the 96-unit step of the code fields and end at 300, one unit above
      // them. The last one starts at 254 + 288 = 542.
      for (int k = 0; k < kCtbCodeFields; ++k)
        drawText(canvas, ctbRect(254 + 96 * k, 283, 254 + 96 * k + 75, 300),
                 kHeads[static_cast<std::size_t>(k)], normal, state_.palette[kSecondary]);
      line(368, 390, "Linetype / cap / join / fill values are preserved.");
      break;
    }
    // Page 3 has no controls of its own, so its whole content is drawn here.
    default:
      line(158, 183, "Original ACI versus effective plotted color");
      ctbSwatch(canvas, ctbRect(254, 200, 364, 264), aciSourceColor(aci), p[kRule]);
      ctbSwatch(canvas, ctbRect(405, 200, 515, 264), entry.plottedColor(aci), p[kRule]);
      drawText(canvas, ctbRect(373, 209, 403, 244), "\u2192", fonts_->semibold.get(),
               state_.palette[kAccentFace], TextAlignment::Center);
      drawText(canvas, ctbRect(257, 271, 367, 291), "SOURCE", normal, state_.palette[kSecondary]);
      drawText(canvas, ctbRect(408, 271, 513, 291), "OUTPUT", normal, state_.palette[kSecondary]);
      line(326, 349, "Screening and grayscale affect color. The native");
      line(348, 371, "CTB serializer remains authoritative on save.");
      break;
  }
}

void CtbEditorDialog::paintLivePreview(platform::Canvas& canvas, const CanvasRect& rect) {
  const ui::DialogPalette& p = state_.palette;
  ctbRoundRect(canvas, rect, p[kPreviewPanel], p[kRule], 12.0f);
  drawText(canvas, {rect.left + 16, rect.top + 5, rect.right - 16, rect.top + 23},
           "LIVE PLOT PREVIEW  \u00B7  ACI 1\u20137", fonts_->semibold.get(),
           state_.palette[kPreviewText]);
  // Rows are 9 units apart: the seventh starts 77 units below the panel's top and its 18-unit text
  // box ends at 95, inside the 101-unit panel.
  float y = rect.top + 23;
  for (int aci = 1; aci <= 7; ++aci, y += 9) {
    const PlotStyleEntry& entry = state_.table.entryForAci(static_cast<std::uint8_t>(aci));
    drawText(canvas, {rect.left + 18, y, rect.left + 78, y + 18}, "ACI " + std::to_string(aci),
             fonts_->normal.get(), state_.palette[kPreviewLabel]);
    const int pen = ctbPreviewPenWidth(entry.lineweightMm);
    // Whole-number halving keeps the stroke's edges on whole units. A pen of 3 runs from y + 6 to
    // y + 9 and the widest pen of 14 from y to y + 14, both around the same middle.
    const float top = y + 7 - static_cast<float>(pen / 2);
    ctbFill(canvas, {rect.left + 83, top, rect.right - 82, top + static_cast<float>(pen)},
            entry.plottedColor(aci));
    drawText(canvas, {rect.right - 78, y, rect.right - 8, y + 18},
             ui::formatFixed(entry.lineweightMm, 4) + " mm", fonts_->normal.get(),
             state_.palette[kPreviewText]);
  }
}

void CtbEditorDialog::paintAciList(platform::Canvas& canvas) {
  const ui::DialogPalette& p = state_.palette;
  const std::optional<CtbControlRect> list =
      ctbControlRect(kCtbAciList, state_.clientWidth, state_.clientHeight);
  // Read without a check because kCtbAciList has a rectangle at every client size.
  const CanvasRect area = ctbRectOf(*list);
  // Covers the space left under the last row when the list is scrolled to its end.
  ctbFill(canvas, area, p[kFace]);
  canvas.pushAxisAlignedClip(area, platform::ClipEdges::Aliased);
  // Rows count from 0 and ACI from 1. listTop is the first visible row and must not be negative:
  // with listTop = 10 the top row shows ACI 11.
  for (int row = state_.listTop; row < 255; ++row) {
    const float top = area.top + static_cast<float>((row - state_.listTop) * kCtbListRowHeight);
    // With a client height of 700 the area is 335 units high, so twelve rows are drawn, the
    // twelfth starting at 308 and cut by the clip. The next would start at 336, and the loop
    // stops.
    if (top >= area.bottom) break;
    const float left = area.left;
    const int aci = row + 1;
    const PlotStyleEntry& entry = state_.table.entryForAci(static_cast<std::uint8_t>(aci));
    ctbFill(canvas, {left, top, area.right, top + kCtbListRowHeight},
            p[aci == state_.selectedAci ? kSelection : kFace]);
    drawText(canvas, {left + 8, top + 1, left + 42, top + 26}, std::to_string(aci),
             fonts_->normal.get(), state_.palette[kInk]);
    ctbSwatch(canvas, {left + 45, top + 6, left + 70, top + 20}, aciSourceColor(aci), p[kRule]);
    ctbSwatch(canvas, {left + 77, top + 6, left + 102, top + 20}, entry.plottedColor(aci),
              p[kRule]);
    // Trailing alignment with a fixed number of decimals lines up the decimal points from row to
    // row.
    drawText(canvas, {left + 107, top + 1, left + 158, top + 26},
             ui::formatFixed(entry.lineweightMm, 2), fonts_->normal.get(),
             state_.palette[kSecondary], TextAlignment::Trailing);
  }
  canvas.popClip();
}

// Paints one control from ctbPaintedControls. The page is not checked here, so the caller has to
// leave out controls of other pages.
void CtbEditorDialog::paintEditorButton(platform::Canvas& canvas, int id) {
  const ui::DialogPalette& p = state_.palette;
  const std::optional<CtbControlRect> placed =
      ctbControlRect(id, state_.clientWidth, state_.clientHeight);
  if (!placed) return;
  const CanvasRect rect = ctbRectOf(*placed);
  const bool pressed = state_.pressedId == id;
  const bool tab = id >= kCtbFirstTab && id < kCtbFirstTab + kCtbPages;
  // Chips leave early because their face is the chip's own colour and they carry no label.
  if (id >= kCtbFirstChip && id < kCtbFirstChip + kCtbChips) {
    const std::uint32_t chip = ctbChipColor(state_.chipFlap, id - kCtbFirstChip);
    ctbSwatch(canvas, rect, chip, p[kRule]);
    if (pressed) {
      // A pressed chip keeps its colour and gets an accent ring 3 units inside its edge, since a
      // changed face would misstate the colour being picked.
      const CanvasRect inner{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
      ctbRoundRect(canvas, inner, chip, p[kAccentFace], 7.0f);
      ctbBevel(canvas, inner, chip);
    }
    return;
  }
  std::uint32_t face = p[kFace];
  if ((tab && id - kCtbFirstTab == state_.page) || pressed) face = p[kSelection];
  // Comes after the pressed test on purpose of order: the save button keeps its accent face even
  // while pressed, which suits its white label.
  if (id == kCtbOk) face = p[kAccentFace];
  const CanvasRect inset{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  ctbRoundRect(canvas, inset, face, p[kRule], 10.0f);
  ctbBevel(canvas, inset, face);

  // Centres the text over the full rectangle, not the inset face; both share the same middle.
  const auto label = [&](std::string_view text) {
    drawText(canvas, rect, text, fonts_->semibold.get(), id == kCtbOk ? kCtbWhite : p[kInk],
             TextAlignment::Center);
  };
  if (tab) {
    label(kTabLabels[static_cast<std::size_t>(id - kCtbFirstTab)]);
    return;
  }
  if (id == kCtbUseObjectColor || id == kCtbGrayscale || id == kCtbDither) {
    // Toggles show the editor's current state_ values, not those of the table entry.
    const bool checked = id == kCtbUseObjectColor ? state_.useObjectColor
                         : id == kCtbGrayscale    ? state_.grayscale
                                                  : state_.dithering;
    // A box of 14 by 14 units, centred in the 30-unit toggle; its right edge at 23 leaves 7 units
    // before the text at 30.
    const CanvasRect box{rect.left + 9, rect.top + 8, rect.left + 23, rect.top + 22};
    ctbSwatch(canvas, box, p[checked ? kAccentFace : kCard], p[kRule]);
    if (checked)
      drawText(canvas, box, "\u2713", fonts_->semibold.get(), kCtbWhite, TextAlignment::Center);
    const char* text = id == kCtbUseObjectColor ? "Use object color"
                       : id == kCtbGrayscale    ? "Grayscale"
                                                : "Dither";
    drawText(canvas, {rect.left + 30, rect.top, rect.right, rect.bottom}, text,
             fonts_->normal.get(), state_.palette[kInk]);
    return;
  }
  if (id >= kCtbFirstWeight && id < kCtbFirstWeight + kCtbWeightButtons) {
    // The array has one value for each weight button, so the index stays in range; id 1253 picks
    // 0.25.
    label(ui::formatFixed(kCommonLineweightsMm[static_cast<std::size_t>(id - kCtbFirstWeight)], 4) +
          " mm");
    return;
  }
  switch (id) {
    case kCtbOk:
      label("SAVE CTB");
      break;
    case kCtbCancel:
      label("CANCEL");
      break;
    case kCtbChooseColor:
      label("Choose color...");
      break;
    case kCtbApply:
      label("APPLY");
      break;
    case kCtbOpen:
      label("OPEN CTB...");
      break;
    case kCtbPreviousFlap:
      label("\u25B2");
      break;
    case kCtbNextFlap:
      label("\u25BC");
      break;
    default:
      break;
  }
}

}  // namespace kv
