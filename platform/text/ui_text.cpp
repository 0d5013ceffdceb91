#include "platform/text/ui_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/text/private_font_collection.h"

namespace kv::platform {
namespace {

// Below this the spacing is taken as none.
constexpr double kMinLetterSpacing = 0.001;

bool hasFamily(PangoFontMap* map, const std::string& family) {
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(map, &families, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i)
    found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
  g_free(families);
  return found;
}

PangoAlignment pangoAlignment(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Trailing:
      return PANGO_ALIGN_RIGHT;
    case TextAlignment::Center:
      return PANGO_ALIGN_CENTER;
    case TextAlignment::Leading:
    case TextAlignment::Justified:
      break;
  }
  return PANGO_ALIGN_LEFT;
}

}  // namespace

std::unique_ptr<UiTextFormat> UiTextFormat::create(const PrivateFontCollection* fonts,
                                                   const std::string& family, double size,
                                                   int weight, std::string_view language) {
  if (!(size > 0.0) || !std::isfinite(size)) return nullptr;
  PangoContext* context = nullptr;
  if (fonts) {
    if (!fonts->hasFamily(family)) return nullptr;
    context = fonts->createContext();
  } else {
    // A generic name such as "sans-serif" is an alias fontconfig always resolves.
    PangoFontMap* system = pango_cairo_font_map_get_default();
    const bool generic = family == "sans-serif" || family == "serif" || family == "monospace";
    if (!generic && !hasFamily(system, family)) return nullptr;
    context = pango_font_map_create_context(system);
  }
  if (!context) return nullptr;
  const std::string languageTag(language);
  pango_context_set_language(context, pango_language_from_string(languageTag.c_str()));
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  return std::unique_ptr<UiTextFormat>(new UiTextFormat(context, font, family, size));
}

UiTextFormat::UiTextFormat(PangoContext* context, PangoFontDescription* font, std::string family,
                           double size)
    : context_(context), font_(font), family_(std::move(family)), size_(size) {}

UiTextFormat::~UiTextFormat() {
  if (plainLayout_) g_object_unref(plainLayout_);
  pango_font_description_free(font_);
  g_object_unref(context_);
}

PangoLayout* UiTextFormat::makeLayout() {
  ++layoutsMade_;
  PangoLayout* layout = pango_layout_new(context_);
  pango_layout_set_font_description(layout, font_);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  return layout;
}

void UiTextFormat::draw(Canvas& canvas, std::string_view text, const CanvasRect& rect,
                        CanvasColor color, double letterSpacing) {
  if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return;
  cairo_t* cr = canvas.cairoContext();
  const bool spaced = std::fabs(letterSpacing) >= kMinLetterSpacing;
  PangoLayout* layout = nullptr;
  if (spaced) {
    layout = makeLayout();
  } else {
    if (!plainLayout_) plainLayout_ = makeLayout();
    layout = plainLayout_;
  }
  pango_cairo_update_context(cr, context_);
  pango_layout_context_changed(layout);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  const double width = std::max<double>(rect.width(), 1.0);
  const double height = std::max<double>(rect.height(), 1.0);
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_height(layout, static_cast<int>(height * PANGO_SCALE));
  pango_layout_set_alignment(layout, pangoAlignment(alignment_));
  pango_layout_set_justify(layout, alignment_ == TextAlignment::Justified);
  PangoAttrList* attributes = pango_attr_list_new();
  if (spaced) {
    pango_attr_list_insert(
        attributes,
        pango_attr_letter_spacing_new(static_cast<int>(std::lround(letterSpacing * PANGO_SCALE))));
  }
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);

  int logicalWidth = 0;
  int logicalHeight = 0;
  pango_layout_get_size(layout, &logicalWidth, &logicalHeight);
  // The paragraph is centred in the rectangle's height, as the window's labels sit.
  const double top = rect.top + (height - static_cast<double>(logicalHeight) / PANGO_SCALE) / 2.0;

  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_move_to(cr, rect.left, top);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  if (spaced) g_object_unref(layout);
}

}  // namespace kv::platform
