// The version-store page that replaces the drawing chrome while it is open: the navigation
// column with its six pages, the content area with the compare view or the drawing binder, and
// the guide card. Its rectangles come from the window's geometry, so clicks land where it draws.
#include <algorithm>
#include <array>
#include <string>

#include "app/shell/layout/drawing_set_geometry.h"
#include "app/shell/layout/layout.h"
#include "document/document.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {

using platform::CanvasPoint;
using platform::CanvasRect;
using platform::TextAlignment;

namespace {

constexpr std::uint32_t kPageBackground = 0x243654;
constexpr std::uint32_t kSelection = 0x4F5682;
constexpr std::uint32_t kContentBorder = 0x6976B0;
constexpr std::uint32_t kContentGlow = 0x7B9BC9;
// The navigation column is navy in every theme, so its icons and texts are light in every theme.
constexpr std::uint32_t kNavForeground = 0xF0F0F4;
constexpr std::uint32_t kSubtitle = 0xCDD2E8;
constexpr std::uint32_t kCompareTitle = 0xF2F2F5;
constexpr std::uint32_t kBinderFill = 0x222934;
constexpr std::uint32_t kTileEnabled = 0x6C7796;
constexpr std::uint32_t kTileHovered = 0x7A86A7;
// Shared by the binder's first tile and the selected sheet row, so changing it recolours both.
constexpr std::uint32_t kFirstTileAndSelectedRow = 0x365947;
constexpr std::uint32_t kTileDisabled = 0x465064;
constexpr std::uint32_t kHoverOutline = 0xE7ECF8;
constexpr std::uint32_t kDisabledText = 0xB4BDD0;
constexpr std::uint32_t kRowText = 0xEDF0F6;
constexpr std::uint32_t kPlotStyleText = 0xAAB5CB;
constexpr std::uint32_t kOutputText = 0xC6D0E0;
constexpr std::uint32_t kSheetShadow = 0x131922;
constexpr std::uint32_t kPaper = 0xF7F6F2;
constexpr std::uint32_t kHeaderStackSheet = 0xBAC3D0;
constexpr std::uint32_t kEmptyListSheet = 0xB9C2CD;
constexpr std::uint32_t kSheetLine = 0xA4B0BE;
constexpr std::uint32_t kCompareHeader = 0x243654;

// The texts one page contributes: label for its tab and the guide card, subtitle below the tabs,
// action on the footer button, guide near the card's end.
struct PageText {
  const char* label;
  const char* subtitle;
  const char* action;
  const char* guide;
};

// The position in this table is the page number. The tabs, the icons and the tests for page 3
// (compare) and page 4 (binder) all count on this order, so moving an entry means changing those
// too.
constexpr std::array<PageText, 6> kPages{{
    {"Repository", "Versioned drawing-set snapshots", "Create / Open",
     "Local repository / CAD originals intact."},
    {"History", "Commit history / explicit save", "Enter Commit message",
     "Commit explicitly. Autosave is separate."},
    {"Branches", "Independent branches", "New Branch", "Independent branches / no auto merge."},
    {"Compare", "MVIEW Compare / two immutable Commit views", "Open MVIEW Compare",
     "Read-only MVIEW of two verified Commit drawings."},
    {"Drawing Binder", "CAD drawing collection / batch output", "Add drawings",
     "Add CAD drawings, choose a style, export a PDF book."},
    {"Restore", "Verified restore to separate folder", "Restore HEAD (new folder)",
     "Restore verified Commit into NEW folder only."},
}};

// Names go by button index, the same index that binderGridButton, buttonEnabled and hoveredButton
// use. Raising kBinderGridButtonCount without adding a name still compiles but leaves a null label
// at the end.
constexpr std::array<const char*, kBinderGridButtonCount> kTileNames{
    "Add drawings",    "Move up",        "Move down",  "Remove",    "Change style",
    "Export PDF book", "Export CAD set", "Clear list", "Add active"};

// Both end points are fractions of the icon's box, with y growing downwards, so the icon's size is
// decided where it is drawn.
struct Segment {
  float x0, y0, x1, y1;
};

// Each page's icon as line segments in a unit square.
const std::array<std::vector<Segment>, 6>& pageIcons() {
  // Built on the first call and reused for later frames, since the vectors allocate. The outer
  // order is the page order of kPages. Segments are drawn one by one, so an outline closes only if
  // its last segment returns to the first point.
  static const std::array<std::vector<Segment>, 6> icons{{
      {{0.1f, 0.32f, 0.38f, 0.32f},
       {0.38f, 0.32f, 0.46f, 0.21f},
       {0.46f, 0.21f, 0.88f, 0.21f},
       {0.88f, 0.21f, 0.88f, 0.78f},
       {0.88f, 0.78f, 0.1f, 0.78f},
       {0.1f, 0.78f, 0.1f, 0.32f}},
      {{0.5f, 0.13f, 0.5f, 0.53f},
       {0.5f, 0.53f, 0.74f, 0.65f},
       {0.25f, 0.24f, 0.12f, 0.24f},
       {0.12f, 0.24f, 0.12f, 0.43f},
       {0.12f, 0.43f, 0.25f, 0.43f}},
      {{0.25f, 0.14f, 0.25f, 0.83f},
       {0.25f, 0.4f, 0.57f, 0.4f},
       {0.57f, 0.4f, 0.7f, 0.27f},
       {0.7f, 0.27f, 0.82f, 0.27f},
       {0.61f, 0.71f, 0.84f, 0.71f},
       {0.25f, 0.71f, 0.61f, 0.71f}},
      {{0.13f, 0.16f, 0.13f, 0.83f},
       {0.13f, 0.16f, 0.42f, 0.16f},
       {0.42f, 0.16f, 0.42f, 0.83f},
       {0.42f, 0.83f, 0.13f, 0.83f},
       {0.58f, 0.16f, 0.87f, 0.16f},
       {0.87f, 0.16f, 0.87f, 0.83f},
       {0.87f, 0.83f, 0.58f, 0.83f}},
      {{0.15f, 0.2f, 0.43f, 0.2f},
       {0.43f, 0.2f, 0.43f, 0.79f},
       {0.43f, 0.79f, 0.15f, 0.79f},
       {0.15f, 0.79f, 0.15f, 0.2f},
       {0.55f, 0.2f, 0.86f, 0.2f},
       {0.86f, 0.2f, 0.86f, 0.79f},
       {0.86f, 0.79f, 0.55f, 0.79f},
       {0.55f, 0.79f, 0.55f, 0.2f}},
      {{0.28f, 0.28f, 0.14f, 0.45f},
       {0.14f, 0.45f, 0.31f, 0.53f},
       {0.14f, 0.45f, 0.68f, 0.45f},
       {0.68f, 0.45f, 0.82f, 0.6f},
       {0.82f, 0.6f, 0.82f, 0.73f},
       {0.82f, 0.73f, 0.62f, 0.83f}},
  }};
  return icons;
}

}  // namespace

