/*
 * Turns UTF-8 text into glyph runs in two ways. TextLayout::create builds a full Pango layout,
 * which handles wrapping, several lines and right-to-left text, and reads its runs once.
 * LineShaper::shape skips the layout for a single left-to-right line, and returns an empty
 * optional for text that needs one. Both check their input first, since later steps cast sizes to
 * int and walk the bytes as valid UTF-8, and both build their runs in toGlyphRun, so positions
 * mean the same on either path.
 */
#include "platform/text/text_layout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/text/private_font_collection.h"

namespace kv::platform {
namespace {

double fromPango(int units) {
  return static_cast<double>(units) / PANGO_SCALE;
}

// Rounded up, so a width is never narrower than asked.
int toPango(double value) {
  // The lower bound of 1 keeps a zero or negative width from reaching Pango as a negative one,
  // which would turn wrapping off; the upper bound keeps the cast within int. With 1024 units to
  // one, 100.3 gives 102707.2 and so 102708.
  return static_cast<int>(std::clamp(std::ceil(value * PANGO_SCALE), 1.0, 1073741823.0));
}

bool isMissingGlyph(PangoGlyph glyph) {
  // A flagged value holds a code point, not a glyph index, so it must not reach a font. Pango's
  // empty glyph lacks the flag and passes through as it is.
  return glyph == PANGO_GLYPH_INVALID_INPUT || (glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0;
}

double fontEmSize(PangoFont* font) {
  PangoFontDescription* description = pango_font_describe_with_absolute_size(font);
  const double size = fromPango(pango_font_description_get_size(description));
  pango_font_description_free(description);
  return size;
}

// Pango keeps a run's glyphs in visual order, left to right; a right-to-left run turns back into
// logical order from its right end.
GlyphRun toGlyphRun(const PangoGlyphItem& item, double runX, double baseline) {
  GlyphRun run;
  // The run takes its own reference, so it stays usable after the Pango item is freed.
  run.font = FontReference(item.item->analysis.font);
  run.emSize = run.font ? fontEmSize(run.font.get()) : 0.0;
  run.bidiLevel = item.item->analysis.level;
  run.originY = baseline;
  const PangoGlyphString& glyphs = *item.glyphs;
  const auto count = static_cast<std::size_t>(glyphs.num_glyphs);
  run.glyphs.reserve(count);
  run.advances.reserve(count);
  run.offsets.reserve(count);
  double width = 0.0;
  for (std::size_t i = 0; i < count; ++i)
    width += fromPango(glyphs.glyphs[i].geometry.width);
  const bool rtl = run.rightToLeft();
  // A right-to-left run starts at its right edge. With runX 10 and visual widths 5 and 7, the
  // origin is 22; the first logical glyph is the last visual one, and its 7 units reach from 22
  // back to 15.
  run.originX = rtl ? runX + width : runX;
  for (std::size_t k = 0; k < count; ++k) {
    const PangoGlyphInfo& info = glyphs.glyphs[rtl ? count - 1 - k : k];
    run.glyphs.push_back(isMissingGlyph(info.glyph) ? 0u : info.glyph);
    run.advances.push_back(static_cast<float>(fromPango(info.geometry.width)));
    // Pango's offsets point right and down. The run wants them along the advance and up, so y
    // changes sign for every run and x for right-to-left ones.
    const auto along = static_cast<float>(fromPango(info.geometry.x_offset));
    const auto up = static_cast<float>(-fromPango(info.geometry.y_offset));
    run.offsets.push_back({rtl ? -along : along, up});
  }
  return run;
}

std::vector<GlyphRun> readGlyphRuns(PangoLayout* layout) {
  std::vector<GlyphRun> runs;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    // In a do-while loop, continue still evaluates the condition, so the iterator moves on.
    if (!run) continue;  // the end of a line
    PangoRectangle logical;
    pango_layout_iter_get_run_extents(iter, nullptr, &logical);
    runs.push_back(
        toGlyphRun(*run, fromPango(logical.x), fromPango(pango_layout_iter_get_baseline(iter))));
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
  return runs;
}

// What create refuses: text that is not UTF-8, too long for Pango, or a range outside it.
bool layoutInputValid(std::string_view utf8, std::span<const FamilyRange> familyRanges) {
  if (utf8.size() > static_cast<std::size_t>(G_MAXINT)) return false;
  // A zero byte inside the text also fails here, so code that stops at the terminator sees the
  // whole text.
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) return false;
  for (const FamilyRange& range : familyRanges) {
    // The first test keeps the subtraction from wrapping, and subtracting avoids a sum that could
    // overflow. For 10 bytes, start 8 with length 3 is refused, as 3 is more than the 2 left.
    if (range.byteStart > utf8.size() || range.byteLength > utf8.size() - range.byteStart)
      return false;
  }
  return true;
}

PangoContext* layoutContext(const PrivateFontCollection& fonts, const TextLayoutSpec& spec) {
  PangoContext* context = fonts.createContext();
  pango_context_set_language(context, pango_language_from_string(spec.language.c_str()));
  return context;
}

PangoFontDescription* layoutFont(const TextLayoutSpec& spec) {
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, spec.family.c_str());
  // An absolute size is not in points, so no screen resolution scales it.
  pango_font_description_set_absolute_size(description, spec.emSize * PANGO_SCALE);
  return description;
}

// Null for no ranges.
PangoAttrList* familyAttributes(std::span<const FamilyRange> familyRanges) {
  if (familyRanges.empty()) return nullptr;
  PangoAttrList* attributes = pango_attr_list_new();
  for (const FamilyRange& range : familyRanges) {
    PangoAttribute* family = pango_attr_family_new(range.family.c_str());
    family->start_index = static_cast<guint>(range.byteStart);
    // The end is exclusive: start 4 with length 3 covers bytes 4 to 6 and ends at 7. The list
    // takes over the attribute, so it is not freed here.
    family->end_index = static_cast<guint>(range.byteStart + range.byteLength);
    pango_attr_list_insert(attributes, family);
  }
  return attributes;
}

// A code point that ends a line or a paragraph in a layout, or is placed by one (a tab): the
// text then needs the layout's line breaking.
bool needsLineBreaking(std::string_view utf8) {
  for (const char* at = utf8.data(); at < utf8.data() + utf8.size(); at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    // The control ranges include tab, line feed, carriage return and next line (0x85); the last
    // two values are the line and paragraph separators.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return true;
  }
  return false;
}

void freeItems(GList* items) {
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
}

}  // namespace

