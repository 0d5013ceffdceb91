// What the entity emission files share with each other and with the leaf emission.
#pragma once

#include <cstdint>

#include "render/core/entity_emission.h"
#include "render/core/primitive_sink.h"

namespace kv::render {

// Style flags the renderer reads besides those core names: content that came in as part of a
// reference and is drawn like one.
inline constexpr std::uint16_t kStyleReferenceContent = 0x1000;

// Surface material kinds of imported content with a rule of their own.
inline constexpr std::uint8_t kSurfaceDwgSolid = 5;
inline constexpr std::uint8_t kSurfaceFace = 9;
inline constexpr std::uint8_t kSurfaceRasterImage = 10;

namespace internal {

void emitSurface(const EntityEmission& emission, PrimitiveSink& sink, const StrokePattern& pattern);

// Edge i of the loop is stroked unless bit i of the mask is set; a triangle's closing edge reads
// bit 3.
void strokeFaceEdges(PrimitiveSink& sink, std::span<const Vec2> loop, std::uint32_t hiddenMask,
                     const StrokePattern& pattern);

}  // namespace internal
}  // namespace kv::render