// One-call fill for the many flat shapes of this page. When no brush can be made the shape is left
// out and painting goes on.
void UiRenderer::fillRounded(const CanvasRect& rect, float radius, std::uint32_t rgb, float alpha) {
  if (const auto brush = solidBrush(colorWithAlpha(rgb, alpha)))
    fillRoundedRect(roundedRect(rect, radius), *brush);
}

// Paints back to front: the content's corners and border, the navigation column, the guide card,
// then what belongs to the content area. The binder and the compare headers come last because they
// lie on top of that area.
void UiRenderer::drawVersionStorePage(const Layout& layout, const Document& document) {
  if (!target()) return;
  const VersionStorePanelView& view = layout.versionStorePanel;
  const CanvasRect& content = layout.canvas;
  const CanvasRect& nav = layout.versionStoreNav;
  const float L = content.left, T = content.top, R = content.right, B = content.bottom;

  // Rounded content corners over the page background.
  const CanvasRect corners[] = {{L, T, L + 14, T + 14},
                                {R - 14, T, R, T + 14},
                                {L, B - 14, L + 14, B},
                                {R - 14, B - 14, R, B}};
  // The entries pair up with the corner squares by index. Each centre is the square's innermost
  // point, 14 units from both outer edges.
  const CanvasPoint centres[] = {
      {L + 14, T + 14}, {R - 14, T + 14}, {L + 14, B - 14}, {R - 14, B - 14}};
  // Both brushes are made once for the four corners and tested inside the loop, so a missing one
  // skips its fill while the clips stay balanced.
  const auto background = solidBrush(colorWithAlpha(kPageBackground, 1.0f));
  const auto canvasFill = solidBrush(colorWithAlpha(document.viewportBackground, 1.0f));
  // Each corner square is painted with the page background, then a disc of radius 14 in the canvas
  // colour goes over it. The clip keeps only the quarter inside the square. With L and T at 0, the
  // square runs from 0 to 14 and the disc is centred at (14, 14), leaving background only outside
  // the arc.
  for (int i = 0; i < 4; ++i) {
    // Without the clip the full disc would spill 14 units into the content beside the corner. Each
    // push needs the pop at the end of the same pass.
    pushClip(corners[i]);
    if (background) fillRect(corners[i], *background);
    if (canvasFill) fillEllipse({centres[i], 14.0f, 14.0f}, *canvasFill);
    popClip();
  }
  // The glow lies 3 units outside the content, and its radius of 17 is the border's 14 plus those
  // 3, so the two curves run parallel.
  if (const auto glow = solidBrush(colorWithAlpha(kContentGlow, 0.1f)))
    strokeRoundedRect(roundedRect({L - 3, T - 3, R + 3, B + 3}, 17.0f), *glow, 4.0f);
  if (const auto border = solidBrush(colorWithAlpha(kContentBorder, 1.0f)))
    strokeRoundedRect(roundedRect(content, 14.0f), *border, 1.6f);

  const platform::CanvasColor navText = colorWithAlpha(kNavForeground, 1.0f);
  drawText("KalvGit", {nav.left, nav.top, nav.right, nav.top + 39}, titleFormat.get(), navText,
           TextAlignment::Leading);
  drawText("Drawing Set History", {nav.left, nav.top + 40, nav.right, nav.top + 62},
           smallFormat.get(), colorWithAlpha(kSubtitle, 1.0f), TextAlignment::Leading);

  const int page = view.kind;
  const PixelRect navPixels = toPixelRect(nav);
  const auto iconBrush = solidBrush(colorWithAlpha(kNavForeground, 1.0f));
  // The index goes into both six-entry tables without a check, so kHistoryPageCount must not
  // exceed six.
  for (int i = 0; i < kHistoryPageCount; ++i) {
    // The tab's place comes from the geometry helper rather than from numbers here; moving a tab
    // belongs in that helper, or clicks and drawing would drift apart.
    const CanvasRect row = toCanvasRect(historyPageTab(navPixels, i, 1.0));
    if (i == page) fillRounded(row, 8.0f, kSelection, 1.0f);
    // The icon fills a box of 19 units, 10 from the row's left edge and centred in its height. In
    // a row 39 high the box starts 10 below the top, and a unit coordinate of 0.5 lands 9.5 units
    // into it. It ends at 29, clear of the label at 35.
    const float ox = row.left + 10.0f;
    const float oy = row.top + (row.height() - 19.0f) / 2.0f;
    if (iconBrush)
      for (const Segment& s : pageIcons()[static_cast<std::size_t>(i)])
        drawLine({ox + s.x0 * 19.0f, oy + s.y0 * 19.0f}, {ox + s.x1 * 19.0f, oy + s.y1 * 19.0f},
                 *iconBrush, 1.6f);
    drawText(kPages[static_cast<std::size_t>(i)].label,
             {row.left + 35.0f, row.top, row.right, row.bottom}, bodyFormat.get(), navText,
             TextAlignment::Leading);
  }
  // Any page outside 0 to 4 reads as Restore here; the guide card clamps instead.
  const PageText& texts = kPages[page >= 0 && page <= 4 ? static_cast<std::size_t>(page) : 5];
  drawText(texts.subtitle, {nav.left, nav.top + 324, nav.right, nav.bottom - 68}, smallFormat.get(),
           colorWithAlpha(kSubtitle, 1.0f), TextAlignment::Leading);
  const CanvasRect action = toCanvasRect(historyFooterButton(navPixels, 1.0));
  fillRounded(action, 8.0f, kSelection, 1.0f);
  drawText(texts.action, action, bodyFormat.get(), navText, TextAlignment::Center);

  // The guide indexes kPages with this number unchecked, so it must be between 0 and 5. A page of
  // 9 becomes 5 and agrees with the column's Restore texts; -1 becomes 0 and shows the Repository
  // guide.
  drawVersionStoreGuide(layout.sidePanel, view, std::clamp(page, 0, 5));
  // These texts fill the compare page only until both views are ready. While loading they name the
  // command that cancels; before that they tell how to start.
  if (page == 3 && !view.compareReady) {
    drawText("MVIEW Compare  /  two committed drawing versions", {L + 26, T + 32, R - 26, T + 80},
             titleFormat.get(), colorWithAlpha(kCompareTitle, 1.0f), TextAlignment::Leading);
    drawText(view.compareLoading
                 ? "Loading verified snapshots in the background. Command: GITCOMPARE CANCEL"
                 : "Save and commit two revisions, then select Open MVIEW Compare.",
             {L + 26, T + 82, R - 26, T + 118}, smallFormat.get(), colorWithAlpha(kSubtitle, 1.0f),
             TextAlignment::Leading);
  }
  if (page == 4) drawDrawingBinder(layout);
  // The headers depend on compareReady alone, not on the page number.
  if (view.compareReady) {
    // Two equal halves with a gap of 10 between them. For a content area from 0 to 1010, h is 500:
    // the divider stands at 505, the first header runs from 8 to 492 and the second from 518 to
    // 1002.
    const float h = (R - L - 10.0f) / 2.0f;
    const CanvasRect before{L + 8, T + 8, L + h - 8, T + 34};
    const CanvasRect after{L + h + 18, T + 8, R - 8, T + 34};
    fillRounded(before, 5.0f, kCompareHeader, 1.0f);
    fillRounded(after, 5.0f, kCompareHeader, 1.0f);
    if (const auto divider = solidBrush(colorWithAlpha(kContentBorder, 1.0f)))
      drawLine({L + h + 5, T}, {L + h + 5, B}, *divider, 1.3f);
    const platform::CanvasColor white = colorWithAlpha(0xFFFFFF, 1.0f);
    drawText("BEFORE  " + view.compareLabels[0], before, smallFormat.get(), white,
             TextAlignment::Leading);
    drawText("AFTER   " + view.compareLabels[1], after, smallFormat.get(), white,
             TextAlignment::Leading);
  }
}

