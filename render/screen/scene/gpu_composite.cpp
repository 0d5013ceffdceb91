// The GPU composite of imported drawings: the refusals that keep the scene on the CPU path, the
// state word of every prototype, and the pause of the window's drawing while the scene mirror
// draws into the same target.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/layout/layout.h"
#include "compute/dwg_gpu_scene_cache.h"
#include "document/document.h"
#include "platform/gfx/canvas.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/gpu_compositor_switch.h"
#include "render/screen/scene/scene_colours.h"
#include "render/view/ui_renderer.h"
#include "text/linetypes/builtin_linetypes.h"
#include "text/linetypes/entity_style_resolution.h"
#include "text/linetypes/linetype_registry.h"

namespace kv::ui {
namespace {

// High word of a prototype state: bit 0 drawn, bit 1 reference content (dimmed while an edit
// focuses on one reference).
constexpr std::uint64_t kStateVisible = 1;
constexpr std::uint64_t kStateMarked = 2;
// The primitive kinds the mirror draws: segment, point, polyline, arc.
constexpr std::uint8_t kCompositedPointKind = 1;
constexpr std::uint8_t kLastCompositedKind = 3;
constexpr std::uint8_t kLineworkLane = 1;

bool hasDashes(const LinetypeDefinition* linetype) {
  return linetype != nullptr && !linetype->pattern.empty();
}

// The word of one prototype, or nothing when the mirror cannot draw it as the CPU would: a
// missing layer, a kind or lane it does not draw, a dashed linetype or a visible lineweight.
std::optional<std::uint64_t> prototypeState(const Document& document,
                                            const compute::DwgGpuPrototypeSource& prototype,
                                            bool blockMode) {
  const EntityStyle& style = prototype.style;
  const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(style.layerId));
  if (layer == nullptr) return std::nullopt;
  if (!layer->isOn || layer->isFrozen) return 0;
  if (prototype.lane != kLineworkLane || prototype.kind > kLastCompositedKind) return std::nullopt;
  // The mirror draws a point as a dot; any other figure is the CPU's to draw.
  if (prototype.kind == kCompositedPointKind && !pointFigureIsDot(document.pointDisplay))
    return std::nullopt;
  const LinetypeDefinition* linetype = (style.flags & kStyleLinetypeByLayer) != 0
                                           ? resolveLinetype(layer->linetype)
                                           : linetypeByCode(style.linetypeCode);
  if (hasDashes(linetype)) return std::nullopt;
  const render::ResolvedEntityStyle resolved =
      render::resolveEntityStyle(style, document.layers, document.plotStyles.entries.data(),
                                 document.plotStyleDisplay != 0, document.ltScale);
  if (resolved.plotLineweightMm > 1e-12 || resolved.linetypeFromPlotStyle) return std::nullopt;
  std::uint32_t colour = resolved.rgb & 0xFFFFFF;
  const bool marked = blockMode || (style.flags & kStyleXrefMember) != 0;
  if (document.editScopeRoot != 0) {
    if (!marked) colour = dimColor30(colour);
  } else if (marked) {
    colour = dimColor70(colour);
  }
  if ((style.flags & kStyleNotEditable) != 0 || layer->isLocked) colour = kLockedColour;
  return colour | ((kStateVisible | (marked ? kStateMarked : 0)) << 32);
}

bool prototypeStates(const Document& document, const compute::DwgGpuSceneCache& cache,
                     bool blockMode, std::vector<std::uint64_t>& states) {
  states.clear();
  states.reserve(cache.prototypes.size());
  for (const compute::DwgGpuPrototypeSource& prototype : cache.prototypes) {
    const std::optional<std::uint64_t> state = prototypeState(document, prototype, blockMode);
    if (!state) return false;
    states.push_back(*state);
  }
  return true;
}

// Begins drawing again with the canvas clip pushed once the mirror's turn is over, however it
// ends.
class DrawingResumption {
 public:
  DrawingResumption(UiRenderer& renderer, const platform::CanvasRect& canvas)
      : renderer_(renderer), canvas_(canvas) {}
  ~DrawingResumption() {
    if (!resumed_) resume();
  }
  DrawingResumption(const DrawingResumption&) = delete;
  DrawingResumption& operator=(const DrawingResumption&) = delete;

