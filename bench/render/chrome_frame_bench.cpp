// A full window chrome frame at 1500 x 920 (flyout open, five suggestions, the import card,
// rulers, a split view with its VIEW CONTROL panel and 30 document tabs), and the chrome of the
// program's own window as it opens, empty, in frames per second on one core; beside each the
// very primitives of that frame, taken from the painter's trace, sent straight to Cairo and
// Pango with their text layouts made once, as the floor. Then the rulers alone at the tick bound
// (25,000 ticks per bar) against the same lines in plain Cairo.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/feeds/notice_controller.h"
#include "app/shell/layout/layout.h"
#include "app/shell/split_view_state.h"
#include "app/shell/theme/ui_theme.h"
#include "bench/render/chrome_bench_support.h"
#include "document/document.h"
#include "platform/text/private_font_collection.h"
#include "render/chrome/icon_shapes.h"
#include "render/chrome/panels/chrome_frame.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"
#include "tests/support/recording_window_host.h"

namespace {

using kv::ui::DrawKind;
using kv::ui::DrawRecord;

constexpr int kWidth = kv::bench::kChromeWidth;
constexpr int kHeight = kv::bench::kChromeHeight;
constexpr int kTabs = 30;
using BenchWindow = kv::bench::ChromeBenchWindow;

// Everything a busy frame shows.
struct BusyWindow {
  // Fills the frame with pointers to sibling members, so a copied or moved BusyWindow would still
  // point into the old object. The layout must be built first, because the tab rectangles are cut
  // from its strip.
  BusyWindow() {
    layout.build(kWidth, kHeight, 1.0f, 1.0f, 3, true);
    split.mode = kv::ui::SplitViewState::kVertical;
    split.viewsPopoverOpen = true;
    frame.layout = &layout;
    frame.document = &document;
    frame.splitView = &split;
    frame.statusMessage = "Ready";
    frame.messageLine = "Command: L";
    frame.suggestions = {"LINE", "LAYER", "LAYERDELETE", "LENGTHEN", "LIST"};
    frame.hoveredSuggestion = "LAYER";
    frame.hoveredCommand = "DELETE";
    frame.cursorX = 1234.5f;
    frame.cursorY = -42.25f;
    frame.viewScale = 0.35;
    frame.gridVisible = true;
    frame.rulersVisible = true;
    notices.upsertLocalNotice("update-ready", "Update", "Version 2.0.0");
    frame.notices = &notices;
    frame.importProgress = kv::ui::ImportProgressView{.visible = true,
                                                      .fraction = 0.4f,
                                                      .done = 4,
                                                      .total = 10,
                                                      .workers = 4,
                                                      .message = "Decoding entities"};
    const kv::platform::CanvasRect& strip = layout.tabStrip;
    // Keeps 80 pixels free at the right end and shares out the rest: a strip 1280 wide gives 40
    // per tab, drawn 36 wide with a gap of 4.
    const float tabWidth = (strip.width() - 80.0f) / kTabs;
    for (int i = 0; i < kTabs; ++i) {
      const float left = strip.left + tabWidth * static_cast<float>(i);
      // Varies the states across the row: the fourth tab is active, every fourth tab from the
      // first is dirty (8 of 30), and the eighth shows its close button.
      frame.documentTabs.tabs.push_back(
          {.id = static_cast<std::uint64_t>(i + 1),
           .title = "Drawing " + std::to_string(i + 1),
           .rect = {left, strip.top, left + tabWidth - 4, strip.bottom},
           .active = i == 3,
           .dirty = i % 4 == 0,
           .highlighted = true,
           .closeShown = i == 7});
    }
    // Lies in the 80 pixels kept free: the last tab ends 84 pixels before the strip's right edge,
    // and this button starts 70 before it.
    frame.documentTabs.newTabRect = {strip.right - 70, strip.top, strip.right - 40, strip.bottom};
  }

