// Review snapshots: the view mapping of one snapshot, its four drawing callbacks on an image
// canvas, and the snapshot written as a PNG through a staged file beside its path.
#include "render/view/review_snapshot.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <system_error>

#include "core/diagnostics/fail_with_reason.h"
#include "core/io/staged_output_path.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"
#include "platform/gfx/canvas.h"
#include "render/chrome/theme_colors.h"
#include "render/core/core_scene_renderer.h"
#include "render/core/render_backend.h"
#include "render/core/use_document_font_folder.h"
#include "render/screen/mapped_path.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

// Pixels left free on each side of the tighter axis.
constexpr double kSnapshotBorderPixels = 32.0;
// In drawing units, not pixels. For a region of 20 by 5 a tenth is at most 2, so 10 wins and the
// grown box is 40 by 25.
constexpr double kMinMarginUnits = 10.0;

// Scene colours are opaque.
platform::CanvasColor colourOf(std::uint32_t rgb) {
  return colorWithAlpha(rgb, 1.0f);
}

// The PNG goes to a new owner-only file beside the path, which replaces the path only once it is
// complete and flushed; on any failure the staged file is removed and the path keeps what it
// held. A symbolic link at the path is replaced, never written through.
bool writeStagedPng(const platform::ImageCanvas& canvas, const std::filesystem::path& path,
                    std::string* error) {
  std::filesystem::path stagedPath;
  platform::FileDescriptor file;
  try {
    if (!createStagedOutputFile(path, ".png.tmp", &stagedPath, &file))
      return failWithReason(error, "review PNG stream open failed");
  } catch (const std::runtime_error&) {
    return failWithReason(error, "review PNG stream open failed");
  }
  // The guard owns the staged name from here, so the failure branch below needs no cleanup of its
  // own.
  StagedFileGuard staged(std::move(stagedPath));
  // The order matters: the bytes and the file mode are flushed to disk before the move, so the
  // final name never points to a half-written image. The close is checked too, since a late write
  // error can surface there.
  if (!canvas.writePng(file.get()) || !platform::applyDefaultFileMode(file.get()) ||
      !platform::syncDescriptor(file.get()) || !file.close() ||
      !platform::moveDurably(staged.path(), path, platform::MoveMode::kReplaceExisting)) {
    return failWithReason(error, "review PNG write failed");
  }
  // After the move the staged name is gone, so the guard must not act on it any more.
  staged.clear();
  return true;
}

}  // namespace

// The centre is subtracted in double before the result narrows to float, which keeps the digits of
// drawings far from the origin. With centre (50, 50), scale 4 and an 800 by 600 image, the point
// (60, 70) lands on (440, 220).
platform::CanvasPoint ReviewSnapshotView::map(Vec2 p) const {
  return {static_cast<float>((p.x - centre.x) * scale + width / 2.0),
          static_cast<float>(height / 2.0 - (p.y - centre.y) * scale)};
}

// For a region of 100 by 50 and an image of 1024 by 768 the margin is 10 and the grown box 120 by
// 70. The width allows 960 / 120 = 8 pixels per unit and the height 704 / 70, about 10.06, so the
// scale is 8 and the width keeps exactly 32 pixels free on each side.
std::optional<ReviewSnapshotView> reviewSnapshotView(const Aabb2& region, std::uint32_t width,
                                                     std::uint32_t height) {
  if (!region.isValid()) return std::nullopt;
  ReviewSnapshotView view;
  // Clamped before the scale is worked out: at 256 pixels, 192 are left between the borders, so
  // the fit stays positive.
  view.width = std::clamp(width, kMinReviewSnapshotSide, kMaxReviewSnapshotSide);
  view.height = std::clamp(height, kMinReviewSnapshotSide, kMaxReviewSnapshotSide);
  const double dx = region.maxX - region.minX;
  const double dy = region.maxY - region.minY;
  // The difference of two finite ends can still overflow to infinity. A region around one
  // horizontal line has dy of 0 and gets no view.
  if (!std::isfinite(dx) || !std::isfinite(dy) || !(dx > 1e-12) || !(dy > 1e-12)) {
    return std::nullopt;
  }
  const double margin = std::max({kMinMarginUnits, 0.1 * dx, 0.1 * dy});
  const Aabb2 grown{region.minX - margin, region.minY - margin, region.maxX + margin,
                    region.maxY + margin};
  const double grownWidth = grown.maxX - grown.minX;
  const double grownHeight = grown.maxY - grown.minY;
  // The smaller fit keeps both axes inside. The floor keeps the scale above zero, because
  // reviewSnapshotFrame divides by it.
  view.scale = std::max(std::min((view.height - 2 * kSnapshotBorderPixels) / grownHeight,
                                 (view.width - 2 * kSnapshotBorderPixels) / grownWidth),
                        1e-12);
  view.centre = {(grown.minX + grown.maxX) * 0.5, (grown.minY + grown.maxY) * 0.5};
  view.viewRect = grown;
  return view;
}

render::SceneRenderOptions reviewSnapshotOptions() {
  render::SceneRenderOptions options;
  options.passWeight = 2.0;
  options.drawHatchPatterns = 1;
  options.drawTexts = 1;
  options.hatchSegmentCap = 32768;
  options.legacyLinkDepthLimit = 32;
  options.xrefDepthLimit = 32;
  options.drawNativeEntities = 1;
  options.drawReferences = 1;
  options.drawSemanticLeaves = 1;
  // The same constant drawReviewSnapshot clears the canvas with, so a wipeout cannot be told from
  // the empty background.
  options.wipeoutColour = kReviewSnapshotBackground;
  options.overrideWipeoutColour = 1;
  return options;
}

