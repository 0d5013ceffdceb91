// The box of a text or dimension text by its SHX strokes, for measuring what prints.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/dimension/dimension_geometry.h"
#include "core/store/entity_records.h"
#include "document/document.h"
#include "render/view/visible_bounds.h"
#include "text/shx/text_layout.h"

namespace kv {
namespace {

// layoutTextStrokes lays text out at this cap height.
constexpr double kLayoutHeight = 10.0;
// A dimension without a text height of its own gets one from what it measures, within reason.
constexpr double kDimensionHeightPerUnit = 0.028;
constexpr double kMinDimensionTextHeight = 1.0;
constexpr double kMaxDimensionTextHeight = 240.0;

// The text a dimension shows, as a text record centred on its anchor.
std::optional<TextRecord> dimensionTextRecord(const DimensionRecord& dimension) {
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(dimension);
  if (!geometry || geometry->valid == 0) return std::nullopt;
  TextRecord text;
  text.text = dimensionText(dimension, 2);
  text.rotation = geometry->textAngle;
  text.height = dimension.metadata.textHeight > 0.0
                    ? dimension.metadata.textHeight
                    : std::clamp(kDimensionHeightPerUnit * geometry->measured,
                                 kMinDimensionTextHeight, kMaxDimensionTextHeight);
  text.position = dimensionTextStart(*geometry, text.text, text.height);
  return text;
}

std::optional<TextRecord> measuredText(const GeometryStore& store, std::uint64_t id) {
  const std::uint8_t kind = store.entityKind(id);
  if (kind == static_cast<std::uint8_t>(EntityKind::kText)) return store.findText(id);
  if (kind != static_cast<std::uint8_t>(EntityKind::kDimension)) return std::nullopt;
  const std::optional<DimensionRecord> dimension = store.findDimension(id);
  if (!dimension) return std::nullopt;
  return dimensionTextRecord(*dimension);
}

// The box united with the text's SHX strokes.
Aabb2 withTextStrokes(Aabb2 box, const std::optional<TextRecord>& text,
                      std::string_view defaultFont) {
  if (!text || !(text->height > 0.0)) return box;

  const bool mtext = text->isMText != 0;
  shx::TextStrokeParams params;
  params.widthFactor = text->slant.widthFactor;
  params.obliqueAngle = text->slant.obliqueAngle;
  params.lineSpacing = mtext ? text->lineSpacing * kLayoutHeight : 0.0;
  const double wrapWidth = mtext ? text->boxWidth / text->height * kLayoutHeight : 0.0;
  const std::string_view font = text->font.empty() ? defaultFont : std::string_view(text->font);
  std::vector<shx::StrokeSegment> strokes;
  if (!shx::layoutTextStrokes(text->text, font, mtext, strokes, wrapWidth, params)) return box;

  const double c = std::cos(text->rotation);
  const double s = std::sin(text->rotation);
  const double unit = text->height / kLayoutHeight;
  // The strokes stand on the first baseline; an MTEXT hangs from its point, one height above it.
  const double drop = mtext ? kLayoutHeight : 0.0;
  const auto place = [&](double u, double v) {
    box.expand(
        {text->position.x + (u * c - v * s) * unit, text->position.y + (u * s + v * c) * unit});
  };
  for (const shx::StrokeSegment& stroke : strokes) {
    place(stroke.x0, stroke.y0 - drop);
    place(stroke.x1, stroke.y1 - drop);
  }
  return box;
}

}  // namespace

Aabb2 textAwareEntityBounds(const Document& document, std::uint64_t id,
                            std::string_view defaultFont) {
  // The bounds cache is the store's own business; measuring changes no record.
  GeometryStore& store = const_cast<GeometryStore&>(document.store);
  return withTextStrokes(store.entityBounds(id), measuredText(store, id), defaultFont);
}

Aabb2 textAwareTextBounds(const TextRecord& text, std::string_view defaultFont) {
  return withTextStrokes(textRecordBounds(text), text, defaultFont);
}

}  // namespace kv
