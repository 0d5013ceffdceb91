// Reads the low four flag bits stored after the four corners of a 3D face payload.
#include "core/polygon/face_edge_mask.h"

#include "core/cad_source/cad_entity_source.h"
#include "core/codec/little_endian.h"

namespace kv {

namespace {

// The u32 of edge flags follows the header and the four 24-byte corner points.
constexpr std::size_t kFaceEdgeFlagsOffset = 100;

}  // namespace

std::uint32_t faceInvisibleEdgeMask(const CadEntitySource* source) {
  if (source == nullptr || source->kind != CadSourceKind::kFace3d || !source->payload ||
      source->payload->size() != kFace3dSourceBytes)
    return 0;
  return loadU32Le(source->payload->data() + kFaceEdgeFlagsOffset) & 0xFu;
}

}  // namespace kv
