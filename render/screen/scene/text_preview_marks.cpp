// The live text preview of the text commands: the text as it will be placed, the right edge of
// a paragraph's box, the caret and the insertion point, all turned with the text about the
// insertion point.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "core/encoding/utf8.h"
#include "render/chrome/text_conversions.h"
#include "render/screen/interaction_overlay.h"
#include "render/screen/scene/overlay_marks.h"
#include "text/display_text.h"
#include "text/fonts/text_format_cache.h"

namespace kv::ui {
namespace {

using platform::CanvasPoint;

constexpr float kMinPreviewTextHeight = 8.0f;
constexpr float kMaxPreviewTextHeight = 240.0f;
constexpr float kBoxEdgeAlpha = 0.24f;
constexpr float kBoxEdgeWidth = 0.8f;
// The box edge runs down from the insertion point an MTEXT hangs from, 2.2 text heights long.
constexpr float kBoxEdgeLength = 2.2f;
constexpr float kCaretWidth = 1.35f;
constexpr float kAnchorDotRadius = 2.2f;

// The screen point of a point given in the text's own frame, turned about the insertion point
// as drawCadText turns the text.
class TextFrame {
 public:
  TextFrame(CanvasPoint anchor, double rotationDegrees)
      : anchor_(anchor),
        cos_(std::cos(rotationDegrees * std::numbers::pi / 180.0)),
        sin_(std::sin(rotationDegrees * std::numbers::pi / 180.0)) {}

  CanvasPoint toScreen(CanvasPoint p) const {
    const double dx = p.x - anchor_.x;
    const double dy = p.y - anchor_.y;
    return {anchor_.x + static_cast<float>(dx * cos_ - dy * sin_),
            anchor_.y + static_cast<float>(dx * sin_ + dy * cos_)};
  }

 private:
  CanvasPoint anchor_;
  double cos_;
  double sin_;
};

// The caret's top in the text's own frame: the leading edge of its character in the layout the
// text is drawn from, else the insertion point's column.
CanvasPoint caretTop(const InteractionOverlay& overlay, const std::string& text, float height,
                     float wrapWidth, TextFormatCache& layouts) {
  // The tops of the capitals: one text height above a TEXT's insertion point, at a hanging
  // MTEXT's.
  const CanvasPoint fallback{overlay.textAnchor.x,
                             overlay.textAnchor.y - (overlay.textMultiline ? 0.0f : height)};
  const DisplayText cleaned = prepareDisplayText(text, overlay.textMultiline);
  if (cleaned.text.empty()) return fallback;
  const std::size_t units = cleaned.valid ? utf16UnitCount(cleaned.text) : 0;
  const std::size_t position =
      std::min({units, utf16UnitCount(text), static_cast<std::size_t>(overlay.caretIndex)});
  const std::shared_ptr<const platform::TextLayout> layout = layouts.acquire(
      cleaned, overlay.textMultiline, wrapWidth, 0.0f, platform::LineAlignment::Left, false);
  if (!layout) return fallback;
  const std::optional<platform::LayoutBox> box = layout->characterBoxAtUtf16Index(position);
  if (!box) return fallback;
  // The caret runs down the capitals of its line, which stand as far below the first line's
  // capitals as the line's top lies below the layout's.
  const double scale = height / kTextLayoutHeight;
  return {overlay.textAnchor.x + static_cast<float>(scale * box->x),
          fallback.y + static_cast<float>(scale * box->y)};
}

}  // namespace

void appendTextPreviewMarks(const InteractionOverlay& overlay, const OverlayThemeColours& theme,
                            TextFormatCache& layouts, std::vector<OverlayMark>& marks) {
  if (!overlay.textPreview) return;
  const float requested = overlay.textHeightPixels;
  const float height = std::isnan(requested)
                           ? kMinPreviewTextHeight
                           : std::clamp(requested, kMinPreviewTextHeight, kMaxPreviewTextHeight);
  const std::string text = narrowToUtf8(overlay.previewText);
  // Drawing angles turn counter-clockwise with y up; the screen's y runs down.
  const double rotation = -overlay.textRotationRadians * 180.0 / std::numbers::pi;
  const float box = overlay.boxWidthPixels;
  const float wrapWidth = overlay.textMultiline && box > 0.0f ? box / height : 0.0f;
  const CanvasPoint anchor = overlay.textAnchor;
  addMark(marks, OverlayCadText{text, anchor, height, static_cast<float>(rotation), wrapWidth,
                                overlay.textMultiline, theme.textMuted});

  const TextFrame frame(anchor, rotation);
  if (overlay.textMultiline && box > 1.0f) {
    platform::CanvasColor edge = theme.accent;
    edge.alpha = kBoxEdgeAlpha;
    addMark(marks, OverlayLine{frame.toScreen({anchor.x + box, anchor.y}),
                               frame.toScreen({anchor.x + box, anchor.y + kBoxEdgeLength * height}),
                               edge, kBoxEdgeWidth});
  }
  if (overlay.caretVisible) {
    const CanvasPoint top = caretTop(overlay, text, height, wrapWidth, layouts);
    addMark(marks, OverlayLine{frame.toScreen(top), frame.toScreen({top.x, top.y + height}),
                               theme.accent, kCaretWidth});
  }
  addMark(marks, OverlayCircle{anchor, kAnchorDotRadius, theme.accent});
}

}  // namespace kv::ui
