// Every canvas overlay on at once over a 1920 x 1080 pane (guides, compass, an extents frame
// larger than the pane, the print preview frame, a crossing window, two clip boundaries, a
// five-point command preview, the snap marker, the gumball and a two-line text preview with its
// caret), painted by drawCanvasOverlays, in milliseconds against the 2 ms target. Beside it, in
// the same run, the floor: the same marks drawn with plain Cairo and Pango calls, their layouts
// made once.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/shell/layout/layout.h"
#include "bench/render/screen_bench_painter.h"
#include "platform/text/private_font_collection.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/interaction_overlay.h"
#include "render/screen/scene/overlay_marks.h"
#include "render/view/ui_renderer.h"

namespace {

using kv::bench::kScreenHeight;
using kv::bench::kScreenWidth;
using kv::bench::ScreenBenchWindow;

using kv::platform::CanvasPoint;

// Published only as the target_ms counter. The measured time is not compared with it here, so a
// slower run still completes normally.
constexpr double kTargetMs = 2.0;

// Both sides of the comparison start from this one value: the painter receives it directly, and
// the floor receives the marks derived from it. Coordinates are canvas pixels with y growing
// downwards.
kv::ui::InteractionOverlay everyOverlay() {
  kv::ui::InteractionOverlay o;
  o.guideLines = {{{0, 300}, {kScreenWidth, 300}, false}, {{700, 0}, {700, kScreenHeight}, true}};
  o.angleCompass = true;
  o.compassCentre = {900, 500};
  o.compassBaseTip = {942, 500};
  // The offset from the centre is (30, -30), which is 45 degrees upwards and about 42 pixels long,
  // so it agrees with the angle below and with the 42 pixel base arm.
  o.compassCurrentTip = {930, 470};
  o.compassAngleDegrees = 45.0;
  o.extentsFrame = true;
  o.extentsRect = {-400, -300, 2400, 1500};
  o.printFrame = true;
  o.printPreview = true;
  o.printRect = {120, 80, 1780, 1000};
  o.selectionWindow = true;
  o.selectionCrossing = true;
  o.selectionRect = {400, 300, 1200, 800};
  o.clipBoundaries = {
      {{{200, 200}, {500, 180}, {560, 420}, {240, 460}}, true, true},
      {{{1300, 600}, {1500, 620}, {1450, 800}, {1350, 820}, {1280, 700}}, false, false}};
  // Each segment starts where the previous one ends, so four segments join five points. The last
  // end, (1010, 720), is also the snap point.
  o.previewSegments = {{{600, 600}, {700, 650}},
                       {{700, 650}, {820, 610}},
                       {{820, 610}, {900, 700}},
                       {{900, 700}, {1010, 720}}};
  o.rubberBand = true;
  o.snapMarker = true;
  o.snapPoint = {1010, 720};
  o.snapKind = 2;
  o.gumball = true;
  o.gumballCentre = {1400, 300};
  o.gumballXTip = {1480, 300};
  o.gumballYTip = {1400, 220};
  o.gumballHot = 3;
  o.gumballStepMm = 250;
  o.textPreview = true;
  o.textMultiline = true;
  o.caretVisible = true;
  o.textAnchor = {300, 900};
  // The escaped backslash leaves the two characters \P in the string, the MTEXT paragraph break
  // that starts the second line. The Hangul makes the text need more than Latin glyphs.
  o.previewText = "Overlay preview 미리보기\\Psecond line";
  // Twelve characters in, after "Overlay prev". Everything before it is ASCII, so bytes and
  // characters give the same position.
  o.caretIndex = 12;
  o.textHeightPixels = 24;
  o.boxWidthPixels = 420;
  // About 11.5 degrees. The overlay takes radians, while the CAD text mark carries degrees, which
  // draw() converts back for Cairo.
  o.textRotationRadians = 0.2;
  return o;
}

// The floor: each mark straight through Cairo, labels and the CAD text as Pango layouts made
// before the first frame.
class PlainOverlays {
 public:
  // Walks the marks once and stores one layout for each label or CAD text, in mark order. draw()
  // relies on that order, because a layout carries no link back to its mark.
  PlainOverlays(const kv::ui::UiRenderer& renderer, std::vector<kv::ui::OverlayMark> marks)
      : marks_(std::move(marks)),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kScreenWidth, kScreenHeight)),
        cr_(cairo_create(surface_)) {
    PangoContext* context = renderer.fontRuntime.collection()->createContext();
    for (const kv::ui::OverlayMark& mark : marks_) {
      if (const auto* label = std::get_if<kv::ui::OverlayLabel>(&mark)) {
        layouts_.push_back(layout(context, renderer.uiFamilyName, 10.5, label->text));
      } else if (const auto* text = std::get_if<kv::ui::OverlayCadText>(&mark)) {
        layouts_.push_back(layout(context, "NanumGothic", text->height, text->text));
      }
    }
    // Each layout holds its own reference to the context, so this one can be dropped once the
    // layouts exist.
    g_object_unref(context);
  }
  ~PlainOverlays() {
    for (PangoLayout* layout : layouts_)
      g_object_unref(layout);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  // Replays the marks in order, so later ones cover earlier ones. The surface is not cleared
  // first, and each frame blends over the one before.
  void draw() {
    // Restarts with each frame. Both text branches must advance it exactly once per mark, or every
    // later text would show the wrong layout.
    std::size_t nextLayout = 0;
    for (const kv::ui::OverlayMark& mark : marks_) {
      std::visit(
          [&](const auto& m) {
            using Mark = std::decay_t<decltype(m)>;
            setColor(m.colour);
            if constexpr (std::is_same_v<Mark, kv::ui::OverlayLine>) {
              cairo_move_to(cr_, m.from.x, m.from.y);
              cairo_line_to(cr_, m.to.x, m.to.y);
              stroke(m.width);
            } else if constexpr (std::is_same_v<Mark, kv::ui::OverlayRect>) {
              cairo_rectangle(cr_, m.rect.left, m.rect.top, m.rect.width(), m.rect.height());
              paint(m.strokeWidth);
            } else if constexpr (std::is_same_v<Mark, kv::ui::OverlayCircle>) {
              // A label's move_to leaves a current point behind, since cairo_restore does not
              // restore the path. Without a new sub-path the arc would be joined to that point by
              // a line.
              cairo_new_sub_path(cr_);
              cairo_arc(cr_, m.centre.x, m.centre.y, m.radius, 0.0, 2.0 * std::numbers::pi);
              paint(m.strokeWidth);
            } else if constexpr (std::is_same_v<Mark, kv::ui::OverlayPolygon>) {
              for (const CanvasPoint p : m.points)
                cairo_line_to(cr_, p.x, p.y);
              cairo_close_path(cr_);
              paint(m.strokeWidth);
            } else if constexpr (std::is_same_v<Mark, kv::ui::OverlayLabel>) {
              // A Cairo clip can only shrink until the state is restored, so the save keeps this
              // label's clip from cutting off the marks after it.
              cairo_save(cr_);
              cairo_rectangle(cr_, m.rect.left, m.rect.top, m.rect.width(), m.rect.height());
              cairo_clip(cr_);
              cairo_move_to(cr_, m.rect.left, m.rect.top);
              pango_cairo_show_layout(cr_, layouts_[nextLayout++]);
              cairo_restore(cr_);
            } else {
              cairo_save(cr_);
              // Moves the origin to the top of the text, since Pango draws downwards from there:
              // an anchor at y 900 with height 24 starts at 876. The rotation that follows turns
              // about this raised point.
              cairo_translate(cr_, m.anchor.x, m.anchor.y - m.height);
              cairo_rotate(cr_, m.rotationDegrees * std::numbers::pi / 180.0);
              cairo_move_to(cr_, 0, 0);
              pango_cairo_show_layout(cr_, layouts_[nextLayout++]);
              cairo_restore(cr_);
            }
          },
          mark);
    }
    // Counterpart of the flush in the painter's timed loop, so both sides finish their pending
    // drawing within each frame.
    cairo_surface_flush(surface_);
  }

 private:
  // Returns a layout the caller must unref. The size is absolute, in device units times
  // PANGO_SCALE (10.5 becomes 10752), so font resolution does not scale it.
  static PangoLayout* layout(PangoContext* context, const std::string& family, double size,
                             const std::string& text) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family.c_str());
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
  }
  void setColor(kv::platform::CanvasColor c) {
    cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha);
  }
  void stroke(double width) {
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
  }
  // A positive width outlines the current path; zero or less fills it. Either way the path is
  // consumed, and the colour must already be set.
  void paint(float strokeWidth) {
    if (strokeWidth > 0.0f) {
      stroke(strokeWidth);
    } else {
      cairo_fill(cr_);
    }
  }

  std::vector<kv::ui::OverlayMark> marks_;
  std::vector<PangoLayout*> layouts_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EveryOverlayOn(benchmark::State& state) {
  const ScreenBenchWindow window;
  kv::ui::UiRenderer renderer;
  if (!renderer.initialize(&window, KV_BENCH_PROGRAM_DIR) || !renderer.fontRuntime.collection() ||
      !renderer.beginDraw()) {
    state.SkipWithError("no fonts or no target");
    return;
  }
  kv::ui::Layout layout;
  layout.canvas = {0, 0, kScreenWidth, kScreenHeight};
  const kv::ui::InteractionOverlay overlay = everyOverlay();
  // Valid only because beginDraw succeeded above; the reference is kept for the whole loop.
  kv::platform::ImageCanvas& target = *renderer.target();
  const auto oursStart = std::chrono::steady_clock::now();
  for (auto _ : state) {
    renderer.drawCanvasOverlays(layout, overlay);
    target.flush();
  }
  const double oursSeconds = secondsSince(oursStart);

  // Built from the same overlay and pane, outside both timed loops, so the floor's time covers
  // drawing alone.
  const std::vector<kv::ui::OverlayMark> marks = kv::ui::canvasOverlayMarks(
      overlay, layout.canvas,
      {kv::ui::textColor(), kv::ui::textMutedColor(), kv::ui::accentColor()}, renderer.textLayouts);
  PlainOverlays floor(renderer, marks);
  // An untimed frame, so glyphs are already rasterised and cached when the floor's clock starts.
  floor.draw();
  const auto floorStart = std::chrono::steady_clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
    floor.draw();
  const double floorSeconds = secondsSince(floorStart);
  const auto frames = static_cast<double>(state.iterations());
  state.counters["marks"] = static_cast<double>(marks.size());
  state.counters["cairo_floor_ms"] = frames > 0 ? 1e3 * floorSeconds / frames : 0.0;
  // Both totals cover the same number of frames, so their ratio is the cost per frame relative to
  // the floor: 3.0 means the painter takes three times as long.
  state.counters["x_floor"] = floorSeconds > 0 ? oursSeconds / floorSeconds : 0.0;
  state.counters["target_ms"] = kTargetMs;
}

BENCHMARK(BM_EveryOverlayOn)->Unit(benchmark::kMillisecond);

}  // namespace
