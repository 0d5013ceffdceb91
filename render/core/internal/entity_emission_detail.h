// What the entity emission files share with each other and with the leaf emission.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "render/core/entity_emission.h"
#include "render/core/primitive_sink.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv {
struct EntityStyle;
struct SurfaceMaterial;
}  // namespace kv

namespace kv::render {

// Style flags the renderer reads besides those core names: content that came in as part of a
// reference and is drawn like one.
inline constexpr std::uint16_t kStyleReferenceContent = 0x1000;

// Surface material kinds of imported content with a rule of their own.
inline constexpr std::uint8_t kSurfaceDwgSolid = 5;
inline constexpr std::uint8_t kSurfaceFace = 9;
inline constexpr std::uint8_t kSurfaceRasterImage = 10;

// Lineweight 0 still draws a visible hairline; selected content is drawn at least this wide.
inline constexpr float kMinimumStrokePixels = 1.15f;
inline constexpr float kSelectedStrokePixels = 2.2f;
inline constexpr double kPointDotSize = 3.0;
// Long continuous paths are mapped in batches from this many points on.
inline constexpr std::size_t kBatchedPathPoints = 8;

namespace internal {

// The colour, stroke width and flags of content drawn in a resolved style.
PrimitiveStyle primitiveStyleOf(const ResolvedEntityStyle& resolved, bool selected, bool locked,
                                bool reference);

// The resolved linetype's dashes and scale; zero-length dashes become dots of dotSize.
StrokePattern strokePatternOf(const ResolvedEntityStyle& resolved, double dotSize);

// What visible wipeouts are filled with: the options' colour when they override it, else the
// drawing's background.
std::uint32_t wipeoutFillColour(const SceneRenderOptions* options, const Document& drawing);

// Sets the rotation, height and width factor of a text at angle (radians) in its own
// coordinates as the placement draws it; returns the placement's stretch along the baseline,
// which widths along it take.
double placeTextFrame(TextPrimitive& text, const AffineFunction2D& placement, double angle,
                      double height, double widthFactor);

void emitSurface(const EntityEmission& emission, PrimitiveSink& sink, const StrokePattern& pattern);

// The loops of a solid fill as one region in the fill's colour, opacity and rule (the sink's own
// style otherwise), without an outline; on paper (options in plot mode), in the colour the fill
// prints in under the drawing's plot styles where they apply.
void fillSolidSurface(PrimitiveSink& sink, const SurfaceMaterial& material,
                      const EntityStyle& style, std::span<const std::span<const Vec2>> loops,
                      const Document& drawing, const SceneRenderOptions* options,
                      bool applyPlotStyles);

// Edge i of the loop is stroked unless bit i of the mask is set; a triangle's closing edge reads
// bit 3.
void strokeFaceEdges(PrimitiveSink& sink, std::span<const Vec2> loop, std::uint32_t hiddenMask,
                     const StrokePattern& pattern);

}  // namespace internal
}  // namespace kv::render
