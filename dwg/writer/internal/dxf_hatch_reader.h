// A DXF HATCH record as a DWG entity, its boundary edges kept exact (arcs stay arcs).
#pragma once

#include "dwg/writer/dwg_drawing.h"
#include "dxf/dxf_group.h"

namespace kv::dwg {

// Throws std::runtime_error for a malformed record or a gradient fill, which R2000 cannot carry.
Entity readDxfHatch(DxfRecordView record);

}  // namespace kv::dwg
