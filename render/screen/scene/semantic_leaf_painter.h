// The fast screen painter of imported DWG leaves: which leaves it skips, their colour and width
// under selection, locks, block-edit peers and in-place edits, and each primitive drawn through
// the screen's stroke operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

#include "core/clip/clip_stack.h"
#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/aabb2.h"
#include "platform/gfx/canvas_shapes.h"
#include "render/core/block_edit_peers.h"
#include "render/core/internal/resolved_style_memo.h"
#include "render/core/render_backend.h"
#include "render/screen/scene/run_brush.h"
#include "render/screen/scene/scene_stroke.h"
#include "render/screen/scene/screen_surface.h"
#include "render/screen/scene_view_mapping.h"
#include "render/view/ui_renderer.h"

namespace kv {
class Document;
struct CadRasterPreview;
struct DwgSemanticLeafView;
}  // namespace kv

namespace kv::ui {

// The prepared clip stacks of one frame, one per distinct span of entries.
class SceneClipStackCache {
 public:
  SceneClipStackCache();
  // Null for an empty span or a stack without entries.
  const ClipStack* cachedClipStack(std::span<const ClipStackEntry> entries);

 private:
  std::unordered_map<std::uint64_t, ClipStack> stacks_;
};

// One CAD text as the painters hand it to the renderer.
struct ScreenText {
  std::string_view text;
  platform::CanvasPoint point;
  float height = 0.0f;
  float rotation = 0.0f;  // degrees
  float wrapWidth = 0.0f;
  bool isMText = false;
  std::uint32_t rgb = 0;
  CadTextOptions options;
};

using ScreenTextDrawer = std::function<void(const ScreenText&)>;
// A raster preview into its four mapped corners, cut to the polygon.
using ScreenRasterDrawer = std::function<void(std::shared_ptr<const CadRasterPreview>,
                                              const render::RasterCorners&, std::span<const Vec2>)>;

// The frame state the leaf painter reads; it advances only the counters and the scratch.
struct SemanticLeafPass {
  const Document& document;
  UiRenderer& renderer;
  ScreenSurface& surface;
  const SceneViewMapping& mapping;
  Aabb2 viewBox;
  // Null without planes.
  const ClippingPlaneStack* planes = nullptr;
  const BlockEditPeers& peers;
  SceneClipStackCache& clipStacks;
  SceneStrokeScratch& scratch;
  ScreenTextDrawer drawText;
  ScreenRasterDrawer drawRaster;
  bool profiling = false;
  std::uint64_t leafCount = 0;
  std::uint64_t textLeafCount = 0;
  // Per frame: each distinct style resolved once, and the brush of the last colour.
  render::ResolvedStyleMemo styles{};
  RunBrush brushes{};
};

void drawSemanticLeaf(SemanticLeafPass& pass, const DwgSemanticLeafView& leaf);

// The chords of an arc of the sweep and radius under a placement whose axes average axisScale,
// at scale pixels per unit: about 6 pixels each, 8 to 512, 8 for a sweep without a number.
std::uint32_t arcChordCount(double sweep, double radius, double axisScale, double scale);

// The hatch cache key of a leaf: its source id mixed with its leaf id.
std::uint64_t leafHatchKey(std::uint64_t sourceId, std::uint64_t leafId);

}  // namespace kv::ui
