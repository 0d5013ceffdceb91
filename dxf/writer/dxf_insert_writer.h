// INSERTs of the DXF export: the decomposition of a placement into insertion point, scales and
// rotation in the insert's plane, what a spatial source adds (the plane, Z and Z scale), and the
// INSERT record with its clip link.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"
#include "dxf/writer/dxf_object_plane.h"

namespace kv {

struct CadEntitySource;
struct DxfClipRecord;
struct DxfEntityHeadCache;
struct EntityStyle;

struct DxfInsertPlacement {
  double x = 0.0;
  double y = 0.0;
  double scaleX = 1.0;
  // Negative for a mirrored instance.
  double scaleY = 1.0;
  double rotationDegrees = 0.0;
};

// What an INSERT's spatial source adds to its placement: the plane it stands in (the extrusion
// as read, and the Z of its insertion point as the elevation), its Z scale, and the groups of its
// placement as read when the source holds them.
struct DxfInsertFrame {
  DxfObjectPlane plane;
  double zScale = 1.0;
  std::optional<DxfInsertPlacement> asRead;
};

// The INSERT's groups of a placement of the drawing, in the object coordinates of the plane the
// insert stands in. False for a singular or sheared placement, one whose values are not finite,
// or a plane seen edge-on.
bool dxfInsertPlacement(const AffineFunction2D& placement, Vec2 basePoint, DxfInsertPlacement& out,
                        const DxfObjectPlane& plane = DxfObjectPlane());
// The plane, the Z scale and the groups as read from a spatial-metadata source (the world plane
// and 1 for none); throws, naming the block, for a source of another kind and a thickness.
DxfInsertFrame insertFrameForDxf(const std::shared_ptr<const CadEntitySource>& source,
                                 const std::string& blockName);
// The INSERT's groups of a placement: those its source gave while the placement is still the one
// they make, else those of the placement in the insert's plane. Nothing for a singular or sheared
// placement, or one seen edge-on that was changed.
std::optional<DxfInsertPlacement> dxfInsertValues(const AffineFunction2D& placement,
                                                  const BlockDefinition& block,
                                                  const DxfInsertFrame& frame);
// Why an INSERT of the block has no groups: that its plane is seen edge-on, else `otherwise`.
std::string dxfInsertRefusal(const BlockDefinition& block, const DxfInsertFrame& frame,
                             std::string otherwise);

// The INSERT record. A clip of state 0 or 1 with a polygon links the INSERT to a clip record
// appended to clipRecords; the ATTRIBs follow from writeDxfAttribs.
void writeDxfInsert(std::ostream& out, const BlockDefinition& block,
                    const AffineFunction2D& placement, const EntityStyle& style,
                    DxfEntityHeadCache& cache, const XclipBoundary* clip,
                    std::vector<DxfClipRecord>* clipRecords,
                    std::span<const BlockAttributeValue> attributes,
                    const std::shared_ptr<const CadEntitySource>& source);

}  // namespace kv
