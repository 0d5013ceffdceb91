#include "dxf/writer/dxf_insert_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "document/document.h"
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

}  // namespace

bool dxfInsertPlacement(const AffineFunction2D& placement, Vec2 basePoint,
                        DxfInsertPlacement& out) {
  const double scaleX = std::hypot(placement.m00, placement.m10);
  if (!std::isfinite(scaleX) || !(scaleX > kMinAxisLength)) return false;
  const Vec2 unitX{placement.m00 / scaleX, placement.m10 / scaleX};
  const double scaleY = placement.m11 * unitX.x - placement.m01 * unitX.y;
  if (!std::isfinite(scaleY) || !(std::fabs(scaleY) > kMinAxisLength)) return false;
  const double shear = std::fabs(placement.m11 * unitX.y + placement.m01 * unitX.x);
  const double reference = std::max({1.0, scaleX, std::hypot(placement.m01, placement.m11)});
  if (!(shear <= kMaxRelativeShear * reference)) return false;
  const Vec2 insertion = placement.apply(basePoint);
  const double rotation = std::atan2(unitX.y, unitX.x) * kDxfDegreesPerRadian;
  if (!std::isfinite(insertion.x) || !std::isfinite(insertion.y) || !std::isfinite(rotation))
    return false;
  out = {insertion.x, insertion.y, scaleX, scaleY, rotation};
  return true;
}

DxfInsertZ insertPlacementForDxf(const std::shared_ptr<const CadEntitySource>& source) {
  DxfInsertZ result;
  if (!source) return result;
  if (source->kind != CadSourceKind::kSpatialMetadata)
    throw std::runtime_error("INSERT has unsupported spatial payload");
  for (const SpatialSourceField& field : decodeCadSourceFields(source.get())) {
    const std::vector<double>& values = field.values;
    if (field.name == "Normal") {
      if (values.size() != 3 || values[0] != 0.0 || values[1] != 0.0 || values[2] != 1.0) {
        throw std::runtime_error(
            "INSERT tilted/inverted OCS export is not implemented; source retained");
      }
    } else if (field.name == "InsertPoint" || field.name == "InsertionPoint" ||
               field.name == "Position") {
      if (values.size() == 3) result.z = values[2];
    } else if (field.name == "ZScale") {
      if (values.size() == 1) result.zScale = values[0];
    } else if (field.name == "Thickness" || field.name == "Elevation") {
      if (!values.empty() && values[0] != 0.0)
        throw std::runtime_error("INSERT has unsupported elevation/thickness metadata");
    }
  }
  if (!std::isfinite(result.z) || !std::isfinite(result.zScale) || result.zScale == 0.0)
    throw std::runtime_error("INSERT invalid Z/scale");
  return result;
}

void writeDxfInsert(std::ostream& out, const BlockDefinition& block,
                    const AffineFunction2D& placement, const EntityStyle& style,
                    DxfEntityHeadCache& cache, const XclipBoundary* clip,
                    std::vector<DxfClipRecord>* clipRecords,
                    std::span<const BlockAttributeValue> attributes,
                    const std::shared_ptr<const CadEntitySource>& source) {
  const DxfInsertZ z = insertPlacementForDxf(source);
  DxfInsertPlacement values;
  if (!dxfInsertPlacement(placement, block.basePoint, values)) {
    throw std::runtime_error("BLOCK " + block.name +
                             " has a singular or sheared INSERT; cannot preserve hierarchy in DXF");
  }
  writeDxfGroup(out, 0, "INSERT");
  cache.attributeOwnerHandle = cache.context ? cache.context->nextHandle() : std::string();
  const std::string& handle = cache.attributeOwnerHandle;
  if (!handle.empty()) writeDxfGroup(out, 5, handle);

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
    writeDxfGroup(out, 102, "{ACAD_XDICTIONARY");
    writeDxfGroup(out, 360, record.dictionaryHandle);
    writeDxfGroup(out, 102, "}");
    clipRecords->push_back(std::move(record));
  }

  writeDxfEntityHead(cache, out, style, !handle.empty());
  writeDxfGroup(out, 100, "AcDbBlockReference");
  writeDxfGroup(out, 2, block.name);
  writeDxfReal(out, 10, values.x);
  writeDxfReal(out, 20, values.y);
  writeDxfReal(out, 30, z.z);
  writeDxfReal(out, 41, values.scaleX);
  writeDxfReal(out, 42, values.scaleY);
  writeDxfReal(out, 43, z.zScale);
  writeDxfReal(out, 50, values.rotationDegrees);
  if (!attributes.empty()) writeDxfInt(out, 66, 1);
}

const XclipBoundary& Document::xclipForInstance(const BlockInstance& instance) const {
  const BlockDefinition* definition = blocks.findDefinition(instance.definitionId);
  if (definition && definition->externalReference) {
    if (const XrefPlacement* placement = xrefAssetForInstance(instance.instanceId))
      return placement->clip;
  }
  return instance.clip;
}

}  // namespace kv
