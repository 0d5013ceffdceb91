#include "platform/text/glyph_run.h"

#include <hb.h>
#include <pango/pango.h>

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

}  // namespace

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
  double pen = 0.0;
  for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
    const double advance = i < run.advances.size() ? run.advances[i] : run.emSize * 0.5;
    const std::array<float, 2> offset =
        i < run.offsets.size() ? run.offsets[i] : std::array<float, 2>{0, 0};
    const std::uint32_t glyph = run.glyphs[i];
    if (glyph != 0 && glyph != kEmptyGlyph) {
      const double x = run.rightToLeft() ? -pen - advance - offset[0] : pen + offset[0];
      GlyphPlacement placement{&path, scale, x, -static_cast<double>(offset[1])};
      hb_font_get_glyph_shape(unitFont, glyph, outlineDrawFuncs(), &placement);
    }
    pen += advance;
  }
  hb_font_destroy(unitFont);
  return path;
}

}  // namespace kv::platform
