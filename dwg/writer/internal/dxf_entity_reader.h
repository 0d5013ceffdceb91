// One DXF entity record (with the VERTEX or ATTRIB records that follow it) as a DWG entity.
#pragma once

#include <cstddef>
#include <string_view>

#include "dwg/writer/dwg_drawing.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_record_table.h"

namespace kv::dwg {

// The entity that starts at records[at]; at moves past its followers (up to SEQEND). Throws
// std::runtime_error naming a kind the writer cannot carry or a malformed record.
Entity readDxfEntity(const DxfRecordTable& records, std::size_t& at);

}  // namespace kv::dwg
