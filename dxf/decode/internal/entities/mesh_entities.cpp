// Meshes seen from above, as the visible edges of their faces: the POLYLINE polyface mesh (flag
// 64) and polygon mesh (flag 16), and MESH. Their heights are not kept; they cannot be edited as
// meshes here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decode/internal/entities/face_edges.h"
#include "dxf/dxf_geometry.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dxf_internal {
namespace {

constexpr std::uint8_t kEdgePathKind = 2;
// POLYLINE flags.
constexpr std::int32_t kClosedInM = 1;
constexpr std::int32_t kSplineFit = 4;
constexpr std::int32_t kClosedInN = 32;
// VERTEX flags.
constexpr std::int32_t kFitVertex = 8;
constexpr std::int32_t kMeshVertex = 64;
constexpr std::int32_t kPolyfaceVertex = 128;
// A polyface face names up to four vertices, in groups 71 to 74.
constexpr std::int32_t kFaceIndexCodes[] = {71, 72, 73, 74};

void addPath(DxfCompositeGeometry& picture, std::vector<Vec2> points, bool closed) {
  DxfPathGeometry path;
  path.points = std::move(points);
  path.closed = closed ? 1 : 0;
  path.kind = kEdgePathKind;
  picture.pieces.push_back(std::move(path));
}

void addFace(DxfCompositeGeometry& picture, std::span<const FaceCorner> corners) {
  FaceEdgePicture face = visibleFaceEdges(faceEdges(corners));
  for (std::vector<Vec2>& path : face.paths)
    addPath(picture, std::move(path), face.closed);
}

// The picture with the note of what the mesh became, or the refusal when nothing of it shows.
void finishMesh(DecodedDxfEntity& result, DxfCompositeGeometry picture, const std::string& what,
                const std::string& parts, const std::string& extra = {}) {
  if (picture.pieces.empty()) {
    refuseDxfEntity(result, what + " has no visible edge seen from above");
    return;
  }
  emplaceDxfGeometry<DxfCompositeGeometry>(result) = std::move(picture);
  result.message = what + " kept as the visible edges of its " + parts +
                   " seen from above, not as an editable mesh" + extra;
}

std::string counted(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::int32_t vertexFlags(const DxfRecordView& vertex) {
  return dxfInteger(vertex, 70, 0, 0);
}

// The VERTEX records of the POLYLINE run.
std::vector<DxfRecordView> runVertices(const DxfEntityRun& run) {
  std::vector<DxfRecordView> vertices;
  for (std::uint64_t i = run.first + 1; i < run.end; ++i) {
    const DxfRecordView record = run.records[i];
    if (equalsKeyword(record.type, "VERTEX")) vertices.push_back(record);
  }
  return vertices;
}

// Walks the groups of a MESH in file order; every count it reads is checked against the groups
// left before anything is reserved for it.
class MeshGroupCursor {
 public:
  MeshGroupCursor(std::span<const DxfGroup> groups, std::size_t at) : groups_(groups), at_(at) {}

  bool atCode(std::int32_t code) const { return at_ < groups_.size() && groups_[at_].code == code; }
  std::size_t left() const { return groups_.size() - at_; }
  const DxfGroup& take() { return groups_[at_++]; }

  // The count of group code, which groupsEach groups each follow; nothing when the group is not
  // next, and a refusal in reason when the groups left cannot hold them.
  std::optional<std::size_t> count(std::int32_t code, std::size_t groupsEach, const char* what,
                                   std::string& reason) {
    if (!atCode(code)) return std::nullopt;
    const std::int64_t value = parseIntOr(take().value, -1);
    if (value < 0 || static_cast<std::uint64_t>(value) > left() / groupsEach) {
      reason = "MESH " + std::string(what) + " count " + std::to_string(value) + " exceeds the " +
               std::to_string(left()) + " groups left";
      return std::nullopt;
    }
    return static_cast<std::size_t>(value);
  }

 private:
  std::span<const DxfGroup> groups_;
  std::size_t at_ = 0;
};

// The index of the first group after the MESH's own subclass marker, or 0 without one.
std::size_t meshDataStart(const DxfRecordView& record) {
  for (std::size_t i = 0; i < record.groups.size(); ++i)
    if (record.groups[i].code == 100 && record.groups[i].value == "AcDbSubDMesh") return i + 1;
  return 0;
}

struct MeshLevelZero {
  std::vector<Vec2> vertices;
  std::vector<std::vector<std::size_t>> faces;
  std::vector<std::pair<std::size_t, std::size_t>> edges;
};

// The vertices, faces and edges of level 0; false with reason for data that does not hold them.
bool readMeshLevelZero(const DxfRecordView& record, double scale, MeshLevelZero& mesh,
                       std::string& reason) {
  MeshGroupCursor cursor(record.groups, meshDataStart(record));
  while (cursor.left() > 0 && !cursor.atCode(92))
    cursor.take();
  // A vertex is at least its x and y.
  const std::optional<std::size_t> vertices = cursor.count(92, 2, "vertex", reason);
  if (!vertices) {
    if (reason.empty()) reason = "MESH has no vertex count";
    return false;
  }
  mesh.vertices.reserve(*vertices);
  for (std::size_t i = 0; i < *vertices; ++i) {
    if (!cursor.atCode(10)) {
      reason = "MESH vertex " + std::to_string(i + 1) + " of " + std::to_string(*vertices) +
               " is missing";
      return false;
    }
    const double x = dxfScaledValue(cursor.take(), scale);
    if (!cursor.atCode(20)) {
      reason = "MESH vertex " + std::to_string(i + 1) + " has no y";
      return false;
    }
    mesh.vertices.push_back({x, dxfScaledValue(cursor.take(), scale)});
    if (cursor.atCode(30)) cursor.take();
  }
  const auto index = [&](std::size_t& out, const char* what) {
    const std::int64_t value = cursor.atCode(90) ? parseIntOr(cursor.take().value, -1) : -1;
    if (value < 0 || static_cast<std::uint64_t>(value) >= mesh.vertices.size()) {
      reason = "MESH " + std::string(what) + " names vertex " + std::to_string(value) + " of " +
               std::to_string(mesh.vertices.size());
      return false;
    }
    out = static_cast<std::size_t>(value);
    return true;
  };
  // The face list: each face is its corner count followed by that many vertex indices.
  if (const std::optional<std::size_t> listed = cursor.count(93, 1, "face list", reason)) {
    std::size_t left = *listed;
    while (left > 0) {
      const std::int64_t corners = cursor.atCode(90) ? parseIntOr(cursor.take().value, -1) : -1;
      --left;
      if (corners < 1 || static_cast<std::uint64_t>(corners) > left) {
        reason = "MESH face of " + std::to_string(corners) + " corners exceeds the " +
                 std::to_string(left) + " indices left of its face list";
        return false;
      }
      std::vector<std::size_t>& face = mesh.faces.emplace_back(static_cast<std::size_t>(corners));
      for (std::size_t& corner : face)
        if (!index(corner, "face")) return false;
      left -= face.size();
    }
  }
  if (!reason.empty()) return false;
  if (const std::optional<std::size_t> edges = cursor.count(94, 2, "edge", reason)) {
    mesh.edges.resize(*edges);
    for (auto& [from, to] : mesh.edges)
      if (!index(from, "edge") || !index(to, "edge")) return false;
  }
  return reason.empty();
}

}  // namespace

void decodeDxfPolyfaceMesh(const DxfEntityRun& run, DecodedDxfEntity& result) {
  std::vector<Vec2> vertices;
  std::vector<DxfRecordView> faces;
  for (const DxfRecordView& record : runVertices(run)) {
    const std::int32_t flags = vertexFlags(record);
    // A face record names its vertices; every other VERTEX is one.
    if ((flags & kPolyfaceVertex) != 0 && (flags & kMeshVertex) == 0) {
      faces.push_back(record);
    } else {
      vertices.push_back(readDxfPoint(record, 10, 20, run.unitScale));
    }
  }
  if (faces.empty()) {
    refuseDxfEntity(result, "POLYLINE polyface mesh has no face");
    return;
  }
  DxfCompositeGeometry picture;
  std::vector<FaceCorner> corners;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    corners.clear();
    for (const std::int32_t code : kFaceIndexCodes) {
      const std::int64_t index = dxfInteger(faces[f], code, 0, 0);
      // The first unused index ends the face.
      if (index == 0) break;
      const std::uint64_t vertex = static_cast<std::uint64_t>(index < 0 ? -index : index);
      if (vertex > vertices.size()) {
        refuseDxfEntity(result, "POLYLINE polyface face " + std::to_string(f + 1) +
                                    " names vertex " + std::to_string(vertex) + " of " +
                                    std::to_string(vertices.size()));
        return;
      }
      // A negative index hides the edge that starts at its vertex.
      corners.push_back({vertices[vertex - 1], index < 0});
    }
    addFace(picture, corners);
  }
  finishMesh(result, std::move(picture), "POLYLINE polyface mesh", counted(faces.size(), "face"));
}

