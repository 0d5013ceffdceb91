/*
 * Draws the interface on an off-screen canvas sized to the window. Initialisation loads the fonts,
 * makes the four text formats and binds the canvas; a frame then runs from beginDraw to endDraw.
 * The drawing methods do nothing without a canvas, and with drawTrace set they also record what
 * they drew. A canvas error found in endDraw drops the canvas with its brushes, bitmaps and kept
 * content, and the next beginDraw makes a new canvas. A generation number raised with each new
 * canvas tells the brush cache when its entries are out of date.
 */
#include "render/view/ui_renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <system_error>

#include "app/shell/theme/ui_theme.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/hash/fnv1a.h"
#include "platform/compute/worker_pool.h"
#include "platform/log/debug_output.h"
#include "platform/sysinfo/host_facts.h"
#include "render/chrome/icon_shapes.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/theme_colors.h"
#include "text/fonts/program_font_files.h"

namespace kv::ui {
namespace {

// Stands in when there is no window or it reports a DPI of 0, and is the divisor that turns DPI
// into the DIP scale.
constexpr float kDefaultDpi = 96.0f;
// Pango's weights, as the formats name them.
constexpr int kRegularWeight = 400;
constexpr int kBoldWeight = 700;
constexpr char kUiLanguage[] = "ko-KR";
// The system family the interface falls back to when neither the program's nor the named
// family can be found.
constexpr char kFallbackUiFamily[] = "sans-serif";
constexpr char kTextStatsVariable[] = "KALVENOR_TEXT_RENDER_STATS";
// The switch is read as the window program reads it, into 8 bytes with the terminator: a
// longer value does not fit and leaves statistics off.
constexpr std::size_t kMaxSwitchLength = 7;

bool textStatsSwitchOn() {
  const char* value = std::getenv(kTextStatsVariable);
  if (value == nullptr) return false;
  const std::size_t length = std::strlen(value);
  // Only the first character decides: "1" and "false" both switch statistics on, while "0", "01"
  // and an empty value leave them off.
  return length > 0 && length <= kMaxSwitchLength && value[0] != '0';
}

// The steady clock never runs backwards, so differences between two readings stay valid when the
// wall clock is changed.
std::uint64_t steadyMilliseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// Copying the bytes is the defined way to read a float's bits. Keys made from them compare
// exactly, so 0.0 and -0.0 count as different.
std::uint32_t floatBits(double value) {
  const float f = static_cast<float>(value);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

// The four words lie without padding, so equal keys have equal bytes and hash alike.
std::size_t UiRenderer::ColorKeyHash::operator()(const std::array<std::uint32_t, 4>& key) const {
  return static_cast<std::size_t>(fnv1a64(std::as_bytes(std::span(key))));
}

std::size_t UiRenderer::PathHash::operator()(const std::string& path) const {
  return static_cast<std::size_t>(fnv1a64(path));
}

// The wrap width in multiples of the text height: a box of 50 with text of 2.5 gives 20. A height
// of zero or less gives 0 instead of a division by zero.
float cadTextWrapWidth(double boxWidth, double height) {
  return height > 0.0 ? static_cast<float>(boxWidth / height) : 0.0f;
}

// No font or canvas is made yet; initialize has to run first. tickMilliseconds receives the clock
// function itself, not a reading.
UiRenderer::UiRenderer()
    : uiFamilyName(kMainDisplayFamily),
      profileRender(renderProfilingEnabled() ? 1 : 0),
      tickMilliseconds(steadyMilliseconds) {}

UiRenderer::~UiRenderer() {
  discardDeviceResources();
  // The formats draw with the program's fonts: they go before the collection does.
  bodyFormat.reset();
  smallFormat.reset();
  smallBoldFormat.reset();
  titleFormat.reset();
  textLayouts.reset(nullptr, nullptr);
}

// May run again on the same renderer, since the old formats and layouts are dropped first. The
// window is kept as a plain pointer and must outlive its use here; null is accepted and leads to a
// 1 by 1 canvas at the default DPI. The result is false when a format or the canvas cannot be
// made.
bool UiRenderer::initialize(const UiRendererWindow* window,
                            const std::filesystem::path& programFolder) {
  window_ = window;
  programFolder_ = programFolder;
  // The chrome's flyout outline is made again by the first frame after initialisation.
  flyoutOutline_.reset();
  if (window_) {
    // A window that gives no answer leaves reduceMotion as it was.
    if (const std::optional<bool> animation = window_->clientAreaAnimation())
      reduceMotion = *animation ? 0 : 1;
  }
  bodyFormat.reset();
  smallFormat.reset();
  smallBoldFormat.reset();
  titleFormat.reset();
  // The layouts hold pointers to the font runtime, so they let go before it is initialised again
  // and are bound anew afterwards.
  textLayouts.reset(nullptr, nullptr);
  // A failure is logged and counted but does not end initialisation: the formats can still come
  // from system fonts.
  if (!fontRuntime.initialize(programFolder)) {
    platform::writeDebugOutput(kFontInitFailedLine);
    ++textStats.fontInitFailures;
  }
  textLayouts.reset(&fontRuntime, &textStats);
  // saveReviewSnapshot asks for this flag. It draws on a canvas of its own and so does not depend
  // on the window canvas made at the end.
  factoriesReady_ = true;
  reportTextStats = textStatsSwitchOn() ? 1 : 0;
  lastTextStatsReportMs = steadyMilliseconds();
  // Has to come before the formats, which are created from this name.
  if (fontRuntime.collection() && !fontRuntime.uiFamilyName().empty())
    uiFamilyName = fontRuntime.uiFamilyName();

  bodyFormat = createUiTextFormat(13.0, kRegularWeight);
  smallFormat = createUiTextFormat(10.5, kRegularWeight);
  smallBoldFormat = createUiTextFormat(10.5, kBoldWeight);
  titleFormat = createUiTextFormat(17.0, kBoldWeight);
  if (!bodyFormat || !smallFormat || !smallBoldFormat || !titleFormat) return false;
  return ensureDeviceResources();
}

// Tries the current family first and the system fallback second; null means that both failed. The
// program's collection is used only when it also names an interface family.
std::unique_ptr<platform::UiTextFormat> UiRenderer::createUiTextFormat(double size, int weight) {
  const platform::PrivateFontCollection* fonts =
      fontRuntime.collection() && !fontRuntime.uiFamilyName().empty() ? fontRuntime.collection()
                                                                      : nullptr;
  std::unique_ptr<platform::UiTextFormat> format =
      platform::UiTextFormat::create(fonts, uiFamilyName, size, weight, kUiLanguage);
  if (format) return format;
  // The family that works stays the interface family, so later formats start from it.
  uiFamilyName = kFallbackUiFamily;
  // The fallback is a system family, so no private collection is passed.
  return platform::UiTextFormat::create(nullptr, uiFamilyName, size, weight, kUiLanguage);
}

bool UiRenderer::ensureDeviceResources() {
  // An existing canvas is kept whatever size or DPI the window has now; calling bindTarget
  // directly makes one at the current size.
  if (target_) return true;
  discardDeviceResources();
  const unsigned dpi = window_ ? window_->dpi() : 0;
  dpiX_ = dpiY_ = dpi == 0 ? kDefaultDpi : static_cast<float>(dpi);
  return bindTarget();
}

// The old canvas is replaced only after the new one has proved usable, so a failed allocation does
// not by itself take it away.
bool UiRenderer::bindTarget() {
  // Closing an open draw flushes its queued drawing before the canvas is exchanged.
  if (drawOpen_) endDraw();
  const auto [clientWidth, clientHeight] =
      window_ ? window_->clientSize() : std::pair<int, int>{1, 1};
  // A window with an empty client area still gets a canvas of at least one pixel each way.
  auto canvas =
      std::make_unique<platform::ImageCanvas>(std::max(clientWidth, 1), std::max(clientHeight, 1));
  if (canvas->inError()) return false;
  canvas->drawLinesWith(workers());
  target_ = std::move(canvas);
  // Makes solidBrush empty its cache at the next request.
  ++targetGeneration_;
  return true;
}

platform::WorkerPool* UiRenderer::workers() {
  if (workersTried_) return workers_.get();
  // Set before the attempt, so a single processor or a failed start is remembered and not tried
  // again with each new canvas.
  workersTried_ = true;
  const std::uint32_t processors = platform::usableProcessorCount();
  // Also catches a count of 0, where the subtraction below would wrap round to a huge number of
  // threads.
  if (processors <= 1) return nullptr;
  try {
    // One processor is left for the calling thread: 8 processors give 7 workers.
    workers_ = std::make_unique<platform::WorkerPool>(processors - 1);
  } catch (const std::system_error&) {
    // Without threads to spare the frame is drawn on the calling thread alone.
  }
  return workers_.get();
}

// Drops what hangs on the canvas; the text formats, layouts and worker pool stay.
// targetGeneration_ is not reset, so the next canvas gets a number that its predecessors did not
// have.
void UiRenderer::discardDeviceResources() {
  drawOpen_ = false;
  brushes_.clear();
  brushGeneration_ = 0;
  logoBitmap.reset();
  images_.clear();
  previews_.clear();
  reusableContent_.reset();
  reusableKey_.reset();
  target_.reset();
  gpuCompositorUsed = 0;
}

// On false no draw was opened. On true the caller ends the frame with endDraw, which does the
// flushing and the error check.
bool UiRenderer::beginDraw() {
  if (!target_ && !ensureDeviceResources()) return false;
  drawOpen_ = true;
  layoutsDeferred = false;
  // Whatever wrote the pixels between two draws (a scene mirror) is taken in first.
  target_->markDirty();
  // One unit is one DIP: pixels are DPI / 96 of them.
  target_->setTransform(dipTransform());
  return true;
}

// False means the frame is lost and has to be drawn again.
bool UiRenderer::endDraw() {
  drawOpen_ = false;
  if (!target_) return false;
  // Queued drawing reaches the pixels before anyone else (the window, a mirror) reads them.
  target_->flush();
  // Asked after the flush, because queued drawing may fail only when it is carried out.
  if (!target_->inError()) return true;
  discardDeviceResources();
  return false;
}

// For changes to the drawing, not to the window: the canvas and brushes stay, while what was
// derived from the scene is emptied. Without its key the kept content can no longer be matched to
// a request.
void UiRenderer::invalidateScene() {
  hatchSegments.clear();
  selectedSet = SelectedSetCache{};
  ++sceneGeneration_;
  reusableKey_.reset();
}

// At 144 DPI the factor is 1.5, so 10 units cover 15 pixels; at 96 DPI units and pixels coincide.
platform::CanvasTransform UiRenderer::dipTransform() const {
  return {dpiX_ / kDefaultDpi, 0.0, 0.0, dpiY_ / kDefaultDpi, 0.0, 0.0};
}

// Null only without a canvas. The shared pointer keeps a brush alive for its holder even when the
// cache is emptied in the meantime.
std::shared_ptr<const platform::SolidBrush> UiRenderer::solidBrush(platform::CanvasColor color) {
  if (!target_) return nullptr;
  if (brushGeneration_ != targetGeneration_) {
    brushes_.clear();
    brushGeneration_ = targetGeneration_;
  }
  // The key is exact, so colours that differ in the last bit of one channel get separate brushes.
  const std::array<std::uint32_t, 4> key{floatBits(color.red), floatBits(color.green),
                                         floatBits(color.blue), floatBits(color.alpha)};
  if (const auto found = brushes_.find(key); found != brushes_.end()) {
    ++brushHits_;
    return found->second;
  }
  ++brushMisses_;
  auto brush = std::make_shared<platform::SolidBrush>(color);
  // A full cache is emptied as a whole instead of choosing one entry to drop, which bounds its
  // size without tracking use.
  if (brushes_.size() >= kMaxCachedBrushes) brushes_.clear();
  brushes_.emplace(key, brush);
  return brush;
}

// Needs drawTrace to be set; the callers check it, which also spares them building the record when
// nobody traces.
void UiRenderer::trace(DrawRecord record) {
  drawTrace->records.push_back(std::move(record));
}

void UiRenderer::traceStep(std::string_view name) {
  if (drawTrace) trace({.kind = DrawKind::Step, .text = std::string(name)});
}

// Formats are told apart by address, not by size or weight, so a format made elsewhere gives None.
TraceFormat UiRenderer::traceFormatOf(const platform::UiTextFormat* format) const {
  if (format == bodyFormat.get()) return TraceFormat::Body;
  if (format == smallFormat.get()) return TraceFormat::Small;
  if (format == smallBoldFormat.get()) return TraceFormat::SmallBold;
  if (format == titleFormat.get()) return TraceFormat::Title;
  return TraceFormat::None;
}

void UiRenderer::fillRect(const platform::CanvasRect& rect, const platform::SolidBrush& brush) {
  if (!target_) return;
  target_->fillRect(rect, brush);
  // Recorded after the canvas check, so a call without a canvas leaves no record. The rectangle is
  // the caller's, before the current transform.
  if (drawTrace) trace({.kind = DrawKind::FillRect, .rect = rect, .color = brush.color()});
}

void UiRenderer::fillRoundedRect(const platform::CanvasRoundedRect& rect,
                                 const platform::SolidBrush& brush) {
  if (!target_) return;
  target_->fillRoundedRect(rect, brush);
  if (drawTrace)
    trace({.kind = DrawKind::FillRoundedRect,
           .rect = rect.rect,
           .radius = rect.radiusX,
           .color = brush.color()});
}

void UiRenderer::strokeRoundedRect(const platform::CanvasRoundedRect& rect,
                                   const platform::SolidBrush& brush, float width) {
  if (!target_) return;
  target_->strokeRoundedRect(rect, brush, width);
  if (drawTrace)
    trace({.kind = DrawKind::StrokeRoundedRect,
           .rect = rect.rect,
           .radius = rect.radiusX,
           .color = brush.color(),
           .stroke = width});
}

namespace {

platform::CanvasRect ellipseBounds(const platform::CanvasEllipse& e) {
  return {e.center.x - e.radiusX, e.center.y - e.radiusY, e.center.x + e.radiusX,
          e.center.y + e.radiusY};
}

// The box of the control points, which encloses a curve but may be larger. From (0, 0) through (0,
// 10) and (10, 10) to (10, 0) it reaches 10, while the curve itself only gets to 7.5.
platform::CanvasRect pathBounds(const platform::VectorPath& path) {
  // Without a point the limits would stay infinite.
  if (path.empty()) return {};
  double left = std::numeric_limits<double>::infinity();
  double top = left;
  double right = -left;
  double bottom = -left;
  const auto take = [&](double x, double y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  };
  for (const platform::PathElement& e : path.elements()) {
    // Closing returns to a point already counted.
    if (e.verb == platform::PathVerb::Close) continue;
    take(e.x1, e.y1);
    if (e.verb == platform::PathVerb::CubicTo) {
      take(e.x2, e.y2);
      take(e.x3, e.y3);
    }
  }
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
          static_cast<float>(bottom)};
}

}  // namespace

void UiRenderer::fillEllipse(const platform::CanvasEllipse& ellipse,
                             const platform::SolidBrush& brush) {
  if (!target_) return;
  target_->fillEllipse(ellipse, brush);
  if (drawTrace)
    trace({.kind = DrawKind::FillEllipse, .rect = ellipseBounds(ellipse), .color = brush.color()});
}

void UiRenderer::strokeEllipse(const platform::CanvasEllipse& ellipse,
                               const platform::SolidBrush& brush, float width) {
  if (!target_) return;
  target_->strokeEllipse(ellipse, brush, width);
  if (drawTrace)
    trace({.kind = DrawKind::StrokeEllipse,
           .rect = ellipseBounds(ellipse),
           .color = brush.color(),
           .stroke = width});
}

void UiRenderer::drawLine(platform::CanvasPoint from, platform::CanvasPoint to,
                          const platform::SolidBrush& brush, float width) {
  if (!target_) return;
  target_->drawLine(from, to, brush, width);
  // The rectangle carries the two end points in drawing order, so its left may lie to the right of
  // its right.
  if (drawTrace)
    trace({.kind = DrawKind::Line,
           .rect = {from.x, from.y, to.x, to.y},
           .color = brush.color(),
           .stroke = width});
}

void UiRenderer::fillPath(const platform::VectorPath& path, platform::CanvasColor color) {
  if (!target_) return;
  target_->fillPath(path, color);
  // The walk over the path for its box is paid only while tracing.
  if (drawTrace)
    trace({.kind = DrawKind::FillPath, .rect = pathBounds(path), .color = color, .path = path});
}

void UiRenderer::strokePath(const platform::VectorPath& path, platform::CanvasColor color,
                            float width) {
  if (!target_) return;
  target_->strokePath(path, width, color);
  if (drawTrace)
    trace({.kind = DrawKind::StrokePath,
           .rect = pathBounds(path),
           .color = color,
           .stroke = width,
           .path = path});
}

void UiRenderer::drawBitmap(const platform::CanvasBitmap& bitmap,
                            const platform::CanvasRect& destination, double opacity) {
  if (!target_) return;
  target_->drawBitmap(bitmap, destination, opacity);
  if (drawTrace) trace({.kind = DrawKind::Bitmap, .rect = destination});
}

// The caller must match it with popClip before the frame ends, or later drawing stays clipped.
void UiRenderer::pushClip(const platform::CanvasRect& rect) {
  if (!target_) return;
  target_->pushAxisAlignedClip(rect);
  if (drawTrace) trace({.kind = DrawKind::PushClip, .rect = rect});
}

void UiRenderer::popClip() {
  if (!target_) return;
  target_->popClip();
  if (drawTrace) trace({.kind = DrawKind::PopClip});
}

platform::CanvasTransform UiRenderer::transform() const {
  return target_ ? target_->transform() : platform::CanvasTransform{};
}

// Handed on as given, without the DIP scale: a caller who wants to keep that has to build on
// transform() or dipTransform().
void UiRenderer::setTransform(const platform::CanvasTransform& transform) {
  if (!target_) return;
  target_->setTransform(transform);
  if (drawTrace) trace({.kind = DrawKind::Transform, .transform = transform});
}

void UiRenderer::drawText(std::string_view text, const platform::CanvasRect& rect,
                          platform::UiTextFormat* format, platform::CanvasColor color,
                          platform::TextAlignment alignment) {
  if (text.empty() || !target_ || !format) return;
  // The formats are shared between calls, so the alignment is set each time and none is left over
  // from the previous text.
  format->setAlignment(alignment);
  const std::shared_ptr<const platform::SolidBrush> brush = solidBrush(color);
  format->draw(*target_, text, rect, brush->color(), uiLetterSpacing);
  if (drawTrace)
    trace({.kind = DrawKind::Text,
           .rect = rect,
           .color = color,
           .text = std::string(text),
           .format = traceFormatOf(format),
           .alignment = alignment});
}

void UiRenderer::drawSurface(const platform::CanvasRect& rect, float radius, bool active,
                             bool card) {
  if (rect.isEmpty() || !target_) return;
  // Active wins over card for both fill and border; a plain panel gets no border at all.
  const platform::CanvasColor fill =
      active ? accentBackgroundColor() : (card ? cardFillColor() : panelFillColor());
  if (const auto brush = solidBrush(fill)) fillRoundedRect(roundedRect(rect, radius), *brush);

  std::optional<platform::CanvasColor> border;
  if (active) {
    border = colorWithAlpha(livePalette().accent, 0.58f);
  } else if (card) {
    border = colorWithAlpha(livePalette().border, 0.30f);
  }
  // A stroke one unit wide lies half on each side of its line. Moving the line in by 0.5 keeps it
  // inside the rectangle, and the corner radius shrinks by the same amount, from 8 to 7.5.
  const platform::CanvasRect inset{rect.left + 0.5f, rect.top + 0.5f, rect.right - 0.5f,
                                   rect.bottom - 0.5f};
  if (!border || inset.isEmpty()) return;
  if (const auto brush = solidBrush(*border))
    strokeRoundedRect(roundedRect(inset, std::max(radius - 0.5f, 1.0f)), *brush, 1.0f);
}

void UiRenderer::drawCardSurface(const platform::CanvasRect& rect, float radius) {
  drawSurface(rect, radius, false, true);
}

// An input-field box with a centred label: the panels' value fields and plain buttons.
void UiRenderer::drawFieldBox(const platform::CanvasRect& rect, float radius, float outline,
                              std::string_view text) {
  if (const auto fill = solidBrush(inputFieldColor()))
    fillRoundedRect(roundedRect(rect, radius), *fill);
  // Unlike in drawSurface the line is not moved in, so half of the outline lies outside the
  // rectangle.
  if (const auto border = solidBrush(borderColor()))
    strokeRoundedRect(roundedRect(rect, radius), *border, outline);
  drawText(text, rect, smallFormat.get(), textColor(), platform::TextAlignment::Center);
}

// The icon is fitted into a square of 0.8 times the shorter side, centred and then shifted by dx
// and dy. A rectangle of 40 by 20 gives a side of 16, starting 12 from the left and 2 from the
// top.
void UiRenderer::drawIcon(std::uint32_t id, const platform::CanvasRect& rect,
                          platform::CanvasColor color, float strokeWidth, float dx, float dy) {
  if (id == kNoIcon || !target_) return;
  const IconShape shape = iconShape(id);
  const float w = std::max(rect.width(), 1.0f);
  const float h = std::max(rect.height(), 1.0f);
  float shorter = std::min(w, h);
  // Written as a negation so that a NaN size is caught as well.
  if (!(shorter > 0.0f)) shorter = 1.0f;
  const float side = 0.8f * shorter;
  const float left = rect.left + (w - side) / 2.0f + dx;
  const float top = rect.top + (h - side) / 2.0f + dy;
  const auto brush = solidBrush(color);
  if (!brush) return;
  // One record stands for the whole icon: the strokes below go straight to the canvas and add none
  // of their own.
  if (drawTrace)
    trace(
        {.kind = DrawKind::Icon, .rect = rect, .color = color, .stroke = strokeWidth, .icon = id});
  // The segments are drawn one by one, and round caps close the notch where two of them meet.
  const platform::StrokeStyle round{platform::LineCap::Round, platform::LineJoin::Round, 10.0};
  for (std::size_t i = 0; i < shape.segmentCount; ++i) {
    const IconSegment& s = shape.segments[i];
    target_->drawLine({left + side * s.x0, top + side * s.y0},
                      {left + side * s.x1, top + side * s.y1}, *brush, strokeWidth, round);
  }
  for (std::size_t i = 0; i < shape.circleCount; ++i) {
    const IconCircle& c = shape.circles[i];
    target_->strokeEllipse({{left + side * c.cx, top + side * c.cy}, side * c.r, side * c.r},
                           *brush, strokeWidth, round);
  }
}

}  // namespace kv::ui