// The page must already be between 0 and 5, because it indexes kPages. There is no target test
// here; drawVersionStorePage makes it before calling.
void UiRenderer::drawVersionStoreGuide(const CanvasRect& card, const VersionStorePanelView& view,
                                       int page) {
  drawCardSurface(card, 11.0f);
  const float x0 = card.left + 13.0f, x1 = card.right - 13.0f, y = card.top + 14.0f;
  // The last two arguments are the top and bottom of the text's box, counted from 14 units below
  // the card's top. The flag picks the normal text colour for headings and the muted one for
  // details.
  const auto line = [&](std::string_view text, platform::UiTextFormat* format, bool primary,
                        float a, float b) {
    drawText(text, {x0, y + a, x1, y + b}, format, primary ? textColor() : textMutedColor(),
             TextAlignment::Leading);
  };
  // The binder has its own card with the sheet count and plot style, and returns before the
  // general guide is drawn over it.
  if (page == 4) {
    line("Drawing Binder", titleFormat.get(), true, 0, 34);
    line("CAD drawings / one sheet collection", smallFormat.get(), false, 39, 68);
    line("SHEETS", smallBoldFormat.get(), true, 87, 116);
    line(std::to_string(view.sheetNames.size()) + " selected drawings", smallFormat.get(), false,
         122, 160);
    line("PLOT STYLE", smallBoldFormat.get(), true, 183, 210);
    line(view.plotStyleLabel, smallFormat.get(), false, 219, 255);
    line("OUTPUT", smallBoldFormat.get(), true, 278, 305);
    line("A3 landscape / fit to sheet\nNative CTB plot settings", smallFormat.get(), false, 314,
         385);
    line("No Git repository required", smallBoldFormat.get(), true, 436, 480);
    line("Original CAD files are never modified. Export creates a new folder.", smallFormat.get(),
         false, 488, 580);
    return;
  }
  line("KalvGit / Guide", titleFormat.get(), true, 0, 32);
  line("Git, adapted for CAD", smallFormat.get(), false, 36, 59);
  line("WHAT IS GIT?", smallBoldFormat.get(), true, 77, 105);
  line("Saved drawing-set versions and independent branches.", smallFormat.get(), false, 110, 157);
  line("HOW TO USE", smallBoldFormat.get(), true, 166, 192);
  line("1. Save drawings\n2. Create Repository\n3. Commit a revision\n4. Branch an alternative",
       smallFormat.get(), false, 198, 305);
  line("WHY USE IT?", smallBoldFormat.get(), true, 307, 332);
  line("Revisit decisions; keep design options independent.", smallFormat.get(), false, 338, 402);
  const CanvasRect link{x0, y + 400, x1, y + 436};
  fillRounded(link, 7.0f, kSelection, 1.0f);
  drawText("Guide + real screenshots >", link, smallFormat.get(), colorWithAlpha(0xFFFFFF, 1.0f),
           TextAlignment::Center);
  // The only part of the general guide that changes with the page; everything above it is the same
  // for the other five pages.
  const PageText& texts = kPages[static_cast<std::size_t>(page)];
  line(texts.label, smallBoldFormat.get(), true, 458, 487);
  line(texts.guide, smallFormat.get(), false, 493, 595);
  // These last two lines hang from the card's bottom edge while the rest is measured from the top.
  // The page guide's box ends 14 + 595 = 609 below the top and this one starts 83 above the
  // bottom, so the boxes stay apart only on a card at least 692 high.
  drawText("NO AUTO MERGE", {x0, card.bottom - 83, x1, card.bottom - 50}, smallBoldFormat.get(),
           colorWithAlpha(kSelection, 1.0f), TextAlignment::Leading);
  drawText("Explicit approval for all changes", {x0, card.bottom - 53, x1, card.bottom - 22},
           smallFormat.get(), textMutedColor(), TextAlignment::Leading);
}

