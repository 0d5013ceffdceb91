// Drawing one stored entity by kind under a placement, shared by the block-component and
// reference-entity painters: they differ only in the few rules this record carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/clip/clip_stack.h"
#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "render/screen/scene/scene_stroke.h"
#include "render/screen/scene/semantic_leaf_painter.h"

namespace kv {
class Document;
}

namespace kv::ui {

class UiRenderer;

// How an entity's surface pattern is found.
enum class PlacedPattern : std::uint8_t {
  // From the renderer's hatch segment cache for the view; stored segments thinned by the
  // top-level instance's size on screen.
  Cached,
  // Generated afresh on each draw without a view box, at most kReferenceHatchCap.
  Regenerated,
};

// The steps by which a painter turns a colour of the entity into the one it shows, in order;
// a solid fill's own colour takes the same steps as the entity's strokes.
struct PlacedColouring {
  bool dim70 = false;       // reference content
  bool halfBright = false;  // on a frozen layer
  // Selected or locked content shows in this colour instead.
  std::optional<std::uint32_t> stateColour;
  bool dim30 = false;  // out of scope
};

std::uint32_t placedColour(std::uint32_t rgb, const PlacedColouring& colouring);

struct PlacedEntityDraw {
  // The drawing whose store holds the entity.
  const Document& document;
  std::uint64_t entityId = 0;
  UiRenderer& renderer;
  SceneStroke& stroke;
  const ScreenTextDrawer& drawText;
  // Drawing coordinates of the host: rays end at its edges, patterns are generated for it.
  Aabb2 viewBox;
  // Null or empty: no clip.
  const ClipStack* clipStack = nullptr;
  // The entity's world box, and the view widened by what a stroke or marker reaches beyond it:
  // a box that misses it is not drawn (texts, dimensions and rays are never culled here).
  Aabb2 worldBox{};
  Aabb2 cullView{};
  std::uint32_t colour = 0;
  PlacedColouring colouring{};
  float pointCrossArm = kPointCrossArm;
  // A one-vertex path draws the point cross (components) or nothing (reference entities).
  bool onePointCross = true;
  // Long continuous centre lines go through the batched polyline drawing.
  bool batchedCentreLines = true;
  PlacedPattern pattern = PlacedPattern::Cached;
  // Cached patterns: the cache key, the cap, and the top-level instance's box for thinning
  // stored segments (s = 1 when that box is empty).
  std::uint64_t hatchKey = 0;
  std::uint64_t hatchCap = 0;
  Aabb2 instanceBounds{};
  bool instanceBoundsEmpty = false;
  bool fullDetail = false;
  // Texts: the replacement text or null, and the options of texts and dimension texts.
  const std::string* overrideText = nullptr;
  bool textWraps = true;
  bool textWidthFromPlacement = true;
  CadTextOptions textOptions{};
  CadTextOptions dimensionTextOptions{};
};

// The view box widened by half the stroke and the point cross, plus 2 pixels.
Aabb2 strokeCullingBox(const Aabb2& viewBox, double scale, float strokeWidth);

// The world box of the entity's stored bounds under the placement; empty when they are not valid.
Aabb2 placedEntityBox(const Document& document, std::uint64_t entityId,
                      const AffineFunction2D& placement);

// Draws the entity of the given kind; kinds 0, 4 and above 8 draw nothing.
void drawPlacedEntity(const PlacedEntityDraw& draw, std::uint8_t kind);

}  // namespace kv::ui
