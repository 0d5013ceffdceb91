// The content-stream form of each plotted entity kind.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/store/entity_style.h"

namespace kv {

class GeometryStore;
struct PdfPageContext;
struct SurfaceMaterial;

// Most hatch pattern segments one surface writes.
inline constexpr std::uint64_t kMaxPdfHatchSegments = 250000;

// The surface's opacity clamped to [0, 1] and quantised to thousandths. Throws "invalid surface
// opacity in PDF export" when it is not finite.
double quantizedSurfaceOpacity(const SurfaceMaterial& material);

// Writes the primitive of one plot-store entity after its stroke state. opacities is the
// page's ascending list of levels below 1 (/GS0, /GS1, ...); plottedBox the box rays are
// clipped to. Throws std::runtime_error for an OLE frame without a usable preview and for
// texts that cannot be encoded.
void writePdfEntityPrimitive(const PdfPageContext& context, GeometryStore& plotStore,
                             std::uint64_t id, const EntityStyle& style,
                             const std::vector<double>& opacities, const Aabb2& plottedBox);

}  // namespace kv
