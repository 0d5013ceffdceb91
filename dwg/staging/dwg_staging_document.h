// The decoded staging file of one DWG import, the in-memory form every later import step
// shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dwg/staging/dwg_staged_entity.h"
#include "dwg/staging/dwg_staged_records.h"

namespace kv {

struct DwgStagingDocument {
  std::uint64_t requestId = 0;   // echoed from the request handed to the bridge
  std::uint64_t sourceHash = 0;  // identity of the source drawing; 0 = none
  std::vector<DwgStagedLayer> layers;
  std::vector<DwgStagedBlock> blocks;  // an index into this is a definition index
  std::vector<DwgStagedDimStyle> dimStyles;
  std::vector<DwgStagedEntity> entities;  // all spaces and definitions, in file order
  // Staged records the reader could not make anything of (a hatch whose spline edges give no
  // boundary, a multileader that shows nothing), in the coverage file's form:
  // "handle=<hex> type=<kind> reason=<why>".
  std::vector<std::string> omitted;
  double linetypeScale = 1.0;        // $LTSCALE
  double entityLinetypeScale = 1.0;  // $CELTSCALE
};

}  // namespace kv