void decodeDxfPolygonMesh(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView polyline = run.record();
  const std::int32_t flags = dxfInteger(polyline, 70, 0, 0);
  std::vector<DxfRecordView> records = runVertices(run);
  // A smoothed mesh shows its fitted vertices on the grid of its smoothing densities.
  std::int32_t m = dxfInteger(polyline, 71, 0, 0);
  std::int32_t n = dxfInteger(polyline, 72, 0, 0);
  std::vector<DxfRecordView> fitted;
  for (const DxfRecordView& record : records)
    if ((vertexFlags(record) & kFitVertex) != 0) fitted.push_back(record);
  if ((flags & kSplineFit) != 0 && !fitted.empty()) {
    records = std::move(fitted);
    m = dxfInteger(polyline, 73, 0, 0);
    n = dxfInteger(polyline, 74, 0, 0);
  }
  const std::size_t count = records.size();
  if (m < 1 || n < 1 || static_cast<std::uint64_t>(m) > count / static_cast<std::uint64_t>(n) ||
      static_cast<std::size_t>(m) * static_cast<std::size_t>(n) != count) {
    refuseDxfEntity(result, "POLYLINE polygon mesh of " + std::to_string(m) + " x " +
                                std::to_string(n) + " vertices holds " + std::to_string(count));
    return;
  }
  std::vector<Vec2> grid;
  grid.reserve(count);
  for (const DxfRecordView& record : records)
    grid.push_back(readDxfPoint(record, 10, 20, run.unitScale));
  const auto rows = static_cast<std::size_t>(m);
  const auto columns = static_cast<std::size_t>(n);
  DxfCompositeGeometry picture;
  // A row or column standing straight up shows nothing from above.
  const auto addLine = [&picture](std::vector<Vec2> points, bool closed) {
    for (const Vec2& point : points) {
      if (distance(point, points.front()) > 0.0) {
        addPath(picture, std::move(points), closed);
        return;
      }
    }
  };
  // Vertex k * n + j stands in row k and column j: each row and each column is a line of edges.
  for (std::size_t k = 0; k < rows; ++k)
    addLine({grid.begin() + static_cast<std::ptrdiff_t>(k * columns),
             grid.begin() + static_cast<std::ptrdiff_t>((k + 1) * columns)},
            (flags & kClosedInN) != 0);
  for (std::size_t j = 0; j < columns; ++j) {
    std::vector<Vec2> column;
    column.reserve(rows);
    for (std::size_t k = 0; k < rows; ++k)
      column.push_back(grid[k * columns + j]);
    addLine(std::move(column), (flags & kClosedInM) != 0);
  }
  finishMesh(result, std::move(picture), "POLYLINE polygon mesh",
             std::to_string(m) + " x " + std::to_string(n) + " vertices");
}

