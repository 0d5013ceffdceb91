#include "platform/text/glyph_run.h"

#include <cairo.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <cstddef>

namespace kv::platform {

FontReference::FontReference(PangoFont* font) : font_(font) {
  if (font_) g_object_ref(font_);
}

FontReference::FontReference(const FontReference& other) : FontReference(other.font_) {}

FontReference& FontReference::operator=(const FontReference& other) {
  if (this != &other) {
    if (other.font_) g_object_ref(other.font_);
    if (font_) g_object_unref(font_);
    font_ = other.font_;
  }
  return *this;
}

FontReference::~FontReference() {
  if (font_) g_object_unref(font_);
}

namespace {

// Font units to layout units around one glyph's origin, flipping y (fonts point up).
struct GlyphPlacement {
  VectorPath* path;
  double scale;
  double x;
  double y;
  double mapX(float fx) const { return x + fx * scale; }
  double mapY(float fy) const { return y - fy * scale; }
};

void moveTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto* p = static_cast<GlyphPlacement*>(data);
  p->path->moveTo(p->mapX(x), p->mapY(y));
}

void lineTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto* p = static_cast<GlyphPlacement*>(data);
  p->path->lineTo(p->mapX(x), p->mapY(y));
}

// TrueType outlines are quadratic; the path holds cubics, so raise the degree exactly.
void quadraticTo(hb_draw_funcs_t*, void* data, hb_draw_state_t* state, float cx, float cy, float x,
                 float y, void*) {
  auto* p = static_cast<GlyphPlacement*>(data);
  const float x0 = state->current_x;
  const float y0 = state->current_y;
  const float c1x = x0 + 2.0f / 3.0f * (cx - x0);
  const float c1y = y0 + 2.0f / 3.0f * (cy - y0);
  const float c2x = x + 2.0f / 3.0f * (cx - x);
  const float c2y = y + 2.0f / 3.0f * (cy - y);
  p->path->cubicTo(p->mapX(c1x), p->mapY(c1y), p->mapX(c2x), p->mapY(c2y), p->mapX(x), p->mapY(y));
}

void cubicTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
             float c2y, float x, float y, void*) {
  auto* p = static_cast<GlyphPlacement*>(data);
  p->path->cubicTo(p->mapX(c1x), p->mapY(c1y), p->mapX(c2x), p->mapY(c2y), p->mapX(x), p->mapY(y));
}

void closePath(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
  static_cast<GlyphPlacement*>(data)->path->close();
}

hb_draw_funcs_t* outlineDrawFuncs() {
  static hb_draw_funcs_t* const funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, moveTo, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, lineTo, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quadraticTo, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubicTo, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, closePath, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

// Every glyph of the run that draws (neither missing nor empty) with its origin relative to the
// run's baseline origin, y down.
template <typename Visit>
void forEachDrawnGlyph(const GlyphRun& run, Visit visit) {
  double pen = 0.0;
  for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
    const double advance = i < run.advances.size() ? run.advances[i] : run.emSize * 0.5;
    const std::array<float, 2> offset =
        i < run.offsets.size() ? run.offsets[i] : std::array<float, 2>{0, 0};
    const std::uint32_t glyph = run.glyphs[i];
    if (glyph != 0 && glyph != kEmptyGlyph)
      visit(glyph, run.rightToLeft() ? -pen - advance - offset[0] : pen + offset[0],
            -static_cast<double>(offset[1]));
    pen += advance;
  }
}

// Unhinted outlines at their true advances: text keeps its shape and width at every size and
// angle, as its filled outline has it.
const cairo_font_options_t* unhintedOptions() {
  static cairo_font_options_t* const options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    return o;
  }();
  return options;
}

// The FreeType face Cairo opened for the font; owned by the font.
cairo_font_face_t* cairoFace(PangoFont* font) {
  if (!PANGO_IS_CAIRO_FONT(font)) return nullptr;
  cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
  if (!scaled || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) return nullptr;
  return cairo_scaled_font_get_font_face(scaled);
}

cairo_scaled_font_t* createScaledFont(cairo_font_face_t* face, const std::array<double, 4>& m) {
  cairo_matrix_t fontMatrix;
  cairo_matrix_init(&fontMatrix, m[0], m[1], m[2], m[3], 0.0, 0.0);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_scaled_font_t* scaled =
      cairo_scaled_font_create(face, &fontMatrix, &identity, unhintedOptions());
  if (cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) return scaled;
  cairo_scaled_font_destroy(scaled);
  return nullptr;
}

}  // namespace

