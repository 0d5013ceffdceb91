// The side panel's Layer tab: the current layer's three status rows, the layer list with its
// marks and the in-place name editor, and the colour picker of the current layer.
#include <cmath>
#include <numbers>
#include <string>

#include "app/shell/hsv_color.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "app/shell/theme/ui_theme.h"
#include "core/layers/layer_color_text.h"
#include "document/document.h"
#include "render/chrome/panels/side_panel_rows.h"
#include "render/chrome/panels/side_panel_tabs.h"
#include "render/chrome/text_conversions.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

using platform::CanvasColor;
using platform::CanvasRect;

// Icons of the shape table for the layer marks.
constexpr std::uint32_t kIconFrozen = 26;
constexpr std::uint32_t kIconThawed = 27;
constexpr std::uint32_t kIconLocked = 28;
constexpr std::uint32_t kIconUnlocked = 29;
constexpr std::uint32_t kIconPlot = 31;

// Each segment covers 3 degrees, a figure the picker also writes out as 3.0 * k; the two must
// change together.
constexpr int kHueSegments = 120;
constexpr int kSaturationRings = 14;
// With a pitch of 3.5 units the slices span 112, the height the value marker is placed by.
constexpr int kValueSlices = 32;

CanvasColor rgb(std::uint32_t color) {
  return colorWithAlpha(color, 1.0f);
}

// Paints one row 30 units high, with its marks at fixed offsets from the frame's left and right
// edges and centred on c. The rename text replaces the stored name only in the row being renamed.
void paintLayerRow(UiRenderer& renderer, SidePanelRows& rows, const SidePanelFrame& f,
                   const LayerRecord& layer, float y, bool current, std::uint32_t renamingLayerId,
                   std::string_view renameText) {
  const float L = f.left;
  const float R = f.right;
  const float c = y + 15.0f;
  rows.fillRounded(
      {L - 8.0f, y, R + 8.0f, y + 30.0f}, 6.0f,
      current ? accentBackgroundColor() : colorWithAlpha(0xFFFFFF, isDarkTheme() ? 0.05f : 0.28f));

  const CanvasColor muted = textMutedColor();
  if (const auto brush = renderer.solidBrush(muted)) {
    // The outline is drawn for each layer, and the dot inside it only for one that is on.
    renderer.strokeEllipse({{L + 8.0f, c}, 6.0f, 3.5f}, *brush, 1.0f);
    if (layer.isOn) renderer.fillEllipse({{L + 8.0f, c}, 1.5f, 1.5f}, *brush);
  }
  if (layer.isFrozen)
    rows.drawIconShape(kIconFrozen, L + 32.0f, c, accentColor(), 1.45f);
  else
    rows.drawIconShape(kIconThawed, L + 32.0f, c, muted, 1.15f);
  if (layer.isLocked)
    rows.drawIconShape(kIconLocked, L + 56.0f, c, highlightColor(), 1.45f);
  else
    rows.drawIconShape(kIconUnlocked, L + 56.0f, c, muted, 1.15f);
  rows.fillCircle({L + 80.0f, c}, 5.5f, rgb(layer.color));

  // The name stops 32 units short of the right edge to leave room for the plot mark centred at R -
  // 12.
  const CanvasRect name{L + 96.0f, y, R - 32.0f, y + 30.0f};
  // Id 0 means that no rename is under way, so a layer with id 0 would never show the editor.
  if (renamingLayerId != 0 && renamingLayerId == layer.id) {
    const CanvasRect box{L + 92.0f, y + 1.2f, R - 32.0f, y + 28.8f};
    rows.fillRounded(box, 5.0f, accentBackgroundColor());
    rows.outlineRounded(box, 5.0f, accentColor(), 1.4f);
    rows.text(widenUtf8(renameText), name, accentColor());
  } else {
    rows.text(widenUtf8(layer.name), name, current ? textColor() : muted);
  }

  // A layer that does not plot gets a lower final value here and a diagonal stroke across the
  // icon, 6 units to each side of its centre.
  rows.drawIconShape(kIconPlot, R - 12.0f, c, muted, layer.isPlottable ? 1.25f : 1.0f);
  if (!layer.isPlottable)
    if (const auto brush = renderer.solidBrush(muted))
      renderer.drawLine({R - 18.0f, c - 6.0f}, {R - 6.0f, c + 6.0f}, *brush, 1.2f);
}

}  // namespace

void paintLayerTab(UiRenderer& renderer, SidePanelRows& rows, const SidePanelFrame& f,
                   const CanvasRect& panel, const Document& document, bool pickerOpen,
                   std::uint32_t renamingLayerId, std::string_view renameText) {
  const LayerTable& layers = document.layers;
  const LayerRecord& current = layers.currentLayer();
  // These four fields set the geometry of the status rows, so they are filled in before the first
  // layerStatusRow call.
  rows.rowTop = f.top + 52.0f;
  rows.rowHeight = 32.0f;
  rows.labelOffset = 24.0f;
  rows.statusLabelWidth = 64.0f;
  rows.layerStatusRow(0, "Current", widenUtf8(current.name), false);
  rows.layerStatusRow(1, "Color", formatColorHex(current.color), true);
  rows.layerStatusRow(2, "Linetype", widenUtf8(current.linetype), false);

  rows.boldText("Layer Manager", f.full(172.0f, 24.0f), textColor());
  const std::vector<LayerRecord>& records = layers.records();
  // The count must not exceed the number of records, since the loop reads records[i] without a
  // check of its own.
  const std::size_t shown = visibleLayerRows(panel, records.size());
  const std::uint32_t currentId = current.id;
  for (std::size_t i = 0; i < shown; ++i) {
    const float y = f.top + kLayerListTop + kLayerRowPitch * static_cast<float>(i);
    paintLayerRow(renderer, rows, f, records[i], y, records[i].id == currentId, renamingLayerId,
                  renameText);
  }
  // Painted last so that the card lies over the rows already drawn.
  if (pickerOpen) paintLayerColorPicker(renderer, rows, panel, current.color);
}

