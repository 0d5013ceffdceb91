// CAD sources, source handles and content flags of the geometry store.
#include "core/store/geometry_store.h"

#include <stdexcept>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/dimension_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/cad_source/text_source_frame.h"
#include "core/store/internal/record_access.h"

namespace kv {

// Ties entities to their CAD sources and handles, and derives content flags from the stored data.
// Attaching a source also rewrites the record fields it governs: the frame of a text, the base and
// direction of a ray, or a dimension. An id that is not in the index is ignored, and a null source
// detaches the present one but leaves the record's fields as they are. Sources and handles are
// kept in maps by entity id, beside the records.
void GeometryStore::setCadSource(std::uint64_t id, std::shared_ptr<const CadEntitySource> source) {
  const auto found = entityIndex.find(id);
  if (found == entityIndex.end()) return;
  if (!source) {
    cadSources.erase(id);
    noteEntityChanged(id);
    markMutated();
    return;
  }
  const EntityKind kind = found->second.kind;
  const std::uint32_t index = found->second.index;
  // Everything the source governs is computed first, so a refused source changes nothing.
  switch (source->kind) {
    case CadSourceKind::kSpatialMetadata: {
      // The result is dropped; the fields are decoded here for the checks this makes before the
      // source is stored.
      decodeCadSourceFields(source.get());
      if (kind == EntityKind::kText && index < texts.size()) {
        TextRecord& text = texts[index];
        text.sourceFrame = decodeTextSourceFrame(source.get());
        text.slant = {text.sourceFrame.widthFactor, text.sourceFrame.oblique};
      }
      break;
    }
    case CadSourceKind::kRay: {
      if (kind != EntityKind::kLine || index >= lines.size() || !source->payload ||
          source->payload->size() != kRaySourceBytes) {
        throw std::runtime_error("invalid RAY source");
      }
      const Vec2 base = source->placedPointAt(kRayBaseOffset);
      // A direction takes just the linear part of the placement; a translation would turn it into
      // a position.
      const Vec2 direction =
          source->placement.applyLinear({source->coordinateAt(kRayDirectionOffset),
                                         source->coordinateAt(kRayDirectionOffset + 8)});
      // A squared length of 1e-30 is a length of 1e-15. Written as a negated comparison, the test
      // refuses NaN as well.
      if (!(lengthSquared(direction) >= 1e-30)) throw std::runtime_error("invalid RAY direction");
      LineRecord& line = lines[index];
      line.a = base;
      // For a ray, b holds the direction and not a second end point, so code reading b must look
      // at isRay first.
      line.b = direction;
      line.isRay = 1;
      break;
    }
    case CadSourceKind::kDimension: {
      if (kind != EntityKind::kDimension || index >= dimensions.size()) {
        throw std::runtime_error("DIMENSION source/type mismatch");
      }
      applyDimensionSource(dimensions[index], *source);
      break;
    }
    default:
      break;
  }
  cadSources[id] = std::move(source);
  noteEntityChanged(id);
  markMutated();
}

std::shared_ptr<const CadEntitySource> GeometryStore::cadSource(std::uint64_t id) const {
  const auto found = cadSources.find(id);
  if (found == cadSources.end()) return nullptr;
  return found->second;
}

// Without a stored handle, one is derived from the id: id 7 gives kGeneratedHandleBase + 7.
std::uint64_t GeometryStore::entityHandle(std::uint64_t id) const {
  const auto found = handles.find(id);
  if (found != handles.end() && found->second != 0) return found->second;
  return id + kGeneratedHandleBase;
}

void GeometryStore::setEntityHandle(std::uint64_t id, std::uint64_t handle) {
  if (!entityIndex.contains(id)) return;
  if (handle != 0) {
    handles[id] = handle;
  } else {
    // A handle of 0 means none, so entityHandle() goes back to the derived one.
    handles.erase(id);
  }
  markMutated();
}

void GeometryStore::refreshContentFlags() {
  // The scans below run again only after changeCount has moved, so edits that affect the flags
  // must move it.
  if (contentFlagsChangeCount == changeCount) return;
  hasVisibleWipeouts = 0;
  hasObjectCadSources = 0;
  for (const SurfaceRecord& surface : surfaces) {
    if (surface.alive && surface.material.kind == kMaterialVisibleWipeout) {
      hasVisibleWipeouts = 1;
      break;
    }
  }
  for (const auto& [id, source] : cadSources) {
    // The comparison relies on the numeric order of CadSourceKind: kinds up to and including
    // kOleObject count, so a new enumerator's position matters.
    if (source && static_cast<std::uint8_t>(source->kind) <=
                      static_cast<std::uint8_t>(CadSourceKind::kOleObject)) {
      hasObjectCadSources = 1;
      break;
    }
  }
  contentFlagsChangeCount = changeCount;
}

}  // namespace kv
