// The canvas rulers: the top and right bars and their corner, with ticks in millimetres (or
// inches) that follow the view's scale and centre.
#include <cmath>

#include "app/shell/layout/layout.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/ruler_steps.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

using platform::CanvasRect;

constexpr std::uint8_t kInchUnit = 3;
// An extreme zoom or a far view still ends each bar after this many ticks.
constexpr int kMaxTicksPerBar = 25000;
// The inch ruler's minor ticks aim at this many pixels apart, its major ones at least this many.
constexpr double kInchMinorGap = 11.0;
constexpr double kInchMajorGap = 78.0;

struct TickLook {
  float length;
  float stroke;
};

// By level 1 (100 mm), 2 (1000 mm) and 3 (10000 mm).
constexpr TickLook kTickLooks[] = {{5.0f, 0.75f}, {9.0f, 0.95f}, {14.0f, 1.15f}};

struct TickPlan {
  double step = 0.0;   // millimetres between ticks
  double major = 0.0;  // the inch ruler's major step, in millimetres
  bool inch = false;
  std::array<bool, 3> shown{};  // by level
};

int tickLevel(const TickPlan& plan, double value) {
  if (!plan.inch) return rulerTickLevel(value);
  if (!std::isfinite(value)) return 1;
  const double tolerance = std::max(plan.major * 1e-9, 1e-7);
  const double nearest = std::round(value / plan.major) * plan.major;
  return std::fabs(value - nearest) <= tolerance ? 3 : 1;
}

// The ticks of one bar from `first` while they do not pass `last`; draw(value, look) draws one.
template <typename DrawTick>
void forEachTick(const TickPlan& plan, double first, double last, DrawTick&& draw) {
  double value = first;
  for (int count = 0; count < kMaxTicksPerBar && value <= last; ++count) {
    const int level = tickLevel(plan, value);
    if (level >= 1 && level <= 3 && plan.shown[level - 1]) draw(value, kTickLooks[level - 1]);
    const double next = value + plan.step;
    // Far from the origin a step can vanish in the value's precision; the bar ends there
    // instead of drawing the same tick over and over.
    if (!(next > value)) break;
    value = next;
  }
}

}  // namespace

void UiRenderer::drawRulers(const Layout& layout, double viewScale, Vec2 viewCentre) {
  const CanvasRect& top = layout.rulerTop;
  const CanvasRect& right = layout.rulerRight;
  if (!target() || !(top.left < top.right) || !(right.top < right.bottom) || !(viewScale > 1e-12))
    return;

  TickPlan plan;
  plan.inch = rulerUnit == kInchUnit;
  if (plan.inch) {
    const RulerTickSteps steps = rulerTickSteps(viewScale, kInchUnit, kInchMinorGap, kInchMajorGap);
    plan.step = steps.minorMm;
    plan.major = steps.majorMm;
    plan.shown = {rulerTick100, rulerTick1000, rulerTick10000};
    if (!(plan.major > 0.0)) plan.step = 0.0;
  } else if (std::isfinite(viewScale)) {
    plan.shown = {rulerTick100, rulerTick1000, rulerTick10000};
    if (rulerTick100 && 100.0 * viewScale >= 3.0) {
      plan.step = 100.0;
    } else if (rulerTick1000 && 1000.0 * viewScale >= 3.0) {
      plan.step = 1000.0;
    } else if (rulerTick10000) {
      plan.step = 10000.0;
    } else if (rulerTick1000) {
      plan.step = 1000.0;
    } else if (rulerTick100) {
      plan.step = 100.0;
    }
  }
  if (!(plan.step > 0.0)) return;

  const CanvasRect& corner = layout.rulerCorner;
  if (const auto fill = solidBrush(inputFieldColor())) {
    fillRect(top, *fill);
    fillRect(right, *fill);
    fillRect(corner, *fill);
  }
  if (const auto border = solidBrush(borderColor())) {
    strokeRoundedRect(roundedRect(top, 0.0f), *border, 1.0f);
    strokeRoundedRect(roundedRect(right, 0.0f), *border, 1.0f);
    strokeRoundedRect(roundedRect(corner, 0.0f), *border, 1.0f);
  }
  drawText(plan.inch ? "IN" : "MM", corner, smallFormat.get(), textColor(),
           platform::TextAlignment::Center);

  const auto ink = solidBrush(textMutedColor());
  if (!ink) return;
  const CanvasRect& canvas = layout.canvas;
  const double s = plan.step;

  const double cx = (canvas.left + canvas.right) / 2.0;
  const double firstX = s * std::ceil(((canvas.left - cx) / viewScale + viewCentre.x) / s - 1e-10);
  const double lastX = (canvas.right - cx) / viewScale + viewCentre.x + s / 4.0;
  forEachTick(plan, firstX, lastX, [&](double value, TickLook look) {
    const float x = static_cast<float>((value - viewCentre.x) * viewScale + cx);
    if (std::isfinite(x))
      drawLine({x, top.bottom - look.length}, {x, top.bottom}, *ink, look.stroke);
  });

  const double cy = (canvas.top + canvas.bottom) / 2.0;
  const double firstY =
      s * std::ceil((viewCentre.y - (canvas.bottom - cy) / viewScale) / s - 1e-10);
  const double lastY = viewCentre.y - (canvas.top - cy) / viewScale + s / 4.0;
  forEachTick(plan, firstY, lastY, [&](double value, TickLook look) {
    const float y = static_cast<float>(cy - (value - viewCentre.y) * viewScale);
    if (std::isfinite(y))
      drawLine({right.left, y}, {right.left + look.length, y}, *ink, look.stroke);
  });
}

}  // namespace kv::ui