  kv::ui::Layout layout;
  kv::Document document;
  kv::ui::SplitViewState split;
  kv::ui_common::live_notice::Controller notices;
  // Declared last, so it is destroyed before the layout, document, split state and notices it
  // points to.
  kv::ui::ChromeFrame frame;
};

// Uses the steady clock, which adjustments to the system time do not move.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor: a trace's primitives in plain Cairo and Pango, each text laid out once.
class PlainReplay {
 public:
  // Prepares one slot in layouts_ per record, so that draw() can pair the two by index. All
  // shaping set-up happens here, outside the timed frames.
  PlainReplay(const kv::ui::UiRenderer& renderer, const std::vector<DrawRecord>& records,
              const std::string& logoFile)
      : records_(records),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)),
        cr_(cairo_create(surface_)),
        logo_(cairo_image_surface_create_from_png(logoFile.c_str())) {
    PangoContext* context = renderer.fontRuntime.collection()->createContext();
    // Set before any layout is made, so that font choice and shaping for every text follow Korean.
    pango_context_set_language(context, pango_language_from_string("ko-KR"));
    for (const DrawRecord& record : records_) {
      if (record.kind != DrawKind::Text) {
        // The null placeholder keeps layouts_[i] matched to records_[i]. Skipping the push would
        // shift every later text onto the wrong record.
        layouts_.push_back(nullptr);
        continue;
      }
      const bool title = record.format == kv::ui::TraceFormat::Title;
      const bool body = record.format == kv::ui::TraceFormat::Body;
      // Titles are 17 bold and body text 13 normal. Everything else is 10.5, bold only for
      // SmallBold.
      const bool bold = title || record.format == kv::ui::TraceFormat::SmallBold;
      const PangoAlignment alignment =
          record.alignment == kv::platform::TextAlignment::Center     ? PANGO_ALIGN_CENTER
          : record.alignment == kv::platform::TextAlignment::Trailing ? PANGO_ALIGN_RIGHT
                                                                      : PANGO_ALIGN_LEFT;
      // The record's width is passed as the wrap width, which is also what centre and right
      // alignment are measured against.
      PangoLayout* layout = kv::bench::plainTextLayout(context, renderer.uiFamilyName,
                                                       title  ? 17.0
                                                       : body ? 13.0
                                                              : 10.5,
                                                       bold, record.text, record.rect.width(),
                                                       renderer.uiLetterSpacing, alignment);
      layouts_.push_back(layout);
    }
    g_object_unref(context);
  }
  ~PlainReplay() {
    // Slots of records other than text are null, and g_object_unref must not be given null.
    for (PangoLayout* layout : layouts_)
      if (layout) g_object_unref(layout);
    cairo_surface_destroy(logo_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  void draw() {
    // A Transform record replaces the whole matrix, so the last one of a frame would otherwise
    // still apply to the next frame's background and first records.
    cairo_identity_matrix(cr_);
    cairo_set_source_rgb(cr_, 0.96, 0.95, 0.92);
    // Covers the previous frame, so that repeated replays do not pile translucent colours on each
    // other.
    cairo_paint(cr_);
    for (std::size_t i = 0; i < records_.size(); ++i)
      drawRecord(records_[i], layouts_[i]);
    cairo_surface_flush(surface_);
  }

 private:
  void setColor(const kv::platform::CanvasColor& c) {
    cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha);
  }
  // Starts from an empty path, because drawing a text leaves a current point behind that a save
  // and restore does not remove.
  void rect(const kv::platform::CanvasRect& r) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
  }
  void roundedRect(const kv::platform::CanvasRect& r, double radius) {
    kv::bench::plainRoundedRectPath(cr_, r, radius);
  }
  // Draws a unit circle under a scaled matrix. The matrix is restored before the caller strokes,
  // so the outline keeps an even width instead of being stretched with the ellipse. Width and
  // height must not be 0, since Cairo rejects such a scale.
  void ellipse(const kv::platform::CanvasRect& r) {
    cairo_new_path(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    cairo_scale(cr_, r.width() / 2.0, r.height() / 2.0);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr_);
  }
  // Rebuilds the recorded path verb by verb without painting it. A cubic takes its two control
  // points first and its end point last, the order cairo_curve_to expects.
  void path(const kv::platform::VectorPath& p) {
    cairo_new_path(cr_);
    for (const kv::platform::PathElement& e : p.elements()) {
      switch (e.verb) {
        case kv::platform::PathVerb::MoveTo:
          cairo_move_to(cr_, e.x1, e.y1);
          break;
        case kv::platform::PathVerb::LineTo:
          cairo_line_to(cr_, e.x1, e.y1);
          break;
        case kv::platform::PathVerb::CubicTo:
          cairo_curve_to(cr_, e.x1, e.y1, e.x2, e.y2, e.x3, e.y3);
          break;
        case kv::platform::PathVerb::Close:
          cairo_close_path(cr_);
          break;
      }
    }
  }

  // Paints one record. The layout is null unless the record is a text. Each shape case builds its
  // path before it fills or strokes, and both of those empty the path again.
  void drawRecord(const DrawRecord& r, PangoLayout* layout) {
    switch (r.kind) {
      // Paints nothing, yet the record still counts in the primitives counter, which is the length
      // of the trace.
      case DrawKind::Step:
        break;
      case DrawKind::FillRect:
        rect(r.rect);
        setColor(r.color);
        cairo_fill(cr_);
        break;
      case DrawKind::FillRoundedRect:
        roundedRect(r.rect, r.radius);
        setColor(r.color);
        cairo_fill(cr_);
        break;
      case DrawKind::StrokeRoundedRect:
        roundedRect(r.rect, r.radius);
        setColor(r.color);
        cairo_set_line_width(cr_, r.stroke);
        cairo_stroke(cr_);
        break;
      case DrawKind::FillEllipse:
        ellipse(r.rect);
        setColor(r.color);
        cairo_fill(cr_);
        break;
      case DrawKind::StrokeEllipse:
        ellipse(r.rect);
        setColor(r.color);
        cairo_set_line_width(cr_, r.stroke);
        cairo_stroke(cr_);
        break;
      case DrawKind::Line:
        cairo_new_path(cr_);
        cairo_move_to(cr_, r.rect.left, r.rect.top);
        cairo_line_to(cr_, r.rect.right, r.rect.bottom);
        setColor(r.color);
        cairo_set_line_width(cr_, r.stroke);
        cairo_stroke(cr_);
        break;
      case DrawKind::FillPath:
        path(r.path);
        setColor(r.color);
        cairo_fill(cr_);
        break;
      case DrawKind::StrokePath:
        path(r.path);
        setColor(r.color);
        cairo_set_line_width(cr_, r.stroke);
        cairo_stroke(cr_);
        break;
      case DrawKind::Text: {
        int height = 0;
        // The layout's own height is needed to centre it vertically: a text 14 high in a box from
        // 10 to 40 starts at 10 + (30 - 14) / 2 = 18. Horizontal alignment is already part of the
        // layout.
        pango_layout_get_pixel_size(layout, nullptr, &height);
        cairo_save(cr_);
        rect(r.rect);
        // Clipping consumes the rectangle's path, so the text position has to be set after it. The
        // enclosing save and restore limit the clip to this text.
        cairo_clip(cr_);
        setColor(r.color);
        cairo_move_to(cr_, r.rect.left, r.rect.top + (r.rect.height() - height) / 2.0);
        pango_cairo_show_layout(cr_, layout);
        cairo_restore(cr_);
        break;
      }
      case DrawKind::Icon:
        drawIcon(r);
        break;
      case DrawKind::Bitmap:
        cairo_save(cr_);
        cairo_translate(cr_, r.rect.left, r.rect.top);
        // Treats the logo as 40 x 40 pixels: a box 30 wide scales it by 0.75. The paint call
        // reaches the whole clip, but a surface source is transparent beyond its own edges.
        cairo_scale(cr_, r.rect.width() / 40.0, r.rect.height() / 40.0);
        cairo_set_source_surface(cr_, logo_, 0, 0);
        cairo_paint(cr_);
        cairo_restore(cr_);
        break;
      // Leaves a saved state open until the matching PopClip, so pushes and pops in the trace must
      // balance. Nested clips intersect.
      case DrawKind::PushClip:
        cairo_save(cr_);
        rect(r.rect);
        cairo_clip(cr_);
        break;
      // Restores the whole state saved at the push, not just the clip: a matrix set by a Transform
      // in between is undone as well.
      case DrawKind::PopClip:
        cairo_restore(cr_);
        break;
      case DrawKind::Transform: {
        const kv::platform::CanvasTransform& t = r.transform;
        cairo_matrix_t m;
        // Cairo takes the matrix column by column, so yx comes before xy; swapping them would turn
        // rotations the other way.
        cairo_matrix_init(&m, t.xx, t.yx, t.xy, t.yy, t.x0, t.y0);
        // Replaces the current matrix instead of multiplying into it, so each recorded transform
        // stands by itself.
        cairo_set_matrix(cr_, &m);
        break;
      }
    }
  }

  // Fits the icon into a centred square of 80 percent of the shorter side. A box of 30 x 20 gives
  // a side of 16, inset by 7 at the left and 2 at the top.
  void drawIcon(const DrawRecord& r) {
    const kv::ui::IconShape shape = kv::ui::iconShape(r.icon);
    const double side = 0.8 * std::min(r.rect.width(), r.rect.height());
    const double left = r.rect.left + (r.rect.width() - side) / 2.0;
    const double top = r.rect.top + (r.rect.height() - side) / 2.0;
    cairo_new_path(cr_);
    kv::bench::addPlainIconPath(cr_, shape, left, top, side);
    setColor(r.color);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr_, r.stroke);
    cairo_stroke(cr_);
    // The cap is lasting context state. Without this reset, lines drawn after an icon would gain
    // round ends.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  }

  // A reference, not a copy: the trace must outlive this object, as the one in compare() does.
  const std::vector<DrawRecord>& records_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
  // Cairo returns an error surface rather than null when the PNG cannot be read, so destroying it
  // is valid in either case.
  cairo_surface_t* logo_;
  std::vector<PangoLayout*> layouts_;
};