void decodeDxfMesh(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView record = run.record();
  MeshLevelZero mesh;
  std::string reason;
  if (!readMeshLevelZero(record, run.unitScale, mesh, reason)) {
    refuseDxfEntity(result, reason);
    return;
  }
  DxfCompositeGeometry picture;
  std::vector<FaceCorner> corners;
  for (const std::vector<std::size_t>& face : mesh.faces) {
    corners.clear();
    for (const std::size_t vertex : face)
      corners.push_back({mesh.vertices[vertex], false});
    addFace(picture, corners);
  }
  // Without faces, the edge list is what the mesh shows.
  if (mesh.faces.empty()) {
    for (const auto& [from, to] : mesh.edges)
      if (distance(mesh.vertices[from], mesh.vertices[to]) > 0.0)
        addPath(picture, {mesh.vertices[from], mesh.vertices[to]}, false);
  }
  const std::int32_t level = dxfInteger(record, 91, 0, 0);
  const std::string smoothing =
      level > 0 ? "; drawn without the smoothing of its subdivision level " + std::to_string(level)
                : "";
  finishMesh(
      result, std::move(picture), "MESH",
      mesh.faces.empty() ? counted(mesh.edges.size(), "edge") : counted(mesh.faces.size(), "face"),
      smoothing);
}

}  // namespace kv::dxf_internal
