// 3DFACE: the visible edges of a face of three or four world corners, seen from above.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decode/internal/entities/face_edges.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dxf_internal {
namespace {

constexpr std::size_t kFaceCorners = 4;
constexpr std::int32_t kFaceCornerCodes[kFaceCorners] = {10, 11, 12, 13};

}  // namespace

void decodeDxf3dFace(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  // Group 70 bit i hides the edge from corner i.
  const std::int32_t hidden = dxfInteger(record, 70, 0, 0);
  std::array<FaceCorner, kFaceCorners> corners;
  for (std::size_t i = 0; i < kFaceCorners; ++i) {
    const std::int32_t x = kFaceCornerCodes[i];
    corners[i] = {readDxfPoint(record, x, x + 10, run.unitScale), (hidden & (1 << i)) != 0};
  }
  const std::vector<FaceEdge> edges = faceEdges(corners);
  if (edges.empty()) {
    refuseDxfEntity(result, "3DFACE is degenerate to a point seen from above");
    return;
  }
  FaceEdgePicture picture = visibleFaceEdges(edges);
  if (picture.paths.empty()) {
    refuseDxfEntity(result, "3DFACE has no visible edge");
    return;
  }
  DxfMultilineGeometry& face = emplaceDxfGeometry<DxfMultilineGeometry>(result);
  face.paths = std::move(picture.paths);
  face.closed = picture.closed ? 1 : 0;
}

}  // namespace kv::dxf_internal
