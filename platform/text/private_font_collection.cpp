/*
 * Loads the given files into a fontconfig configuration of their own and binds a Pango font map to
 * it. create takes the steps that can fail and hands the finished pair to the constructor. Family
 * queries go straight to the configuration, while layouts reach the fonts through contexts made
 * from the map. The destructor takes the pair down in a fixed order, map first.
 */
#include "platform/text/private_font_collection.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <atomic>
#include <string>

namespace kv::platform {

struct PrivateFontCollection::FontConfig {
  FcConfig* config;
};

namespace {

// Atomic, so collections created on different threads still draw different numbers.
std::atomic<std::uint64_t> nextIdentity{1};

}  // namespace

std::unique_ptr<PrivateFontCollection> PrivateFontCollection::create(
    const std::vector<std::filesystem::path>& files) {
  // An empty configuration: no system configuration file is read, so no system font is known.
  FcConfig* config = FcConfigCreate();
  if (!config) return nullptr;
  bool anyLoaded = false;
  for (const std::filesystem::path& file : files) {
    // A file that fails to load is passed over: if one of three loads, the collection is made with
    // that one.
    if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())))
      anyLoaded = true;
  }
  if (!anyLoaded) {
    FcConfigDestroy(config);
    return nullptr;
  }
  PangoFontMap* fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!fontMap || !PANGO_IS_FC_FONT_MAP(fontMap)) {
    if (fontMap) g_object_unref(fontMap);
    FcConfigDestroy(config);
    return nullptr;
  }
  // The font map takes its own reference to the configuration.
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
  return std::unique_ptr<PrivateFontCollection>(
      new PrivateFontCollection(new FontConfig{config}, fontMap));
}

PrivateFontCollection::PrivateFontCollection(FontConfig* config, PangoFontMap* fontMap)
    : config_(config), fontMap_(fontMap), identity_(nextIdentity.fetch_add(1)) {}

PrivateFontCollection::~PrivateFontCollection() {
  // Fonts and the map refer to each other through the map's caches; shutting the map down
  // breaks that cycle so both, and the configuration, are freed.
  pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(fontMap_));
  g_object_unref(fontMap_);
  // Drops the reference create got from FcConfigCreate; the map held its own.
  FcConfigDestroy(config_->config);
  delete config_;
}

bool PrivateFontCollection::hasFamily(std::string_view family) const {
  // The view need not end in a zero byte, which fontconfig's C string needs.
  const std::string name(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(config_->config, pattern, objects);
  const bool found = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

std::vector<std::vector<std::string>> PrivateFontCollection::familyNames() const {
  std::vector<std::vector<std::string>> names;
  // A pattern without properties matches every font of the configuration.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(config_->config, pattern, objects);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    std::vector<std::string>& fontNames = names.emplace_back();
    FcChar8* value = nullptr;
    // One font may carry several family names, so n walks them until fontconfig has no further
    // match. The strings belong to the font set and are copied before it is destroyed.
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &value) == FcResultMatch;
         ++n) {
      fontNames.emplace_back(reinterpret_cast<const char*>(value));
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return names;
}

PangoContext* PrivateFontCollection::createContext() const {
  // The caller owns the returned reference and must release it.
  PangoContext* context = pango_font_map_create_context(fontMap_);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  // Keeps fractional glyph positions; rounding them would break the linear scaling of layouts.
  pango_context_set_round_glyph_positions(context, FALSE);
  return context;
}

}  // namespace kv::platform