// One frame of the window's chrome as the program paints it: the background, then the chrome.
void drawChromeFrame(kv::ui::UiRenderer& renderer, const kv::ui::ChromeFrame& frame) {
  renderer.beginDraw();
  renderer.target()->clear(kv::ui::colorWithAlpha(kv::ui::livePalette().windowBackground, 1.0f));
  renderer.drawWindowChrome(frame);
  renderer.endDraw();
}

// Runs `ours` for the benchmark's iterations, then the same count of the floor's frames.
template <typename Ours>
void compare(benchmark::State& state, kv::ui::UiRenderer& renderer, Ours&& ours,
             const std::string& logoFile) {
  kv::ui::DrawTrace trace;
  // Records a single frame. The trace is detached again before the warm-up and the timed frames,
  // so these neither pay for recording nor add to the records the floor replays.
  renderer.drawTrace = &trace;
  ours();
  renderer.drawTrace = nullptr;
  ours();  // warm: fonts, glyph caches, brushes
  double oursSeconds = 0.0;
  for (auto _ : state) {
    // The clock covers only the call itself, added up over the iterations, so the benchmark
    // library's loop handling stays out of the figures.
    const auto start = std::chrono::steady_clock::now();
    ours();
    oursSeconds += secondsSince(start);
  }
  // Built after the timed loop from the one recorded frame. Its layouts and the untimed draw that
  // follows are left out of the floor's figure.
  PlainReplay plain(renderer, trace.records, logoFile);
  plain.draw();
  const auto start = std::chrono::steady_clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
    plain.draw();
  const double plainSeconds = secondsSince(start);
  const double frames = static_cast<double>(state.iterations());
  // For example, 200 frames in 0.4 s give 500 frames per second here and 2 ms in the next counter.
  state.counters["ours_fps"] = frames / oursSeconds;
  state.counters["ours_ms"] = 1000.0 * oursSeconds / frames;
  state.counters["plain_fps"] = frames / plainSeconds;
  // The floor's time as a share of ours: 0.5 means plain Cairo needs half the time, and values
  // above 1 mean the chrome is faster than its floor.
  state.counters["plain_over_ours_time"] = plainSeconds / oursSeconds;
  state.counters["primitives"] = static_cast<double>(trace.records.size());
}

