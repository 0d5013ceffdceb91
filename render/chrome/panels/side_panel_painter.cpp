// The side panel: its card and tab strip, and the Block, Grid, Text, Opts and Solar tabs. The
// panel only paints; the window finds what was pressed from the same geometry.
#include <numbers>
#include <string>

#include "app/shell/layout/layout.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "core/encoding/utf8.h"
#include "core/layers/layer_color_text.h"
#include "core/text/format_fixed.h"
#include "document/document.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/panels/side_panel_rows.h"
#include "render/chrome/panels/side_panel_tabs.h"
#include "render/chrome/text_conversions.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

// The numbers are the values of drawSidePanel's activeTab and also index kTabCaptions and the tab
// rectangles, so renumbering a tab means reordering its caption.
enum SidePanelTab : std::uint8_t {
  kTabProp = 0,
  kTabBlock = 1,
  kTabLayer = 2,
  kTabGrid = 3,
  kTabText = 4,
  kTabOpts = 5,
  kTabSolar = 6,
};

// Listed in the order of SidePanelTab. The Prop caption is replaced by "Such" while such results
// are active.
constexpr const char* kTabCaptions[kSidePanelTabCount] = {"Prop", "Block", "Layer", "Grid",
                                                          "Text", "Opts",  "Solar"};

// The unit brings its own leading space: 2.5 with one decimal and " mm" gives "2.5 mm".
std::string withUnit(double value, int decimals, std::string_view unit) {
  return formatFixed(value, decimals) + std::string(unit);
}

// The BLOCKEDIT instance, else the one selected block instance; 0 when neither.
std::uint64_t shownBlockInstance(const Document& document) {
  if (const std::uint64_t edited = document.activeBlockEditInstance(); edited != 0) return edited;
  // Two or more selected instances count as none, since the tab can describe only one definition.
  return document.selectedInstances.size() == 1 ? document.selectedInstances.front() : 0;
}

// Resolves the instance to its definition and lists that definition's facts. The buttons below are
// only painted, and their top edge depends on whether a path row is present.
void paintBlockTab(SidePanelRows& rows, const SidePanelFrame& f, const Document& document) {
  const bool editing = document.activeBlockEditInstance() != 0;
  const BlockInstance* instance = document.blocks.findInstance(shownBlockInstance(document));
  const BlockDefinition* definition =
      instance ? document.blocks.findDefinition(instance->definitionId) : nullptr;
  // Reached when there is no instance or its definition is not found. The mode row still follows
  // the edit state, which is read separately from the lookup.
  if (!definition) {
    rows.propertyRow(f.top + 52.0f, "Definition", "Select or double-click a block");
    rows.propertyRow(f.top + 90.0f, "Mode", editing ? "Block edit" : "Host drawing");
    return;
  }
  // Counts only the inserts placed directly in this definition; those inside the nested blocks are
  // not followed.
  std::size_t nested = 0;
  for (const BlockComponent& component : definition->components)
    if (component.kind == kBlockComponentNestedInsert) ++nested;
  const bool reference = definition->externalReference != 0;
  // The overlay flag matters only for an external reference; without one the source reads "Native
  // block" whatever the flag holds.
  const char* source = !reference                 ? "Native block"
                       : definition->overlay != 0 ? "XREF overlay"
                                                  : "XREF attachment";
  rows.propertyRow(f.top + 52.0f, "Name", widenUtf8(definition->name));
  rows.propertyRow(f.top + 88.0f, "Definition", "#" + std::to_string(definition->id));
  rows.propertyRow(
      f.top + 124.0f, "Base",
      formatFixed(definition->basePoint.x, 2) + ", " + formatFixed(definition->basePoint.y, 2));
  rows.propertyRow(f.top + 160.0f, "Instances",
                   std::to_string(document.blocks.instanceCountOf(definition->id)));
  rows.propertyRow(f.top + 196.0f, "Components", std::to_string(definition->components.size()));
  rows.propertyRow(f.top + 232.0f, "Nested refs", std::to_string(nested));
  rows.propertyRow(f.top + 268.0f, "Source", source);
  if (reference) rows.propertyRow(f.top + 304.0f, "Path", widenUtf8(definition->referencePath));

  // The path row, present only for references, takes the space at 304, so the buttons then use a
  // different top.
  const float b = reference ? kBlockButtonsTopWithPath : kBlockButtonsTop;
  rows.smallButton(f.leftHalf(b, 32.0f), editing ? "Close Edit" : "Edit Definition", editing);
  rows.smallButton(f.rightHalf(b, 32.0f), "Rename...", false);
  rows.smallButton(f.full(b + 38.0f, 32.0f), "Set Base Point...", false);
  // The hint starts 75.6 below the buttons' top, just clear of the full-width button, which ends
  // at 38 + 32 = 70.
  if (editing)
    rows.text("Exit block edit: Ctrl+Space or Close Edit",
              {f.left, f.top + b + 75.6f, f.right, f.top + b + 104.4f}, textMutedColor());
}