  // False when drawing could not begin again (no target can be made).
  bool resume() {
    resumed_ = true;
    if (!renderer_.beginDraw() || !renderer_.target()) return false;
    renderer_.target()->pushAxisAlignedClip(canvas_);
    return true;
  }

 private:
  UiRenderer& renderer_;
  const platform::CanvasRect& canvas_;
  bool resumed_ = false;
};

bool boxIsOrdered(const Aabb2& box) {
  return box.maxX >= box.minX && box.maxY >= box.minY;
}

}  // namespace

bool UiRenderer::compositeDwgGpuScene(const Layout& layout, const Document& document,
                                      const std::shared_ptr<compute::DwgGpuSceneCache>& slot,
                                      const Aabb2& viewBox, double scale, bool blockMode) {
  // The call keeps its own reference: the slot may be refilled while the mirror draws.
  const std::shared_ptr<compute::DwgGpuSceneCache> cache = slot;
  if (!cache || cache->mode != compute::DwgGpuSceneMode::Full) return false;
  if (!document.blockEditStack.empty() && document.blockEditStack.back() != 0) return false;
  if (!boxIsOrdered(viewBox) || !(scale > 0.0) || !std::isfinite(scale)) return false;
  platform::ImageCanvas* canvas = target();
  if (!canvas) return false;
  if (blockMode) {
    const bool stamped = cache->bindingWords[0] != 0;
    if (!stamped || cache->bindingWords[0] != document.store.changeCount ||
        cache->bindingWords[1] != document.blocks.revision() || !document.selectedEntities.empty())
      return false;
  } else if (!document.selectedSemantic.empty()) {
    return false;
  }
  if (!render::dwgGpuCompositorEnabled()) return false;
  const std::shared_ptr<compute::IDwgSceneDeviceMirror> mirror = cache->mirror;
  auto* compositor = dynamic_cast<compute::IWinD3D11SceneMirror*>(mirror.get());
  if (!mirror || !mirror->isReady() || !compositor || !compositor->isDirectCompositor() ||
      cache->prototypes.empty()) {
    return false;
  }
  std::vector<std::uint64_t> states;
  if (!prototypeStates(document, *cache, blockMode, states)) return false;

  const platform::CanvasRect& rect = layout.canvas;
  compute::DwgSceneFrameParams frame;
  frame.zoom = static_cast<float>(scale);
  frame.centreX = (rect.left + rect.right) / 2.0f;
  frame.centreY = (rect.top + rect.bottom) / 2.0f;
  frame.scissorLeft = rect.left;
  frame.scissorTop = rect.top;
  frame.scissorRight = rect.right;
  frame.scissorBottom = rect.bottom;
  frame.dpiScaleX = dpiX() / 96.0f;
  frame.dpiScaleY = dpiY() / 96.0f;
  frame.viewportWidth = static_cast<std::uint32_t>(std::max(canvas->width(), 1));
  frame.viewportHeight = static_cast<std::uint32_t>(std::max(canvas->height(), 1));
  if (blockMode && document.editScopeRoot != 0) {
    frame.editFlags = 1;
    frame.editTargetGroupLow = static_cast<std::uint32_t>(document.editScopeRoot);
    frame.editTargetGroupHigh = static_cast<std::uint32_t>(document.editScopeRoot >> 32);
  }
  const compute::DwgGpuSceneQuery query = cache->makeQuery(viewBox);

  canvas->popClip();
  DrawingResumption resumption(*this, rect);
  // When drawing was not open, or ending it found the target lost (its resources are discarded
  // then), drawing starts again and the content is left to the CPU path.
  const bool drawn =
      drawOpen() && endDraw() && compositor->drawFrame(*target(), query, frame, states);
  return resumption.resume() && drawn;
}

}  // namespace kv::ui