// On failure the benchmark is already marked as skipped, so a caller only has to return. The font
// collection is checked only after initialize has succeeded.
bool ready(benchmark::State& state, kv::ui::UiRenderer& renderer, const BenchWindow& window) {
  if (renderer.initialize(&window, KV_BENCH_PROGRAM_DIR) && renderer.fontRuntime.collection())
    return true;
  state.SkipWithError("the program fonts are missing");
  return false;
}

const std::string kLogoFile = std::string(KV_BENCH_PROGRAM_DIR) + "/assets/kalvenor_logo.png";

void BM_FullChromeFrame(benchmark::State& state) {
  const BenchWindow window;
  kv::ui::UiRenderer renderer;
  if (!ready(state, renderer, window)) return;
  BusyWindow busy;
  compare(
      state, renderer, [&] { drawChromeFrame(renderer, busy.frame); }, kLogoFile);
  // Each suggestion row should leave one hit region, so five are expected. Checking after the run
  // catches a frame that dropped rows, and also regions piling up from frame to frame.
  if (busy.layout.hitRegions.size() != busy.frame.suggestions.size())
    state.SkipWithError("the autocomplete rows were not all drawn");
}
// A fixed 200 iterations keep the run length the same whatever the speed; the floor then draws the
// same number of frames.
BENCHMARK(BM_FullChromeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// The chrome of the program's window as it opens on an empty drawing: what every frame of an idle
// window costs around the canvas.
void BM_EmptyWindowChrome(benchmark::State& state) {
  // Declared before the window, so it outlives the window that refers to it.
  kv::test::RecordingWindowHost host;
  kv::ui::AppWindow window{host};
  if (!window.create()) {
    state.SkipWithError("the window could not be created");
    return;
  }
  // The window's painter looks for the program's fonts beside this program; they are in bin/.
  const BenchWindow size;
  kv::ui::UiRenderer& renderer = window.renderer;
  if (!ready(state, renderer, size)) return;
  // chromeFrame() is called inside the timed function, so assembling the frame's data counts
  // towards our time. The floor only replays the finished primitives.
  compare(
      state, renderer, [&] { drawChromeFrame(renderer, window.chromeFrame()); }, kLogoFile);
}
BENCHMARK(BM_EmptyWindowChrome)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// 1e-6 pixels per millimetre with only the 10000 mm ticks on: each bar reaches the bound.
void BM_RulersAtTheTickBound(benchmark::State& state) {
  const BenchWindow window;
  kv::ui::UiRenderer renderer;
  if (!ready(state, renderer, window)) return;
  BusyWindow busy;
  // With the finer ticks off, 10000 mm at 1e-6 pixels per millimetre puts ticks 0.01 pixel apart.
  // A bar of 1000 pixels would ask for 100,000 of them, well past the bound.
  renderer.rulerTick100 = renderer.rulerTick1000 = false;
  compare(
      state, renderer,
      [&] {
        renderer.beginDraw();
        // Only the layout of the busy window is used, and nothing is cleared between frames, so
        // the figure covers the rulers alone.
        renderer.drawRulers(busy.layout, 1e-6, {0.0, 0.0});
        renderer.endDraw();
      },
      kLogoFile);
}
BENCHMARK(BM_RulersAtTheTickBound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace

// Defines main, so this file is built as a program of its own and cannot be linked with another
// file that defines it.
BENCHMARK_MAIN();