std::unique_ptr<TextLayout> TextLayout::create(const PrivateFontCollection& fonts,
                                               std::string_view utf8, const TextLayoutSpec& spec,
                                               std::span<const FamilyRange> familyRanges) {
  if (!layoutInputValid(utf8, familyRanges)) return nullptr;
  PangoContext* context = layoutContext(fonts, spec);
  PangoLayout* layout = pango_layout_new(context);
  // The layout holds its own reference to the context.
  g_object_unref(context);

  PangoFontDescription* description = layoutFont(spec);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_alignment(layout, spec.alignment == LineAlignment::Centre  ? PANGO_ALIGN_CENTER
                                     : spec.alignment == LineAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                              : PANGO_ALIGN_LEFT);
  if (spec.lineSpacing > 0.0)
    pango_layout_set_line_spacing(layout, static_cast<float>(spec.lineSpacing));
  if (spec.wrap) {
    pango_layout_set_width(layout, toPango(spec.maxWidth));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  } else {
    // Without a width, lines end only at breaks in the text itself.
    pango_layout_set_width(layout, -1);
  }
  if (PangoAttrList* attributes = familyAttributes(familyRanges)) {
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  // The runs are read while the layout is complete; the new object then owns the layout and
  // releases it in its destructor.
  return std::unique_ptr<TextLayout>(new TextLayout(layout, readGlyphRuns(layout)));
}

// Builds the context once, with the font set on it because there is no layout to carry one; each
// shape call reuses it.
LineShaper::LineShaper(const PrivateFontCollection& fonts, const TextLayoutSpec& spec)
    : context_(layoutContext(fonts, spec)), wraps_(spec.wrap) {
  PangoFontDescription* description = layoutFont(spec);
  pango_context_set_font_description(context_, description);
  pango_font_description_free(description);
}

LineShaper::~LineShaper() {
  g_object_unref(context_);
}

std::optional<std::vector<GlyphRun>> LineShaper::shape(
    std::string_view utf8, std::span<const FamilyRange> familyRanges) const {
  // The order matters: needsLineBreaking decodes without checks, so validation has to come first.
  if (wraps_ || !layoutInputValid(utf8, familyRanges) || needsLineBreaking(utf8)) return {};
  const int length = static_cast<int>(utf8.size());
  PangoAttrList* attributes = familyAttributes(familyRanges);
  // The context's direction finds a paragraph's from its first strong character, as a layout
  // does; text of any level but 0 is refused below, so the two cannot part.
  GList* items = pango_itemize(context_, utf8.data(), 0, length, attributes, nullptr);
  if (attributes) pango_attr_list_unref(attributes);
  for (const GList* at = items; at; at = at->next) {
    // Right-to-left runs are reordered by the layout's lines.
    if (static_cast<const PangoItem*>(at->data)->analysis.level != 0) {
      // Nothing has been shaped yet, so the items are all there is to free.
      freeItems(items);
      return {};
    }
  }

  // The line's logical extents as a layout takes them: its top the highest of the runs' tops
  // and 0, its left the leftmost of the runs' starts and 0.
  std::vector<PangoGlyphString*> shaped;
  std::vector<int> starts;
  int pen = 0;
  int left = 0;
  int top = 0;
  for (const GList* at = items; at; at = at->next) {
    PangoItem* item = static_cast<PangoItem*>(at->data);
    PangoGlyphString* glyphs = pango_glyph_string_new();
    // Each item is shaped with the whole text as its paragraph, so neighbours beyond the item can
    // still affect it.
    pango_shape_item(item, utf8.data(), length, nullptr, glyphs, PANGO_SHAPE_NONE);
    PangoRectangle logical;
    pango_glyph_string_extents(glyphs, item->analysis.font, nullptr, &logical);
    // Runs 3000 and 2000 units wide with tops at -900 and -1100 start at 0 and 3000 and give top
    // -1100. The baseline then lies 1100 units, about 1.07 layout units, below the line's top.
    left = std::min(left, pen + logical.x);
    top = std::min(top, logical.y);
    starts.push_back(pen);
    pen += logical.width;
    shaped.push_back(glyphs);
  }
  std::vector<GlyphRun> runs;
  runs.reserve(shaped.size());
  std::size_t index = 0;
  for (GList* at = items; at; at = at->next, ++index) {
    // This borrows the item and glyphs only for the call. toGlyphRun copies the numbers and
    // references the font, so the glyph string can go at once and the items after the loop.
    const PangoGlyphItem run{static_cast<PangoItem*>(at->data), shaped[index], 0, 0, 0};
    runs.push_back(toGlyphRun(run, fromPango(left + starts[index]), fromPango(-top)));
    pango_glyph_string_free(shaped[index]);
  }
  freeItems(items);
  return runs;
}

TextLayout::~TextLayout() {
  g_object_unref(layout_);
}

double TextLayout::wrapWidth() const {
  const int width = pango_layout_get_width(layout_);
  // Pango's negative width means no wrapping, reported as 0. Otherwise this is the rounded-up
  // width, which can slightly exceed the one asked for.
  return width < 0 ? 0.0 : fromPango(width);
}

LayoutBox TextLayout::logicalBox() const {
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  return {fromPango(logical.x), fromPango(logical.y), fromPango(logical.width),
          fromPango(logical.height)};
}

// Walks the text counting UTF-16 units to find the byte offset Pango wants. For a letter, an emoji
// and a letter, indexes 1 and 2 both give the emoji, 3 the last letter, 4 the position at the end,
// and 5 nothing. The width is negative for a right-to-left character, whose x is its leading edge.
std::optional<LayoutBox> TextLayout::characterBoxAtUtf16Index(std::size_t index) const {
  const char* const text = pango_layout_get_text(layout_);
  const char* at = text;
  std::size_t units = 0;
  while (units < index && *at != '\0') {
    units += g_utf8_get_char(at) > 0xFFFF ? 2 : 1;
    if (units > index) break;  // inside a surrogate pair
    at = g_utf8_next_char(at);
  }
  if (units < index) return std::nullopt;
  PangoRectangle position;
  pango_layout_index_to_pos(layout_, static_cast<int>(at - text), &position);
  return LayoutBox{fromPango(position.x), fromPango(position.y), fromPango(position.width),
                   fromPango(position.height)};
}

std::vector<LayoutLine> TextLayout::lines() const {
  std::vector<LayoutLine> lines;
  PangoLayoutIter* iter = pango_layout_get_iter(layout_);
  do {
    const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    // Start and length count UTF-8 bytes, not the UTF-16 units characterBoxAtUtf16Index takes.
    lines.push_back({static_cast<std::size_t>(std::max(line->start_index, 0)),
                     static_cast<std::size_t>(std::max(line->length, 0)), fromPango(logical.x),
                     fromPango(pango_layout_iter_get_baseline(iter))});
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return lines;
}

void TextLayout::forEachGlyphRun(const std::function<void(const GlyphRun&)>& visit) const {
  for (const GlyphRun& run : *runs_)
    visit(run);
}

}  // namespace kv::platform