// Called for page 4 after drawVersionStorePage has checked the target, so it makes no check
// itself. Tiles, rows and footer buttons are all placed by geometry helpers working from the same
// panel rectangle.
void UiRenderer::drawDrawingBinder(const Layout& layout) {
  const VersionStorePanelView& view = layout.versionStorePanel;
  const CanvasRect& content = layout.canvas;
  const float L = content.left, T = content.top, R = content.right;
  const PixelRect panel = toPixelRect(content);
  const platform::CanvasColor white = colorWithAlpha(0xFFFFFF, 1.0f);
  const platform::CanvasColor disabledText = colorWithAlpha(kDisabledText, 0.62f);

  // Covers the whole content area, so it has to come before everything else in the binder.
  if (const auto fill = solidBrush(colorWithAlpha(kBinderFill, 1.0f))) fillRect(content, *fill);
  drawText("DRAWING BINDER  /  CAD sheet collection", {L + 20, T + 15, R - 20, T + 53},
           titleFormat.get(), white, TextAlignment::Leading);

  for (int i = 0; i < kBinderGridButtonCount; ++i) {
    const CanvasRect tile = toCanvasRect(binderGridButton(panel, i));
    const bool enabled = view.buttonEnabled[static_cast<std::size_t>(i)];
    // Hover counts only on an enabled tile, so a disabled one neither lightens nor gets the
    // outline when the pointer is over it.
    const bool hovered = enabled && i == view.hoveredButton;
    if (!enabled)
      fillRounded(tile, 6.0f, kTileDisabled, 0.48f);
    else
      fillRounded(tile, 6.0f,
                  i == 0    ? kFirstTileAndSelectedRow
                  : hovered ? kTileHovered
                            : kTileEnabled,
                  1.0f);
    if (hovered)
      if (const auto outline = solidBrush(colorWithAlpha(kHoverOutline, 0.38f)))
        strokeRoundedRect(roundedRect(tile, 6.0f), *outline, 1.0f);
    drawText(kTileNames[static_cast<std::size_t>(i)], tile, smallFormat.get(),
             enabled ? white : disabledText, TextAlignment::Center);
  }

  drawText("PLOT STYLE   " + view.plotStyleLabel + "    /    A3 landscape",
           {L + 20, T + 244, R - 20, T + 272}, smallFormat.get(),
           colorWithAlpha(kPlotStyleText, 1.0f), TextAlignment::Leading);
  drawText(view.hint, {L + 20, T + 209, R - 20, T + 242}, smallFormat.get(),
           colorWithAlpha(kOutputText, 1.0f), TextAlignment::Leading);

  // Three small sheets painted from back to front, each 7 units further right and 3 higher than
  // the one before. From k = 0 to 2 the left edge goes R - 104, R - 97, R - 90 and the top T + 15,
  // T + 12, T + 9. The last is the paper-coloured one and must stay last to lie in front.
  for (int k = 0; k < 3; ++k) {
    const float x = R - 104 + 7.0f * k;
    const float y = T + 9 + 6 - 3.0f * k;
    fillRounded({x + 2, y + 3, x + 38, y + 47}, 2.0f, kSheetShadow, 0.55f);
    fillRounded({x, y, x + 36, y + 44}, 2.0f, k < 2 ? kHeaderStackSheet : kPaper, 1.0f);
  }

  // Stands in for the rows when no sheet has been added. The row loop below then stops at its
  // first index, so the two never overlap.
  if (view.sheetNames.empty()) {
    const float cx = (L + R) / 2.0f;
    const float y0 = T + 283;
    for (int k = 0; k < 3; ++k) {
      // Each sheet is 125 by 167, stepping 15 to the right and 9 up. With cx at 500 the back sheet
      // spans 432 to 557 and starts 18 below y0; the front one spans 462 to 587 and starts at y0.
      const CanvasRect sheet{cx - 68 + 15.0f * k, y0 + 9.0f * (2 - k), cx + 57 + 15.0f * k,
                             y0 + 167 + 9.0f * (2 - k)};
      fillRounded({sheet.left + 5, sheet.top + 7, sheet.right + 5, sheet.bottom + 7}, 3.0f,
                  kSheetShadow, 0.55f);
      fillRounded(sheet, 3.0f, k < 2 ? kEmptyListSheet : kPaper, 1.0f);
      // Only the front sheet gets the ruled lines, since the others are mostly hidden behind it.
      if (k == 2)
        if (const auto lines = solidBrush(colorWithAlpha(kSheetLine, 1.0f)))
          for (const float below : {43.0f, 59.0f, 75.0f})
            drawLine({sheet.left + 17, sheet.top + below}, {sheet.right - 18, sheet.top + below},
                     *lines, 1.0f);
    }
    drawText("Add drawings to build a sheet collection", {L + 28, y0 + 202, R - 28, y0 + 235},
             smallFormat.get(), colorWithAlpha(kPlotStyleText, 1.0f), TextAlignment::Center);
  }

  const int visible = binderVisibleRows(panel);
  // Runs over the rows that fit the panel and stops early when the list ends. With 7 sheets and a
  // scroll of 5, rows 0 and 1 show sheets 6 and 7, and index 7 breaks the loop before it reads
  // past the names.
  for (int j = 0; j < visible; ++j) {
    const std::uint64_t index = view.scroll + static_cast<std::uint64_t>(j);
    if (index >= view.sheetNames.size()) break;
    const CanvasRect row = toCanvasRect(binderSheetRow(panel, j));
    // Compared as signed numbers, so a negative selectedSheet matches no row instead of turning
    // into a huge index.
    if (static_cast<std::int64_t>(index) == view.selectedSheet)
      fillRounded(row, 5.0f, kFirstTileAndSelectedRow, 1.0f);
    // The list is indexed from 0 but numbered from 1 for the reader, and the number counts from
    // the start of the list, not from the first visible row.
    drawText(std::to_string(index + 1) + "   " + view.sheetNames[index], row, smallFormat.get(),
             colorWithAlpha(kRowText, 1.0f), TextAlignment::Leading);
  }

  // The flag in front tells binderFooterButton which of the two places to return; the rest is that
  // button's label and state.
  const struct {
    bool right;
    const char* label;
    bool enabled;
    bool hovered;
  } pager[] = {{false, "< Previous", view.pageUpEnabled, view.pageUpHovered},
               {true, "Next >", view.pageDownEnabled, view.pageDownHovered}};
  for (const auto& button : pager) {
    const CanvasRect rect = toCanvasRect(binderFooterButton(panel, button.right));
    // Disabled is tested first, so a hover flag set on a disabled button has no effect on its
    // look.
    if (!button.enabled)
      fillRounded(rect, 5.0f, kTileDisabled, 0.48f);
    else
      fillRounded(rect, 5.0f, button.hovered ? kTileHovered : kTileEnabled, 1.0f);
    drawText(button.label, rect, smallFormat.get(), button.enabled ? white : disabledText,
             TextAlignment::Center);
  }
}

}  // namespace kv::ui