// Visibility comes from the caller, while snap, spacing and angle are read from the document.
void paintGridTab(SidePanelRows& rows, const SidePanelFrame& f, const Document& document,
                  bool gridVisible) {
  const bool snap = document.drafting.gridSnap != 0;
  const double spacing = document.drafting.gridSnapSpacing;
  rows.smallButton(f.full(kGridVisibleRow, 30.0f),
                   gridVisible ? "Grid Visible  ON" : "Grid Visible  OFF", gridVisible);
  rows.smallButton(f.full(kGridSnapRow, 30.0f), snap ? "Vestrogrip  ON" : "Vestrogrip  OFF", snap);
  rows.stepperRow(f.top + kGridSpacingRow, "Spacing", withUnit(spacing, 2, " mm"));
  // The document keeps this angle in radians, so pi / 6 is shown as "30.0 deg".
  rows.stepperRow(f.top + kGridAngleRow, "Angle",
                  withUnit(document.gridAngle * 180.0 / std::numbers::pi, 1, " deg"));
  // The major spacing is derived rather than stored: ten times the snap spacing, so 2.5 shows
  // "25.00 mm".
  rows.propertyRow(f.top + kGridMajorRow, "Major", withUnit(spacing * 10.0, 2, " mm"));
  rows.smallButton(f.full(kGridResetRow, 30.0f), "Reset Grid Origin / Angle", false);
}

// Shows the document's text settings. The rotation is printed as stored, without the radian
// conversion that the grid angle needs.
void paintTextTab(SidePanelRows& rows, const SidePanelFrame& f, const Document& document) {
  rows.propertyRow(f.top + kTextFontRow, "Font", widenUtf8(document.textFont));
  rows.stepperRow(f.top + kTextHeightRow, "Height", withUnit(document.textHeight, 1, " mm"));
  rows.stepperRow(f.top + kTextRotationRow, "Rotation", withUnit(document.textRotation, 1, " deg"));
  rows.stepperRow(f.top + kTextWidthRow, "MWidth", withUnit(document.mtextWidth, 1, " mm"));
  rows.stepperRow(f.top + kTextLeadingRow, "Leading", withUnit(document.textLineSpacing, 2, " x"));
  rows.smallButton(f.leftHalf(kTextButtonsRow, 32.0f), "TEXT", false);
  rows.smallButton(f.rightHalf(kTextButtonsRow, 32.0f), "MTEXT", false);
}

