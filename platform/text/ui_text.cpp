/*
 * Draws labels with Pango and keeps their finished layouts, so a repeated label is neither shaped
 * nor wrapped again. A draw checks the text, finds the context that matches the canvas's transform
 * and surface, looks up the layout there by text, box, spacing and alignment, and paints it
 * clipped and centred. Contexts and layouts are made on first need and dropped by how recently
 * they were used. The format's own context serves only as the pattern for those copies. Drawing
 * changes these caches without a lock.
 */
#include "platform/text/ui_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/text/private_font_collection.h"

namespace kv::platform {
namespace {

// Below this the spacing is taken as none.
constexpr double kMinLetterSpacing = 0.001;

// Compares names without regard to ASCII case. Only the array is freed, as the families in it
// belong to the font map.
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
    // Justified text stands on the left here; makeLayout turns on the stretching of its lines
    // separately.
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
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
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
  // A string_view need not end in a NUL, which Pango's C string needs.
  const std::string languageTag(language);
  pango_context_set_language(context, pango_language_from_string(languageTag.c_str()));
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  // An absolute size is not scaled by the resolution as points would be: size 12 is passed as
  // 12288 Pango units.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  // The format takes over both the context and the font description and releases them in its
  // destructor.
  return std::unique_ptr<UiTextFormat>(new UiTextFormat(context, font, family, size));
}

UiTextFormat::UiTextFormat(PangoContext* context, PangoFontDescription* font, std::string family,
                           double size)
    : context_(context), font_(font), family_(std::move(family)), size_(size) {}

UiTextFormat::~UiTextFormat() {
  // Members are destroyed only after this body has run, so the kept layouts and contexts are let
  // go here, before the font and context they were made from.
  shapings_.clear();
  pango_font_description_free(font_);
  g_object_unref(context_);
}

std::size_t UiTextFormat::LayoutKeyHash::operator()(const LayoutKey& key) const {
  std::size_t hash = std::hash<std::string>()(key.text);
  for (const int value :
       {key.width, key.height, key.letterSpacing, static_cast<int>(key.alignment)})
    hash = hash * 1099511628211ull + static_cast<std::size_t>(value);
  return hash;
}

void UiTextFormat::Unref::operator()(void* object) const {
  g_object_unref(object);
}

UiTextFormat::ShapingContext& UiTextFormat::shapingFor(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // The translation (x0, y0) is left out, so a label that only moves finds the same context. The
  // values are compared exactly, so even a tiny change of scale counts as another transform.
  const Shaping shaping{m.xx, m.yx, m.xy, m.yy,
                        static_cast<double>(cairo_surface_get_type(cairo_get_target(cr)))};
  ++draws_;
  for (ShapingContext& kept : shapings_) {
    if (kept.shaping != shaping) continue;
    kept.lastUse = draws_;
    return kept;
  }
  // The erase and the later emplace_back can move the other entries, so a returned reference holds
  // only until the next call.
  if (shapings_.size() >= kKeptTransforms) {
    shapings_.erase(std::min_element(
        shapings_.begin(), shapings_.end(),
        [](const ShapingContext& a, const ShapingContext& b) { return a.lastUse < b.lastUse; }));
  }
  // Using the same font map keeps a private collection's families available to the copy.
  PangoContext* context = pango_font_map_create_context(pango_context_get_font_map(context_));
  pango_context_set_language(context, pango_context_get_language(context_));
  if (const cairo_font_options_t* options = pango_cairo_context_get_font_options(context_))
    pango_cairo_context_set_font_options(context, options);
  pango_context_set_round_glyph_positions(context,
                                          pango_context_get_round_glyph_positions(context_));
  // Done before any layout exists on this context; a later change to it would make its layouts be
  // laid out again.
  pango_cairo_update_context(cr, context);
  ShapingContext& made = shapings_.emplace_back();
  made.shaping = shaping;
  made.context.reset(context);
  made.lastUse = draws_;
  return made;
}

UiTextFormat::KeptLayout UiTextFormat::makeLayout(PangoContext* context, const LayoutKey& key) {
  ++layoutsMade_;
  KeptLayout layout(pango_layout_new(context));
  PangoLayout* made = layout.get();
  pango_layout_set_font_description(made, font_);
  pango_layout_set_wrap(made, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(made, key.text.data(), static_cast<int>(key.text.size()));
  pango_layout_set_width(made, key.width);
  pango_layout_set_height(made, key.height);
  pango_layout_set_alignment(made, pangoAlignment(key.alignment));
  pango_layout_set_justify(made, key.alignment == TextAlignment::Justified);
  PangoAttrList* attributes = pango_attr_list_new();
  if (key.letterSpacing != 0)
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(key.letterSpacing));
  pango_layout_set_attributes(made, attributes);
  pango_attr_list_unref(attributes);
  return layout;
}

PangoLayout* UiTextFormat::layoutFor(ShapingContext& shaping, LayoutKey key) {
  if (const auto found = shaping.recent.find(key); found != shaping.recent.end())
    return found->second.get();
  KeptLayout layout;
  if (const auto older = shaping.older.find(key); older != shaping.older.end()) {
    layout = std::move(older->second);
    shaping.older.erase(older);
  } else {
    layout = makeLayout(shaping.context.get(), key);
  }
  // With 512 recent layouts, the next key not among them turns those into the older half, destroys
  // the previous older half and starts a new one. A layout found in the older half was moved out
  // above, so it survives this drop.
  if (shaping.recent.size() >= kKeptLayouts) shaping.older = std::exchange(shaping.recent, {});
  return shaping.recent.emplace(std::move(key), std::move(layout)).first->second.get();
}

void UiTextFormat::draw(Canvas& canvas, std::string_view text, const CanvasRect& rect,
                        CanvasColor color, double letterSpacing) {
  if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return;
  cairo_t* cr = canvas.cairoContext();
  // At least one unit, since Pango reads a width of -1 as no wrapping.
  const double width = std::max<double>(rect.width(), 1.0);
  const double height = std::max<double>(rect.height(), 1.0);
  // The smallest spacing let through, 0.001, is 1.024 Pango units and rounds to 1, so it is not
  // lost in the key.
  const bool spaced = std::fabs(letterSpacing) >= kMinLetterSpacing;
  PangoLayout* layout = layoutFor(
      shapingFor(cr),
      {std::string(text), static_cast<int>(width * PANGO_SCALE),
       static_cast<int>(height * PANGO_SCALE),
       spaced ? static_cast<int>(std::lround(letterSpacing * PANGO_SCALE)) : 0, alignment_});

  int logicalWidth = 0;
  int logicalHeight = 0;
  // The size comes in Pango units: a height of 14336 is 14 units, which in a rectangle 20 high
  // starts 3 below its top. Text taller than the rectangle starts above it and is clipped equally
  // at both ends.
  pango_layout_get_size(layout, &logicalWidth, &logicalHeight);
  // The paragraph is centred in the rectangle's height, as the window's labels sit.
  const double top = rect.top + (height - static_cast<double>(logicalHeight) / PANGO_SCALE) / 2.0;

  cairo_save(cr);
  // cairo_save does not cover the current path, so one left by earlier drawing would otherwise
  // join the clip.
  cairo_new_path(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_move_to(cr, rect.left, top);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

}  // namespace kv::platform
