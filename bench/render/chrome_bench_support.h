// What the chrome benchmarks share: a window of 1500 x 920 at 96 DPI, and the plain Pango
// layout of one interface text, made once, that their floors draw.
#pragma once

#include <pango/pangocairo.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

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

}  // namespace kv::bench