ScaledFontCache::~ScaledFontCache() {
  for (Entry& entry : entries_) {
    if (entry.font) cairo_scaled_font_destroy(entry.font);
  }
}

cairo_scaled_font_t* ScaledFontCache::find(cairo_font_face_t* face,
                                           const std::array<double, 4>& matrix) {
  for (const Entry& entry : entries_) {
    if (entry.font && entry.face == face && entry.matrix == matrix) return entry.font;
  }
  cairo_scaled_font_t* font = createScaledFont(face, matrix);
  if (!font) return nullptr;
  Entry& slot = entries_[next_];
  next_ = (next_ + 1) % kEntries;
  if (slot.font) cairo_scaled_font_destroy(slot.font);
  slot = {face, matrix, font};  // the font holds the face, so its address is not reused
  return font;
}

bool showCachedGlyphRun(Canvas& canvas, const GlyphRun& run, double x, double y, CanvasColor color,
                        ScaledFontCache* fonts) {
  CachedGlyphRunPainter painter(canvas, color, fonts);
  return painter.show(run, x, y);
}

CachedGlyphRunPainter::~CachedGlyphRunPainter() {
  finish();
}

void CachedGlyphRunPainter::finish() {
  if (!context_) return;
  cairo_restore(context_);
  context_ = nullptr;
  current_ = nullptr;
}

bool CachedGlyphRunPainter::show(const GlyphRun& run, double x, double y) {
  if (!run.font) return false;
  cairo_font_face_t* face = cairoFace(run.font.get());
  if (!face) return false;
  // The whole map from font space to device space goes into the font matrix and the glyphs are
  // placed in device space: the scaled font then carries no translation, so every text under
  // the same matrix finds the same one, and with it the same glyph images.
  const CanvasTransform m = context_ ? transform_ : canvas_.transform();
  const double em = run.emSize;
  const std::array<double, 4> matrix{m.xx * em, m.yx * em, m.xy * em, m.yy * em};
  cairo_scaled_font_t* scaled =
      fonts_ ? fonts_->find(face, matrix) : createScaledFont(face, matrix);
  if (!scaled) return false;

  thread_local std::vector<cairo_glyph_t> placed;
  placed.clear();
  forEachDrawnGlyph(run, [&](std::uint32_t glyph, double gx, double gy) {
    gx += x;
    gy += y;
    placed.push_back({glyph, m.xx * gx + m.xy * gy + m.x0, m.yx * gx + m.yy * gy + m.y0});
  });
  if (!placed.empty()) {
    if (!context_) {
      transform_ = m;
      context_ = canvas_.cairoContext();
      cairo_save(context_);
      cairo_identity_matrix(context_);
      cairo_set_source_rgba(context_, color_.red, color_.green, color_.blue, color_.alpha);
    }
    if (scaled != current_) {
      cairo_set_scaled_font(context_, scaled);
      current_ = scaled;
    }
    cairo_show_glyphs(context_, placed.data(), static_cast<int>(placed.size()));
  }
  if (!fonts_) {
    // The context keeps its own reference while it draws with the font, but a font made anew
    // for the next run may come at this one's address.
    current_ = nullptr;
    cairo_scaled_font_destroy(scaled);
  }
  return true;
}

VectorPath glyphRunOutline(const GlyphRun& run) {
  VectorPath path;
  if (!run.font || run.glyphs.empty()) return path;
  hb_font_t* pangoFont = pango_font_get_hb_font(run.font.get());
  if (!pangoFont) return path;
  hb_face_t* face = hb_font_get_face(pangoFont);
  const unsigned int unitsPerEm = hb_face_get_upem(face);
  if (unitsPerEm == 0) return path;
  // A font at one unit per font unit, so shapes come in font units whatever Pango's scale is.
  hb_font_t* unitFont = hb_font_create(face);
  hb_font_set_scale(unitFont, static_cast<int>(unitsPerEm), static_cast<int>(unitsPerEm));
  const double scale = run.emSize / unitsPerEm;
  forEachDrawnGlyph(run, [&](std::uint32_t glyph, double x, double y) {
    GlyphPlacement placement{&path, scale, x, y};
    hb_font_get_glyph_shape(unitFont, glyph, outlineDrawFuncs(), &placement);
  });
  hb_font_destroy(unitFont);
  return path;
}

}  // namespace kv::platform