// Everything shown derives from the one packed colour: hue as an angle on the ring, saturation as
// a distance from the centre, value as a height on the bar. No picker state is kept between
// frames.
void paintLayerColorPicker(UiRenderer& renderer, SidePanelRows& rows, const CanvasRect& panel,
                           std::uint32_t color) {
  const LayerColorPickerGeometry g = layerColorPickerGeometry(panel);
  const float px = g.card.left;
  const float py = g.card.top;
  const double cx = g.centre.x;
  const double cy = g.centre.y;
  const HsvColor hsv = rgbToHsv(color);

  renderer.drawCardSurface(g.card, 10.0f);
  rows.boldText("Layer Color", {px + 16.0f, py + 8.0f, px + 176.0f, py + 28.0f}, textColor());

  // The hue ring turns clockwise on screen from the +x axis.
  const auto onRing = [&](double angle, double radius) {
    return platform::CanvasPoint{static_cast<float>(cx + radius * std::cos(angle)),
                                 static_cast<float>(cy + radius * std::sin(angle))};
  };
  const double step = 2.0 * std::numbers::pi / kHueSegments;
  for (int k = 0; k < kHueSegments; ++k) {
    // The ring uses full saturation but the current colour's value, so it darkens with the colour
    // and is entirely black at value 0.
    const auto brush = renderer.solidBrush(rgb(hsvToRgb(3.0 * k, 1.0, hsv.value)));
    // Each segment is a straight chord to the start of the next; the last one ends at 360 degrees
    // and closes the ring.
    if (brush)
      renderer.drawLine(onRing(k * step, kHueRingRadius), onRing((k + 1) * step, kHueRingRadius),
                        *brush, 5.0f);
  }
  // A grey has no hue to show, so its rings stay grey rather than tinting towards red (hue 0).
  const bool hueless = hsv.saturation <= 0.0;
  // Concentric strokes form the saturation disc from the outside in. Ring 14 has saturation 1 at
  // the full radius, and ring 7 has 0.5 at half of it.
  for (int n = kSaturationRings; n >= 1; --n) {
    const double s = hueless ? 0.0 : static_cast<double>(n) / kSaturationRings;
    const auto radius = static_cast<float>(n * kSaturationRadius / kSaturationRings);
    if (const auto brush = renderer.solidBrush(rgb(hsvToRgb(hsv.hue, s, hsv.value))))
      renderer.strokeEllipse({g.centre, radius, radius}, *brush, 4.2f);
  }
  if (const auto marker = renderer.solidBrush(textColor())) {
    // Hue is in degrees and the trigonometric functions take radians, so 120 becomes about 2.094.
    const double hue = hsv.hue * std::numbers::pi / 180.0;
    renderer.strokeEllipse({onRing(hue, kHueMarkerRadius), 3.5f, 3.5f}, *marker, 1.5f);
    // This marker moves along the +x axis whatever the hue, from the centre at saturation 0 to the
    // disc's edge at 1.
    renderer.strokeEllipse(
        {{static_cast<float>(cx + kSaturationRadius * hsv.saturation), g.centre.y}, 3.5f, 3.5f},
        *marker, 1.5f);
  }

  const float barTop = g.valueBar.top;
  for (int i = 0; i < kValueSlices; ++i) {
    // Dividing by 31 rather than 32 makes the first slice exactly 1 and the last exactly 0; slice
    // 16 gets about 0.484.
    const double value = 1.0 - static_cast<double>(i) / (kValueSlices - 1);
    // Each slice overlaps the next by one unit so no seam shows.
    const CanvasRect slice{g.valueBar.left, barTop + 3.5f * static_cast<float>(i), g.valueBar.right,
                           barTop + 3.5f * static_cast<float>(i + 1) + 1.0f};
    if (const auto brush = renderer.solidBrush(rgb(hsvToRgb(hsv.hue, hsv.saturation, value))))
      renderer.fillRect(slice, *brush);
  }
  // 112 is 32 slices of 3.5 units. A value of 0.25 puts the marker 84 below the bar's top.
  const auto m = static_cast<float>(barTop + (1.0 - hsv.value) * 112.0);
  rows.outlineRounded({px + 158.0f, m - 2.0f, px + 178.0f, m + 2.0f}, 0.0f, textColor(), 1.0f);
  rows.text(formatColorHex(color), {px + 16.0f, py + 168.0f, px + 176.0f, py + 188.0f}, textColor(),
            true);
}

}  // namespace kv::ui