// Only the canvas colour is read from the document; the other rows and the buttons are fixed text.
void paintOptsTab(SidePanelRows& rows, const SidePanelFrame& f, const Document& document) {
  rows.propertyRow(f.top + 52.0f, "Function row", "Compatibility ON");
  rows.propertyRow(f.top + 90.0f, "LINE", "Continuous segments");
  rows.propertyRow(f.top + 128.0f, "PLINE", "Continuous chain");
  rows.smallButton(f.full(kOptsShortcutsRow, 30.0f), "Shortcut Whitepaper  [F11]", false);
  rows.smallButton(f.full(kOptsDimStyleRow, 30.0f), "DIMSTYLE", false);
  // The mask drops everything above the low 24 bits, so 0xFF102030 is formatted as 0x102030.
  rows.propertyRow(f.top + kOptsCanvasRow, "Canvas",
                   formatColorHex(document.viewportBackground & 0xFFFFFFu));
  rows.smallButton(f.full(kOptsCycleRow, 30.0f), "Cycle Background", false);
  rows.propertyRow(f.top + 318.0f, "REVCLOUD", "Ctrl+Alt+R");
}

void paintSolarTab(SidePanelRows& rows, const SidePanelFrame& f) {
  rows.propertyRow(f.top + 52.0f, "Solar", "Date / time");
  rows.propertyRow(f.top + 92.0f, "Shadow", "SURFACE \u00B7 Plot OFF");
}

}  // namespace

// The limit counts UTF-16 units although the text is UTF-8, and 0 means no limit. A text that fits
// is returned unchanged.
std::string cutLabel(std::string_view text, std::size_t limit) {
  if (limit == 0 || utf16UnitCount(text) <= limit) return std::string(text);
  // One unit is kept back for the ellipsis: a 12-unit text with a limit of 10 keeps at most 9
  // units, and the result stays within 10.
  std::string cut(utf8PrefixWithinUtf16Units(text, limit - 1));
  cut += "\u2026";
  return cut;
}

// Paints the card first, then the tab strip, then the body of the active tab. One frame derived
// from the panel positions the strip and the bodies alike, so a change to it moves them together.
void UiRenderer::drawSidePanel(const Layout& layout, const Document& document, bool gridVisible,
                               bool layerColorPickerOpen, std::uint8_t activeTab,
                               const LispLibraryView* lispLibrary, std::uint32_t renamingLayerId,
                               std::string_view renameText) {
  if (!target()) return;
  const platform::CanvasRect& panel = layout.sidePanel;
  const SidePanelFrame f = sidePanelFrame(panel);
  drawCardSurface(panel, 12.0f);

  for (int t = 0; t < kSidePanelTabCount; ++t) {
    const platform::CanvasRect tab = f.tab(t);
    // Only the caption changes here; the tab keeps its place and its number.
    const char* caption =
        t == kTabProp && document.suchResults.active != 0 ? "Such" : kTabCaptions[t];
    const bool active = t == activeTab;
    drawText(caption, tab, smallFormat.get(), active ? textColor() : textMutedColor(),
             platform::TextAlignment::Center);
    // The bar is 3 units high with a radius of 1.5, so its ends are fully round.
    if (active)
      if (const auto accent = solidBrush(accentColor()))
        fillRoundedRect(roundedRect({tab.left, f.top + 34.0f, tab.right, f.top + 37.0f}, 1.5f),
                        *accent);
  }

  // Built anew on each call, so row settings such as those the Layer tab makes do not carry over
  // to the next frame.
  SidePanelRows rows(*this, document, f.left, f.right);
  switch (activeTab) {
    case kTabProp:
      paintPropTab(*this, rows, f, panel, document, lispLibrary);
      return;
    case kTabBlock:
      paintBlockTab(rows, f, document);
      return;
    case kTabLayer:
      paintLayerTab(*this, rows, f, panel, document, layerColorPickerOpen, renamingLayerId,
                    renameText);
      return;
    case kTabGrid:
      paintGridTab(rows, f, document, gridVisible);
      return;
    case kTabText:
      paintTextTab(rows, f, document);
      return;
    case kTabOpts:
      paintOptsTab(rows, f, document);
      return;
    case kTabSolar:
      paintSolarTab(rows, f);
      return;
    // A number outside the enum leaves the card and strip with an empty body, and no caption is
    // marked active.
    default:
      return;
  }
}

}  // namespace kv::ui
