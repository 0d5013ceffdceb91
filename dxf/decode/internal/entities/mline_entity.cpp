// MLINE: one path per element, each vertex offset along its miter direction.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dxf/decode/dxf_path_decoders.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv {
namespace {

using dxf_internal::dxfScaledValue;
using dxf_internal::dxfValue;

// A bit of group 71, so it is tested by mask: 3 counts as closed, 1 does not.
constexpr std::int32_t kMlineClosed = 2;

struct MlineVertex {
  Vec2 point;
  Vec2 miter;
  // The first parameter (offset along the miter) of each element; NaN where none was given.
  std::vector<double> offsets;
};

// Groups 74 open an element and say how many of the following 41 groups are its parameters.
std::vector<MlineVertex> readMlineVertices(const DxfRecordView& record, double scale) {
  std::vector<MlineVertex> vertices;
  // Starts at -1 so that the first 74 of a vertex makes it index 0; a 41 that comes before any 74
  // is ignored.
  std::int64_t element = -1;
  std::int32_t expected = 0;
  for (const DxfGroup& group : record.groups) {
    if (group.code == 11) {
      vertices.push_back({{dxfScaledValue(group, scale), 0.0}, {}, {}});
      element = -1;
      expected = 0;
      continue;
    }
    // Groups ahead of the first 11 have no vertex to go to and are skipped.
    if (vertices.empty()) continue;
    MlineVertex& vertex = vertices.back();
    switch (group.code) {
      case 21:
        vertex.point.y = dxfScaledValue(group, scale);
        break;
      case 13:
        // The miter stays unscaled because the offset it is multiplied by already carries the unit
        // scale; scaling both would apply it twice.
        vertex.miter.x = dxfValue(group);
        break;
      case 23:
        vertex.miter.y = dxfValue(group);
        break;
      case 74:
        ++element;
        // A negative or unreadable count becomes 0, so the 41 groups after it are passed over and
        // the element's offset stays NaN.
        expected = std::max(parseIntOr(group.value, 0), 0);
        vertex.offsets.resize(static_cast<std::size_t>(element) + 1,
                              std::numeric_limits<double>::quiet_NaN());
        break;
      case 41:
        if (element >= 0 && expected > 0) {
          double& offset = vertex.offsets[static_cast<std::size_t>(element)];
          const double value = dxfScaledValue(group, scale);
          // Only the first parameter is kept; later ones just use up the count. With 74 = 2 and
          // then 41 = 0.5 and 41 = 0, the offset is 0.5.
          if (std::isnan(offset)) offset = value;
          --expected;
        }
        break;
      default:
        break;
    }
  }
  return vertices;
}

}  // namespace

bool decodeMlinePaths(const DxfRecordView& record, double unitScale,
                      std::vector<std::vector<Vec2>>& paths, std::uint8_t& closed) {
  const std::vector<MlineVertex> vertices = readMlineVertices(record, unitScale);
  const bool isClosed = (dxf_internal::dxfInteger(record, 71, 0, 0) & kMlineClosed) != 0;
  if (vertices.size() < 2) return false;
  std::size_t elementCount = 0;
  for (const MlineVertex& vertex : vertices)
    elementCount = std::max(elementCount, vertex.offsets.size());
  std::vector<std::vector<Vec2>> elementPaths(elementCount);
  for (std::size_t e = 0; e < elementCount; ++e) {
    for (const MlineVertex& vertex : vertices) {
      // A vertex without this element's offset is left out, so the path runs straight between its
      // neighbours.
      if (e >= vertex.offsets.size() || !std::isfinite(vertex.offsets[e])) continue;
      const double offset = vertex.offsets[e];
      // Vertex (10, 0) with miter (0, 1) and offset -0.5 gives (10, -0.5).
      elementPaths[e].push_back(
          dxf_internal::requireFiniteDxf(vertex.point + vertex.miter * offset, 41));
    }
  }
  // Erasing closes the gaps, so from here a path's index need not be its element's number.
  std::erase_if(elementPaths, [](const std::vector<Vec2>& path) { return path.size() < 2; });
  if (elementPaths.empty()) return false;
  // The outputs are written only on success; a false return leaves both as the caller set them.
  paths = std::move(elementPaths);
  closed = isClosed ? 1 : 0;
  return true;
}

namespace dxf_internal {

void decodeDxfMline(const DxfEntityRun& run, DecodedDxfEntity& result) {
  std::vector<std::vector<Vec2>> paths;
  std::uint8_t closed = 0;
  if (!decodeMlinePaths(run.record(), run.unitScale, paths, closed)) {
    refuseDxfEntity(result, "MLINE has no recoverable element paths");
    return;
  }
  DxfMultilineGeometry& multiline = emplaceDxfGeometry<DxfMultilineGeometry>(result);
  multiline.paths = std::move(paths);
  multiline.closed = closed;
}

}  // namespace dxf_internal
}  // namespace kv
