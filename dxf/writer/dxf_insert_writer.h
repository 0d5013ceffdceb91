// INSERTs of the DXF export: the decomposition of a placement into insertion point, scales and
// rotation, the Z values a spatial source adds, and the INSERT record with its clip link.
#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

struct CadEntitySource;
struct DxfClipRecord;
struct DxfEntityHeadCache;
struct EntityStyle;

struct DxfInsertZ {
  double z = 0.0;
  double zScale = 1.0;
};

struct DxfInsertPlacement {
  double x = 0.0;
  double y = 0.0;
  double scaleX = 1.0;
  // Negative for a mirrored instance.
  double scaleY = 1.0;
  double rotationDegrees = 0.0;
};

// False for a singular or sheared placement, or one whose values are not finite.
bool dxfInsertPlacement(const AffineFunction2D& placement, Vec2 basePoint, DxfInsertPlacement& out);
// Z and Z scale from a spatial-metadata source; throws for other sources, tilted normals,
// elevation or thickness and invalid values.
DxfInsertZ insertPlacementForDxf(const std::shared_ptr<const CadEntitySource>& source);

// The INSERT record. A clip of state 0 or 1 with a polygon links the INSERT to a clip record
// appended to clipRecords; the ATTRIBs follow from writeDxfAttribs.
void writeDxfInsert(std::ostream& out, const BlockDefinition& block,
                    const AffineFunction2D& placement, const EntityStyle& style,
                    DxfEntityHeadCache& cache, const XclipBoundary* clip,
                    std::vector<DxfClipRecord>* clipRecords,
                    std::span<const BlockAttributeValue> attributes,
                    const std::shared_ptr<const CadEntitySource>& source);

}  // namespace kv
