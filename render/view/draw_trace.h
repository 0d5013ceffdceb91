// A record of what the window painter drew, primitive by primitive, for tests that read the
// texts, rectangles and order of a frame without decoding its pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/text/ui_text.h"

namespace kv::ui {

enum class DrawKind : std::uint8_t {
  Step,  // a painter began one step of the frame; `text` names it
  FillRect,
  FillRoundedRect,
  StrokeRoundedRect,
  FillEllipse,
  StrokeEllipse,
  Line,  // from (rect.left, rect.top) to (rect.right, rect.bottom)
  FillPath,
  StrokePath,
  Text,
  Icon,
  Bitmap,
  PushClip,
  PopClip,
  Transform,  // the transform set for what follows
};

// Which of the painter's four interface text formats drew a text.
enum class TraceFormat : std::uint8_t { None, Body, Small, SmallBold, Title };

struct DrawRecord {
  DrawKind kind = DrawKind::Step;
  // The rectangle, the bounds of an ellipse or path, or a line's end points.
  platform::CanvasRect rect{};
  float radius = 0.0f;
  platform::CanvasColor color{};
  float stroke = 0.0f;
  std::string text{};
  TraceFormat format = TraceFormat::None;
  platform::TextAlignment alignment = platform::TextAlignment::Leading;
  std::uint32_t icon = 0;
  platform::CanvasTransform transform{};
  platform::VectorPath path{};  // of a filled or stroked path
};

struct DrawTrace {
  std::vector<DrawRecord> records;

  void clear() { records.clear(); }
  // The records of one kind, in drawing order.
  std::vector<const DrawRecord*> ofKind(DrawKind kind) const {
    std::vector<const DrawRecord*> found;
    for (const DrawRecord& record : records)
      if (record.kind == kind) found.push_back(&record);
    return found;
  }
  // The first text record with exactly this text; null when none.
  const DrawRecord* findText(std::string_view text) const {
    for (const DrawRecord& record : records)
      if (record.kind == DrawKind::Text && record.text == text) return &record;
    return nullptr;
  }
};

}  // namespace kv::ui
