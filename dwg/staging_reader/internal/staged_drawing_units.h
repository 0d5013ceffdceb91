// A staged drawing brought from its own units into the document's millimetres, as the DXF import
// reads every length of a drawing by its $INSUNITS.
#pragma once

namespace kv {
struct DwgStagingDocument;
}

namespace kv::staging_internal {

// Multiplies every length the staging document holds by millimetresPerUnit: points, radii,
// text heights, spacings, clip boundaries, hatch patterns, dimension sizes, the lengths and
// positions of source payloads, and the drawing's linetype scale. Directions, angles, factors
// and pixel counts stay. A dimension keeps showing the value the file measures: its linear
// scale is divided by the same factor. A factor of 1 changes nothing.
void scaleStagedDrawing(DwgStagingDocument& staging, double millimetresPerUnit);

}  // namespace kv::staging_internal