render::CallbackRenderBackend reviewSnapshotBackend(UiRenderer& renderer,
                                                    platform::ImageCanvas& canvas,
                                                    const ReviewSnapshotView& view) {
  render::CallbackRenderBackend backend;
  // The end points go through the view, but the stroke width is handed on unscaled and so has to
  // be in pixels already.
  backend.lineCallback = [&](Vec2 a, Vec2 b, const render::PrimitiveStyle& style) {
    const platform::SolidBrush brush(colourOf(style.colour));
    canvas.drawLine(view.map(a), view.map(b), brush, style.strokeWidth);
  };
  backend.polygonCallback = [&](std::span<const Vec2> points, const render::PrimitiveStyle& style) {
    // Fewer than three points enclose no area.
    if (points.size() < 3) return;
    // A surface with islands arrives as one ring whose seams cancel under either rule.
    canvas.fillPath(
        closedPathThrough(points, [&](Vec2 p) { return view.map(p); }),
        colorWithAlpha(style.colour, style.fillOpacity),
        style.nonZeroFill != 0 ? platform::FillRule::Winding : platform::FillRule::EvenOdd);
  };
  backend.dotCallback = [&](Vec2 centre, double size, const render::PrimitiveStyle& style) {
    fillDot(canvas, view.map(centre), size, platform::SolidBrush(colourOf(style.colour)));
  };
  backend.textCallback = [&](const render::TextPrimitive& text,
                             const render::PrimitiveStyle& style) {
    CadTextOptions options;
    options.widthFactor = text.widthFactor;
    options.obliqueAngle = text.obliqueAngle;
    options.lineSpacing = text.lineSpacing;
    options.alignment = cadLineAlignment(text.lineAlignment);
    options.alwaysDraw = 1;
    // The height is scaled here: 2.5 units at scale 8 are 20 pixels. The rotation turns from
    // radians to degrees and changes sign because y is flipped, so a quarter turn becomes -90. The
    // wrap width is a multiple of the text height and needs no scale.
    renderer.drawCadText(&canvas, text.text, view.map(text.position),
                         static_cast<float>(text.height * view.scale),
                         static_cast<float>(-text.rotation * 180.0 / std::numbers::pi),
                         cadTextWrapWidth(text.boxWidth, text.height), text.isMText != 0,
                         colourOf(style.colour), &options);
  };
  return backend;
}

render::FrameInfo reviewSnapshotFrame(const ReviewSnapshotView& view) {
  render::FrameInfo frame;
  frame.viewRect = view.viewRect;
  frame.viewportWidth = view.width;
  frame.viewportHeight = view.height;
  // The inverse of the view's scale: 8 pixels per unit give 0.125 units per pixel.
  frame.unitsPerPixel = 1.0 / view.scale;
  frame.pixelRatio = 1.0;
  return frame;
}

render::SceneRenderStats drawReviewSnapshot(UiRenderer& renderer, platform::ImageCanvas& canvas,
                                            const Document& document,
                                            const ReviewSnapshotView& view) {
  // The view already maps to pixels, so a transform left on the canvas would be applied on top of
  // it.
  canvas.setTransform({});
  canvas.clear(colourOf(kReviewSnapshotBackground));
  render::CallbackRenderBackend backend = reviewSnapshotBackend(renderer, canvas, view);
  render::CoreSceneRenderer sceneRenderer;
  return sceneRenderer.render(document, reviewSnapshotFrame(view), backend,
                              reviewSnapshotOptions());
}

bool UiRenderer::saveReviewSnapshot(const std::filesystem::path& path, const Document& document,
                                    Aabb2 region, std::uint32_t width, std::uint32_t height,
                                    std::string* error) {
  // Held until the return, so that it spans the text drawing further down.
  const shx::DocumentFontFolderScope fonts(document);
  if (!factoriesReady_) return failWithReason(error, "review renderer is not initialized");
  if (!region.isValid()) return failWithReason(error, "review region is empty");
  // The region is known to be valid here, so a missing view can only mean an unusable width or
  // height.
  const std::optional<ReviewSnapshotView> view = reviewSnapshotView(region, width, height);
  if (!view) return failWithReason(error, "review region has zero size");
  // A bare file name has an empty parent and needs no folder. A folder that already exists sets no
  // error.
  if (const std::filesystem::path folder = path.parent_path(); !folder.empty()) {
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure)
      return failWithReason(error,
                            "could not create review archive directory: " + failure.message());
  }
  // Takes the clamped sizes of the view, not the arguments: a request for 5000 gives 4096, and the
  // mapping counts on the same number.
  platform::ImageCanvas canvas(static_cast<int>(view->width), static_cast<int>(view->height));
  if (canvas.inError()) return failWithReason(error, "WIC bitmap allocation failed");
  drawReviewSnapshot(*this, canvas, document, *view);
  // Queued drawing has to reach the pixels before the error check and the PNG writer look at them.
  canvas.flush();
  if (canvas.inError()) return failWithReason(error, "offscreen review rendering failed");
  return writeStagedPng(canvas, path, error);
}

}  // namespace kv::ui
