// The rows the side panel's tabs are built from: a labelled value box, a small button, a
// stepper (label, minus, value, plus), the Layer tab's status rows with their line glyphs, and
// an icon of the shared shape table in a 15 x 15 cell. Each draws at once with the panel's
// running layout values; the Layer status row moves its row cursor down as it goes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gfx/canvas.h"

namespace kv {
class Document;
}

namespace kv::ui {

class UiRenderer;

class SidePanelRows {
 public:
  // Content edges of the panel, in DIP.
  SidePanelRows(UiRenderer& renderer, const Document& document, float left, float right);

  // A label in the first labelWidth units, then the value in a rounded box to the right edge.
  void propertyRow(float y, std::string_view label, std::string_view value);
  // Accent-soft with an accent outline when active, a field otherwise; the caption centred.
  void smallButton(const platform::CanvasRect& rect, std::string_view label, bool active);
  // A label, an inactive "-" button, the value centred in its box, an inactive "+" button.
  void stepperRow(float y, std::string_view label, std::string_view value);
  // kind 0 the current layer, 1 its colour, 2 its linetype, centred on (x, y).
  void layerRowGlyph(int kind, float x, float y);
  // A glyph, a label and a value box at the row cursor, which then moves down by rowHeight;
  // with the colour dot the current layer's colour is shown left of the value.
  void layerStatusRow(int kind, std::string_view label, std::string_view value, bool showColourDot);
  // Icon `id` of the shape table scaled to 15 units around (cx, cy).
  void drawIconShape(std::uint32_t id, float cx, float cy, platform::CanvasColor color,
                     float strokeWidth);

  // Shapes and text the tabs draw between rows.
  void fillRounded(const platform::CanvasRect& rect, float radius, platform::CanvasColor color);
  void outlineRounded(const platform::CanvasRect& rect, float radius, platform::CanvasColor color,
                      float width);
  void fillCircle(platform::CanvasPoint centre, float radius, platform::CanvasColor color);
  void text(std::string_view text, const platform::CanvasRect& rect, platform::CanvasColor color,
            bool centred = false);
  void boldText(std::string_view text, const platform::CanvasRect& rect,
                platform::CanvasColor color, bool centred = false);

  float labelWidth = 72.0f;  // of property rows
  // The Layer tab's status rows.
  float rowTop = 0.0f;
  float rowHeight = 32.0f;
  float labelOffset = 24.0f;
  float statusLabelWidth = 64.0f;

 private:
  UiRenderer& renderer_;
  const Document& document_;
  float left_;
  float right_;
};

}  // namespace kv::ui
