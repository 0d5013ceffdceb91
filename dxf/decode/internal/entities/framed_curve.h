// A circle, arc or ellipse given by its frame, sampled as CIRCLE and ARC records are.
#pragma once

#include "core/cad_source/curve_frame.h"
#include "dxf/decoded_dxf_entity.h"

namespace kv::dxf_internal {

// The curve center + axisX cos t + axisY sin t for t from start over sweep (positive; a full
// turn when isFullCurve), in the segments of a CIRCLE or ARC record: a full turn closed without
// its repeated end, an arc with both ends. The exact circular frame comes with it when the axes
// are of one length, square to each other and turn counter-clockwise.
DxfPathGeometry dxfFramedCurvePath(const CurveFrame& frame);

}  // namespace kv::dxf_internal
