// What the chrome benchmarks share: a window of 1500 x 920 at 96 DPI, and the plain Pango
// layout of one interface text, made once, that their floors draw.
#pragma once

#include <pango/pangocairo.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "render/chrome/icon_shapes.h"
#include "render/view/ui_renderer.h"

namespace kv::bench {

inline constexpr int kChromeWidth = 1500;
inline constexpr int kChromeHeight = 920;

class ChromeBenchWindow final : public ui::UiRendererWindow {
 public:
  std::pair<int, int> clientSize() const override { return {kChromeWidth, kChromeHeight}; }
  unsigned dpi() const override { return 96; }
  std::optional<bool> clientAreaAnimation() const override { return true; }
};

// The text in the interface family at size (DIP), wrapped at width, with the letter spacing;
// the caller unrefs it.
inline PangoLayout* plainTextLayout(PangoContext* context, const std::string& family, double size,
                                    bool bold, const std::string& text, float width,
                                    float letterSpacing,
                                    PangoAlignment alignment = PANGO_ALIGN_LEFT) {
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_alignment(layout, alignment);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes,
                         pango_attr_letter_spacing_new(std::lround(letterSpacing * PANGO_SCALE)));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  return layout;
}

// A new path of the rectangle with corners of the radius (square corners at 0).
inline void plainRoundedRectPath(cairo_t* cr, const platform::CanvasRect& r, double radius) {
  cairo_new_path(cr);
  if (radius <= 0.0) {
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    return;
  }
  constexpr double pi = std::numbers::pi;
  cairo_arc(cr, r.right - radius, r.top + radius, radius, -pi / 2, 0);
  cairo_arc(cr, r.right - radius, r.bottom - radius, radius, 0, pi / 2);
  cairo_arc(cr, r.left + radius, r.bottom - radius, radius, pi / 2, pi);
  cairo_arc(cr, r.left + radius, r.top + radius, radius, pi, 1.5 * pi);
  cairo_close_path(cr);
}

// The icon's strokes and circles in a square of `side` at (left, top), added to the path.
inline void addPlainIconPath(cairo_t* cr, const ui::IconShape& shape, double left, double top,
                             double side) {
  for (std::size_t s = 0; s < shape.segmentCount; ++s) {
    cairo_move_to(cr, left + side * shape.segments[s].x0, top + side * shape.segments[s].y0);
    cairo_line_to(cr, left + side * shape.segments[s].x1, top + side * shape.segments[s].y1);
  }
  for (std::size_t c = 0; c < shape.circleCount; ++c) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, left + side * shape.circles[c].cx, top + side * shape.circles[c].cy,
              side * shape.circles[c].r, 0.0, 2.0 * std::numbers::pi);
  }
}

}  // namespace kv::bench
