// Decoding of a DXF HATCH record: boundary paths into closed loops, pattern definition lines into
// line families, and both placed into the drawing as a solid fill or pattern hatch surface.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/vec2.h"
#include "core/hatch/hatch_families.h"

namespace kv {

struct DecodedDxfEntity;
struct DxfRecordView;

// Refusal text of a HATCH whose boundary cannot be represented.
inline constexpr const char* kHatchBoundaryRefusal = "HATCH boundary could not be reconstructed";

// One closed loop per boundary path, in object coordinates times unitScale, without the first
// point repeated at the end. False when there is no path or any path is malformed (count
// mismatch, too few points, missing edge count or type, a degenerate arc or ellipse, a spline
// edge with too few control points and fewer than two fit points or a degree above 256, or any
// value that is not finite). A spline edge given by fit points only is the curve through them.
bool decodeHatchBoundary(const DxfRecordView& record, double unitScale,
                         std::vector<std::vector<Vec2>>& loops);

// The pattern name (group 2, "HATCH" when absent) and, for a pattern fill, the complete line
// families scaled by unitScale. True for a solid fill or when at least one family is complete.
bool decodeHatchPattern(const DxfRecordView& record, double unitScale, std::string& name,
                        bool& solid, std::vector<HatchLineFamily>& families);

// Decodes one HATCH record into result: status Geometry with a DxfAreaGeometry (loops and a
// solid fill or pattern hatch material placed by the extrusion and elevation, with the file's
// pattern scale and angle), or status Unsupported with kHatchBoundaryRefusal. A pattern that
// cannot be used keeps the hatch as its boundary, and one whose whole drawing passes the
// generator's work limit keeps its lines; either leaves a note in the message saying why. Sets
// only status, geometry and message. Errors of the shared readers (a non-finite extrusion or
// elevation) leave as exceptions for the caller to quarantine.
void decodeHatchEntity(const DxfRecordView& record, double unitScale, DecodedDxfEntity& result);

}  // namespace kv
