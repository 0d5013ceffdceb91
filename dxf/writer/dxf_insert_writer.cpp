/*
 * Turns the affine placement of a block instance into the insertion point, two scales and rotation
 * of an INSERT, and writes the record. writeDxfInsert first reads the source into a frame, then
 * asks dxfInsertValues for the groups, which prefers the values as read and falls back on
 * decomposing the placement. If neither gives values, it throws before writing anything. A clipped
 * INSERT also takes handles from the context in the shared cache and appends a clip record, which
 * has to reach the OBJECTS section later for the link to resolve. A separate lookup picks the clip
 * that applies to an instance.
 */
#include "dxf/writer/dxf_insert_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "document/document.h"
#include "dxf/dxf_geometry.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_group_writer.h"
#include "dxf/writer/dxf_objects.h"
#include "xref/xref_registry.h"

namespace kv {

namespace {

// Axis lengths below this make the placement singular.
constexpr double kMinAxisLength = 1e-15;
// Relative shear above this cannot be written as scale and rotation.
constexpr double kMaxRelativeShear = 1e-9;
// A placement within this of the one its source's groups make, relative to its size, is still
// theirs.
constexpr double kSamePlacementTolerance = 1e-9;

// One size, taken from a and at least 1, scales the tolerance for all six terms: with a
// translation of 5000 each may differ by 5e-6.
bool samePlacement(const AffineFunction2D& a, const AffineFunction2D& b) {
  const double size = std::max({1.0, std::fabs(a.tx), std::fabs(a.ty), std::fabs(a.m00),
                                std::fabs(a.m10), std::fabs(a.m01), std::fabs(a.m11)});
  const double differences[] = {a.tx - b.tx,   a.ty - b.ty,   a.m00 - b.m00,
                                a.m10 - b.m10, a.m01 - b.m01, a.m11 - b.m11};
  for (const double difference : differences) {
    // Negated so that a NaN difference counts as a mismatch.
    if (!(std::fabs(difference) <= kSamePlacementTolerance * size)) return false;
  }
  return true;
}

}  // namespace

// Splits the matrix by its columns: the first gives the X scale and the rotation, the second is
// measured against that direction. For columns (0, 2) and (-3, 0) this gives scales 2 and 3 and a
// rotation of 90 degrees; with (3, 0) as second column the Y scale becomes -3 and the rotation
// stays. out is set only on success.
bool dxfInsertPlacement(const AffineFunction2D& world, Vec2 basePoint, DxfInsertPlacement& out,
                        const DxfObjectPlane& plane) {
  if (!plane.seenFromAbove()) return false;
  // The placement in the insert's object coordinates, which the INSERT's groups describe.
  AffineFunction2D placement = world;
  // For the world extrusion the object axes are the world axes, so the values stay as they are and
  // pick up no rounding. Otherwise the translation is mapped as a point, which takes in the
  // elevation, and the columns as directions, which must not.
  if (!plane.isWorldExtrusion()) {
    const Vec2 origin = plane.objectPoint({world.tx, world.ty});
    const Vec2 axisX = plane.objectDirection({world.m00, world.m10});
    const Vec2 axisY = plane.objectDirection({world.m01, world.m11});
    placement.tx = origin.x;
    placement.ty = origin.y;
    placement.m00 = axisX.x;
    placement.m10 = axisX.y;
    placement.m01 = axisY.x;
    placement.m11 = axisY.y;
  }
  const double scaleX = std::hypot(placement.m00, placement.m10);
  if (!std::isfinite(scaleX) || !(scaleX > kMinAxisLength)) return false;
  const Vec2 unitX{placement.m00 / scaleX, placement.m10 / scaleX};
  // The cross product of the unit X axis and the Y column, so its sign carries the mirroring.
  const double scaleY = placement.m11 * unitX.x - placement.m01 * unitX.y;
  if (!std::isfinite(scaleY) || !(std::fabs(scaleY) > kMinAxisLength)) return false;
  // The dot product of the same two vectors, 0 when the columns are perpendicular. Point, scales
  // and rotation have no place for the rest, so more than rounding is refused.
  const double shear = std::fabs(placement.m11 * unitX.y + placement.m01 * unitX.x);
  const double reference = std::max({1.0, scaleX, std::hypot(placement.m01, placement.m11)});
  if (!(shear <= kMaxRelativeShear * reference)) return false;
  // An INSERT's point is where the block's base point lands, not its origin: with base x 10, scale
  // 2 and translation 5 it is 25.
  const Vec2 insertion = placement.apply(basePoint);
  const double rotation = std::atan2(unitX.y, unitX.x) * kDxfDegreesPerRadian;
  if (!std::isfinite(insertion.x) || !std::isfinite(insertion.y) || !std::isfinite(rotation))
    return false;
  out = {insertion.x, insertion.y, scaleX, scaleY, rotation};
  return true;
}

// A field with an unexpected number of values is passed over and leaves its default. The point's
// third value and "Elevation" set the same z, so the later field in the source wins.
DxfInsertFrame insertFrameForDxf(const std::shared_ptr<const CadEntitySource>& source,
                                 const std::string& blockName) {
  DxfInsertFrame result;
  if (!source) return result;
  const std::string insert = "INSERT of block " + blockName;
  if (source->kind != CadSourceKind::kSpatialMetadata)
    throw std::runtime_error(insert + " has a source that is no spatial record");
  DxfVec3 extrusion{0.0, 0.0, 1.0};
  double z = 0.0;
  DxfInsertPlacement asRead;
  // One bit for each part of the placement found: 1 the point, 2 the X scale, 4 the Y scale, 8 the
  // rotation.
  int groupsRead = 0;
  for (const SpatialSourceField& field : decodeCadSourceFields(source.get())) {
    const std::vector<double>& values = field.values;
    if (field.name == "Normal") {
      if (values.size() == 3) extrusion = {values[0], values[1], values[2]};
    } else if (field.name == "InsertPoint" || field.name == "InsertionPoint" ||
               field.name == "Position") {
      if (values.size() == 3) {
        asRead.x = values[0];
        asRead.y = values[1];
        z = values[2];
        groupsRead |= 1;
      }
    } else if (field.name == "XScale" || field.name == "YScale" || field.name == "Rotation") {
      if (values.size() != 1) continue;
      if (field.name == "XScale") asRead.scaleX = values[0];
      if (field.name == "YScale") asRead.scaleY = values[0];
      // The source holds radians, while group 50 and DxfInsertPlacement hold degrees.
      if (field.name == "Rotation") asRead.rotationDegrees = values[0] * kDxfDegreesPerRadian;
      groupsRead |= field.name == "XScale" ? 2 : field.name == "YScale" ? 4 : 8;
    } else if (field.name == "Elevation") {
      if (values.size() == 1) z = values[0];
    } else if (field.name == "ZScale") {
      if (values.size() == 1) result.zScale = values[0];
    } else if (field.name == "Thickness") {
      if (!values.empty() && values[0] != 0.0)
        throw std::runtime_error(insert + " has a thickness, which a DXF INSERT cannot hold");
    }
  }
  // A Z scale of 0 is written as it came: a drawing without depth never applies it. The fields'
  // values are finite, as the source decoder makes sure.
  result.plane = DxfObjectPlane(extrusion, z, 0.0);
  // Only a full set (1 + 2 + 4 + 8 = 15) is kept; with a part missing, a default would pass for a
  // value that was read.
  if (groupsRead == 15) result.asRead = asRead;
  return result;
}

// Rebuilds the placement from the values as read and compares it with the present one. A match
// returns the read values exactly, without the rounding of a decomposition. It is also the only
// way to get values for a plane seen edge-on, as dxfInsertPlacement refuses those.
std::optional<DxfInsertPlacement> dxfInsertValues(const AffineFunction2D& placement,
                                                  const BlockDefinition& block,
                                                  const DxfInsertFrame& frame) {
  if (frame.asRead) {
    const DxfInsertPlacement& read = *frame.asRead;
    const DxfOcsAxes& axes = frame.plane.axes();
    const AffineFunction2D made = composeInsertPlacement(
        ocsToWorldXY(axes, read.x, read.y, frame.plane.elevation()), block.basePoint, read.scaleX,
        read.scaleY, read.rotationDegrees / kDxfDegreesPerRadian, {}, {axes.ax.x, axes.ax.y},
        {axes.ay.x, axes.ay.y});
    if (samePlacement(made, placement)) return read;
  }
  DxfInsertPlacement values;
  if (dxfInsertPlacement(placement, block.basePoint, values, frame.plane)) return values;
  return std::nullopt;
}

std::string dxfInsertRefusal(const BlockDefinition& block, const DxfInsertFrame& frame,
                             std::string otherwise) {
  if (frame.plane.seenFromAbove()) return otherwise;
  return "INSERT of block " + block.name +
         " stands in a plane seen edge-on from above and was changed in the drawing, which shows "
         "it as a line: its placement is lost";
}

// Writes the record up to its attribute flag; the ATTRIBs themselves are not written here.
// clipRecords and the cache's context may be null as long as the INSERT is not clipped.
void writeDxfInsert(std::ostream& out, const BlockDefinition& block,
                    const AffineFunction2D& placement, const EntityStyle& style,
                    DxfEntityHeadCache& cache, const XclipBoundary* clip,
                    std::vector<DxfClipRecord>* clipRecords,
                    std::span<const BlockAttributeValue> attributes,
                    const std::shared_ptr<const CadEntitySource>& source) {
  const DxfInsertFrame frame = insertFrameForDxf(source, block.name);
  const std::optional<DxfInsertPlacement> placed = dxfInsertValues(placement, block, frame);
  if (!placed) {
    throw std::runtime_error(dxfInsertRefusal(
        block, frame,
        "BLOCK " + block.name +
            " has a singular or sheared INSERT; cannot preserve hierarchy in DXF"));
  }
  const DxfInsertPlacement& values = *placed;
  writeDxfGroup(out, 0, "INSERT");
  // The handle stays in the cache after the call. Without a context it is empty and no group 5 is
  // written.
  cache.attributeOwnerHandle = cache.context ? cache.context->nextHandle() : std::string();
  const std::string& handle = cache.attributeOwnerHandle;
  if (!handle.empty()) writeDxfGroup(out, 5, handle);

  // A clip of another state or with fewer than three points encloses nothing to link, and the
  // INSERT is written without one.
  const bool clipped = clip != nullptr &&
                       (clip->state == kXclipDisabled || clip->state == kXclipEnabled) &&
                       clip->polygon.size() >= 3;
  if (clipped) {
    if (clipRecords == nullptr) throw std::runtime_error("XCLIP object graph not supplied");
    if (cache.context == nullptr) throw std::runtime_error("XCLIP handle allocator missing");
    DxfClipRecord record;
    record.insertHandle = handle;
    record.dictionaryHandle = cache.context->nextHandle();
    record.filterDictionaryHandle = cache.context->nextHandle();
    record.spatialFilterHandle = cache.context->nextHandle();
    record.boundary = *clip;
    // The extension dictionary's handle belongs between the INSERT's own handle and its first
    // subclass marker, so this comes before the entity head. writeDxfObjects later writes the
    // dictionary under the same handle.
    writeDxfGroup(out, 102, "{ACAD_XDICTIONARY");
    writeDxfGroup(out, 360, record.dictionaryHandle);
    writeDxfGroup(out, 102, "}");
    clipRecords->push_back(std::move(record));
  }

  // The last argument is true when group 5 has already been written above.
  writeDxfEntityHead(cache, out, style, !handle.empty());
  writeDxfGroup(out, 100, "AcDbBlockReference");
  writeDxfGroup(out, 2, block.name);
  writeDxfReal(out, 10, values.x);
  writeDxfReal(out, 20, values.y);
  writeDxfReal(out, 30, frame.plane.elevation());
  writeDxfReal(out, 41, values.scaleX);
  writeDxfReal(out, 42, values.scaleY);
  writeDxfReal(out, 43, frame.zScale);
  writeDxfReal(out, 50, values.rotationDegrees);
  frame.plane.writeExtrusion(out);
  // Group 66 tells a reader that ATTRIBs follow, so it must agree with what is written after this
  // record.
  if (!attributes.empty()) writeDxfInt(out, 66, 1);
}

// For an external reference the clip of its placement takes precedence; without one, or for an
// ordinary block, the instance's own clip holds. The result is a reference into that object and
// lives no longer than it does.
const XclipBoundary& Document::xclipForInstance(const BlockInstance& instance) const {
  const BlockDefinition* definition = blocks.findDefinition(instance.definitionId);
  if (definition && definition->externalReference) {
    if (const XrefPlacement* placement = xrefAssetForInstance(instance.instanceId))
      return placement->clip;
  }
  return instance.clip;
}

}  // namespace kv
