/*
 * Turns the meshes, breps and NURBS surfaces of a 3DM model into input for computeMake2D. A walk
 * over the model's objects expands instance references, carrying the accumulated transform down,
 * and fills one collector with 3D feature wires and occluding triangles. Only when the whole walk
 * has succeeded are these moved into view space and handed on with the document, so a refusal
 * while collecting leaves the document untouched. Inside the walk a refusal travels as a thrown
 * Make2DWalkRefusal; outside it, as false with a line in *error. The first object that cannot be
 * used ends the run, since a missing occluder would show lines that ought to be hidden.
 */
#include "exchange/threedm/threedm_make2d.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "document/document.h"
#include "exchange/threedm/threedm_bridge.h"
#include "exchange/threedm/threedm_import.h"
#include "exchange/threedm/threedm_nurbs.h"
#include "exchange/threedm/threedm_wires.h"

namespace kv {
namespace {

// Compared with the squared length of a cross product, which is twice the triangle's area: 1e-24
// means a cross length of 1e-12, or an area of 5e-13 square units.
constexpr double kMake2DMinSquaredCross = 1e-24;
// Compared with the product of two normal lengths, not of their squares, before that product is
// used as a divisor.
constexpr double kMake2DMinNormalProduct = 1e-24;
// A cosine below this means normals more than 30 degrees apart: faces meeting at right angles give
// 0 and are a crease, faces 20 degrees apart give about 0.94 and are not.
constexpr double kMake2DCreaseCosine = 0.8660254037844386;  // 30 degrees
constexpr double kMake2DSilhouetteDot = 1e-12;
constexpr double kMake2DMinSquaredWire = 1e-24;
// A squared length, so wires shorter than 1e-10 are refused as degenerate.
constexpr double kMake2DMinSquaredEdge3d = 1e-20;
// A squared length in the view plane: edges that project to 1e-8 or less are dropped.
constexpr double kMake2DMinProjectedEdge = 1e-16;
// openNURBS marks unset values with this number; a domain must lie strictly inside it.
constexpr double kThreeDmUnsetValue = 1.23432101234321e308;

// The message of one refusal of the 3DM walk; the walk stops at the first.
struct Make2DWalkRefusal {
  // Complete line for *error, prefix included; collectMake2DModel moves it out unchanged.
  std::string message;
};

Vec3 make2dCross3(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double make2dDot3(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

double make2dSquared3(Vec3 a) {
  return make2dDot3(a, a);
}

// An edge is a silhouette when one neighbour faces the viewer and the other faces away, so the two
// dot products must have opposite signs: 2 and -3 qualify, 2 and 0 do not. Reversing the
// direction, or both normals, gives the same answer. The normals come in unnormalised, so the dot
// products grow with face area.
bool make2dIsSilhouette(Vec3 direction, Vec3 na, Vec3 nb) {
  const double da = make2dDot3(direction, na);
  const double db = make2dDot3(direction, nb);
  return ((da > 0.0 && db < 0.0) || (da < 0.0 && db > 0.0)) &&
         std::abs(da) > kMake2DSilhouetteDot && std::abs(db) > kMake2DSilhouetteDot;
}

// Returns false in every case, so that a caller can set the message and leave in one return
// statement; a null error just loses the text.
bool refuseMake2D(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

bool isIdentityMatrix4(const Matrix4& m) {
  for (std::size_t i = 0; i < 16; ++i) {
    // In a row-major 4x4 the diagonal sits at 0, 5, 10 and 15, the multiples of 5. The comparison
    // is exact, so a matrix that is off by rounding takes the full mapping instead.
    if (m[i] != (i % 5 == 0 ? 1.0 : 0.0)) return false;
  }
  return true;
}

// The mesh with every vertex mapped; none when a vertex has no finite image.
std::optional<ThreeDmMesh> transformedMesh(const ThreeDmMesh& mesh, const Matrix4& xform) {
  if (!isFiniteMatrix4(xform)) return std::nullopt;
  ThreeDmMesh moved = mesh;
  // The shortcut keeps the coordinates bit for bit, but also skips the finite check on each
  // vertex; collectMake2DMesh makes that check for every mesh it gets.
  if (isIdentityMatrix4(xform)) return moved;
  for (Vec3& v : moved.vertices) {
    const std::optional<Vec3> image = transformPointMatrix4(xform, v);
    if (!image) return std::nullopt;
    v = *image;
  }
  return moved;
}

// The rational surface under a projective map: each homogeneous control point is mapped and
// its new weight taken from the image. None when a weight is not positive and finite.
std::optional<ThreeDmNurbsSurface> transformedSurface(const ThreeDmNurbsSurface& surface,
                                                      const Matrix4& m) {
  if (!isFiniteMatrix4(m)) return std::nullopt;
  ThreeDmNurbsSurface moved = surface;
  for (std::size_t i = 0; i < moved.points.size(); ++i) {
    const Vec3 p = moved.points[i];
    // A control point without a weight entry counts as weight 1, which covers non-rational
    // surfaces.
    const double w = i < moved.weights.size() ? moved.weights[i] : 1.0;
    const double x = w * (m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]);
    const double y = w * (m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]);
    const double z = w * (m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    // Points are stored already divided by their weight, so w multiplies each row here and h
    // divides it out again. With a bottom row of 0, 0, 0, 1, h equals w: a point at x = 3 with
    // weight 2, moved by 5, gives x = 16 and h = 2, hence 8 with its weight unchanged.
    const double h = w * (m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15]);
    // Written as a negated comparison so that NaN is refused too. A zero or negative weight could
    // make the surface's denominator vanish between control points.
    if (!(h > 0.0) || !std::isfinite(h)) return std::nullopt;
    moved.points[i] = {x / h, y / h, z / h};
    if (i < moved.weights.size()) moved.weights[i] = h;
    if (!isFinite(moved.points[i])) return std::nullopt;
  }
  return moved;
}

// Depth-first walk that appends to the collector as it goes. It keeps references to the options
// and collector and pointers into the model's vectors, so these must outlive it and the model must
// not change meanwhile. One instance serves all top-level objects, which makes the visit limit a
// budget for the whole model.
class Make2DModelWalk {
 public:
  Make2DModelWalk(const ThreeDmModel& model, const Make2DOptions& options,
                  const ThreeDmOptions& threeDmOptions, ThreeDmMake2DCollector& collector)
      : options_(options), threeDmOptions_(threeDmOptions), collector_(collector) {
    // With duplicate ids emplace keeps the first object and ignores later ones; the same holds for
    // definitions below.
    for (const ThreeDmObject& object : model.objects)
      objects_.emplace(object.id, &object);
    for (const ThreeDmInstanceDefinition& definition : model.definitions)
      definitions_.emplace(definition.id, &definition);
  }

  // The handler of one geometry object with the accumulated transform and nesting depth.
  void collectObject(const ThreeDmGeometry& geometry, const Matrix4& xform, std::uint64_t depth) {
    // Depth alone does not bound the work: definitions that each hold two references to the next
    // reach over a million visits after 20 levels. The visit counter stops that case. A depth
    // equal to the limit is still accepted.
    if (depth > kMake2DMaxInstanceDepth || ++visits_ > kMake2DMaxVisits) {
      throw Make2DWalkRefusal{"MAKE2D 3DM: nested instance safety limit exceeded."};
    }
    if (const auto* reference = std::get_if<ThreeDmInstanceRef>(&geometry)) {
      // The reference itself is not counted as a source object, its members are: a definition of
      // two meshes placed three times adds six.
      collectReference(*reference, xform, depth);
    } else if (const auto* mesh = std::get_if<ThreeDmMesh>(&geometry)) {
      const std::optional<ThreeDmMesh> moved = transformedMesh(*mesh, xform);
      if (!moved) throw Make2DWalkRefusal{"MAKE2D 3DM: invalid mesh instance transform."};
      // Mode 1, because a free mesh has no separate edge curves and must supply its own open and
      // crease edges.
      addMesh(*moved, 1);
      ++collector_.objectCount;
    } else if (const auto* brep = std::get_if<ThreeDmBrep>(&geometry)) {
      collectBrep(*brep, xform);
    } else if (const auto* surface = std::get_if<ThreeDmNurbsSurface>(&geometry)) {
      // The control points are moved before sampling, so silhouettes and the degeneracy tests see
      // the surface at its final place and size.
      const std::optional<ThreeDmNurbsSurface> moved = transformedSurface(*surface, xform);
      if (!moved) throw Make2DWalkRefusal{"MAKE2D 3DM: invalid NURBS instance transform."};
      std::string error;
      // Half the curve sample count is only a request; collectMake2DSurface clamps it to its own
      // limits.
      if (!collectMake2DSurface(collector_, *moved, threeDmOptions_.curveSamples / 2, options_.view,
                                &error)) {
        throw Make2DWalkRefusal{std::move(error)};
      }
      ++collector_.objectCount;
    } else {
      // Curves end up here, at the top level or inside a definition. Objects with empty geometry
      // do not: the top level skips them and collectReference refuses them.
      throw Make2DWalkRefusal{
          "MAKE2D 3DM: unsupported object (including curves/instances); avoid partial output."};
    }
  }

 private:
  // Expands one reference by calling collectObject for each member, which may come back here for
  // nested references. Anything unresolved is refused, since leaving it out would give an
  // incomplete drawing.
  void collectReference(const ThreeDmInstanceRef& reference, const Matrix4& xform,
                        std::uint64_t depth) {
    const std::string& id = reference.definitionId;
    // The set holds just the definitions open on the current path. A definition used twice side by
    // side is therefore fine, while one that contains itself, directly or through others, is
    // refused before the recursion starts.
    if (id.empty() || expanding_.contains(id)) {
      throw Make2DWalkRefusal{"MAKE2D 3DM: cyclic or invalid instance definition."};
    }
    const auto found = definitions_.find(id);
    if (found == definitions_.end()) {
      throw Make2DWalkRefusal{"MAKE2D 3DM: missing instance definition."};
    }
    expanding_.insert(id);
    try {
      // Points are column vectors, so a member is placed by this reference first and by the
      // enclosing references after that.
      const Matrix4 child = multiplyMatrix4(xform, reference.xform);
      const ThreeDmInstanceDefinition& definition = *found->second;
      if (definition.memberIds.empty()) {
        throw Make2DWalkRefusal{"MAKE2D 3DM: empty instance definition."};
      }
      for (const std::string& memberId : definition.memberIds) {
        const auto member = objects_.find(memberId);
        // Stricter than the top level, where an object with empty geometry is passed over: a
        // definition that names such a member is refused.
        if (memberId.empty() || member == objects_.end() ||
            std::holds_alternative<std::monostate>(member->second->geometry)) {
          throw Make2DWalkRefusal{"MAKE2D 3DM: missing instance geometry."};
        }
        collectObject(member->second->geometry, child, depth + 1);
      }
    } catch (...) {
      // Takes the id off the path while the exception unwinds, so the set matches the open
      // definitions on this exit as well as on the normal one.
      expanding_.erase(id);
      throw;
    }
    expanding_.erase(id);
  }

  // Splits the work between two sources: the cached face meshes supply triangles and silhouettes,
  // the edge curves supply the boundary wires. A brep counts as one source object however many
  // faces it has.
  void collectBrep(const ThreeDmBrep& brep, const Matrix4& xform) {
    if (brep.faceMeshes.empty()) throw Make2DWalkRefusal{"MAKE2D 3DM: empty BRep."};
    for (const std::optional<ThreeDmMesh>& faceMesh : brep.faceMeshes) {
      // One face without a mesh refuses the whole brep, because a gap among the occluders would
      // let hidden lines show.
      if (!faceMesh) {
        throw Make2DWalkRefusal{
            "MAKE2D 3DM: trimmed BRep face lacks cached mesh; do not project its untrimmed UV "
            "rectangle."};
      }
      const std::optional<ThreeDmMesh> moved = transformedMesh(*faceMesh, xform);
      if (!moved) throw Make2DWalkRefusal{"MAKE2D 3DM: invalid BRep mesh instance transform."};
      // Mode 2 keeps only silhouettes. Each face mesh is open along the brep's edges, so mode 1
      // would draw those borders a second time beside the edge curves.
      addMesh(*moved, 2);
    }
    std::size_t added = 0;
    for (const ThreeDmCurve& edge : brep.edges) {
      std::vector<ThreeDmWire> wires;
      if (!appendCurveWire(wires, edge, threeDmOptions_)) {
        throw Make2DWalkRefusal{"MAKE2D 3DM: BRep trim edge could not be sampled."};
      }
      // Relies on a successful appendCurveWire having added at least one wire to the empty list.
      const std::vector<Vec3>& points = wires.front().points;
      // Starts at 1 to pair each point with its predecessor: five points give four segments, a
      // single point gives none.
      for (std::size_t i = 1; i < points.size(); ++i) {
        const std::optional<Vec3> a = transformPointMatrix4(xform, points[i - 1]);
        const std::optional<Vec3> b = transformPointMatrix4(xform, points[i]);
        if (!a || !b) throw Make2DWalkRefusal{"MAKE2D 3DM: nonfinite BRep edge transform."};
        collector_.wires.emplace_back(*a, *b);
        ++added;
      }
    }
    // Counted over all edges together, so one edge without segments is tolerated but a brep with
    // none at all is refused, even though its faces were already collected.
    if (added == 0) throw Make2DWalkRefusal{"MAKE2D 3DM: no valid BRep boundary edges."};
    ++collector_.objectCount;
  }

  // Turns the false-and-message result of collectMake2DMesh into the exception that ends the walk.
  void addMesh(const ThreeDmMesh& mesh, int mode) {
    std::string error;
    if (!collectMake2DMesh(collector_, mesh, options_.view, mode, &error)) {
      throw Make2DWalkRefusal{std::move(error)};
    }
  }

  const Make2DOptions& options_;
  const ThreeDmOptions& threeDmOptions_;
  ThreeDmMake2DCollector& collector_;
  std::unordered_map<std::string, const ThreeDmObject*> objects_;
  std::unordered_map<std::string, const ThreeDmInstanceDefinition*> definitions_;
  // Ids of the definitions being expanded, from the outermost reference down to the current one.
  std::unordered_set<std::string> expanding_;
  // Counts every collectObject call, references included, and is never reset during the walk.
  std::uint64_t visits_ = 0;
};

}  // namespace

// Adds the mesh's triangles as occluders and picks its feature edges by how many faces share each
// one. Silhouettes are kept in both modes; mode 1 adds open edges and creases. Results gather in
// local vectors and reach the collector after the last check, so a refused mesh adds nothing.
bool collectMake2DMesh(ThreeDmMake2DCollector& collector, const ThreeDmMesh& mesh,
                       std::uint32_t view, int mode, std::string* error) {
  const std::vector<Vec3>& v = mesh.vertices;
  if (mesh.faces.empty() || v.size() <= 2) return refuseMake2D(error, "MAKE2D 3DM: empty mesh.");
  for (const Vec3& p : v) {
    if (!isFinite(p)) return refuseMake2D(error, "MAKE2D 3DM: nonfinite mesh vertex.");
  }
  // (smaller vertex << 32 | larger vertex, face) for every face edge, grouped after sorting.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> edgeFaces;
  edgeFaces.reserve(mesh.faces.size() * 4);
  std::vector<Vec3> normals(mesh.faces.size());
  std::vector<std::array<Vec3, 3>> triangles;
  triangles.reserve(mesh.faces.size() * 2);
  // Ordering the two indices gives an edge one key whichever way a face runs along it: 9 to 5 and
  // 5 to 9 both become 5 in the high half and 9 in the low half.
  const auto addEdge = [&](std::uint32_t a, std::uint32_t b, std::uint32_t face) {
    const std::uint64_t lo = std::min(a, b);
    const std::uint64_t hi = std::max(a, b);
    edgeFaces.emplace_back((lo << 32) | hi, face);
  };
  for (std::uint32_t f = 0; f < mesh.faces.size(); ++f) {
    const auto& [i0, i1, i2, i3] = mesh.faces[f];
    // The fourth index is tested for triangles as well; they repeat the third index there, so the
    // test costs them nothing.
    if (i0 >= v.size() || i1 >= v.size() || i2 >= v.size() || i3 >= v.size()) {
      return refuseMake2D(error, "MAKE2D 3DM: invalid mesh face index.");
    }
    // Left unnormalised, so its length is twice the triangle's area. Its direction follows the
    // vertex order, and the crease and silhouette tests expect neighbouring faces to be wound
    // alike.
    Vec3 normal = make2dCross3(v[i1] - v[i0], v[i2] - v[i0]);
    if (make2dSquared3(normal) < kMake2DMinSquaredCross) {
      return refuseMake2D(error, "MAKE2D 3DM: degenerate mesh triangle.");
    }
    triangles.push_back({v[i0], v[i1], v[i2]});
    addEdge(i0, i1, f);
    addEdge(i1, i2, f);
    // Differing third and fourth indices mean a quad, split along the diagonal from i0 to i2. That
    // diagonal is not registered as an edge, so it cannot appear as a line.
    if (i2 != i3) {
      const Vec3 second = make2dCross3(v[i2] - v[i0], v[i3] - v[i0]);
      if (make2dSquared3(second) < kMake2DMinSquaredCross) {
        return refuseMake2D(error, "MAKE2D 3DM: degenerate mesh quad.");
      }
      triangles.push_back({v[i0], v[i2], v[i3]});
      // Summing the two halves gives one normal for the quad, weighted towards the larger half.
      normal = normal + second;
      addEdge(i2, i3, f);
      addEdge(i3, i0, f);
    } else {
      addEdge(i2, i0, f);
    }
    normals[f] = normal;
  }

  // Brings equal keys together, which the run scan below depends on; ties are ordered by face
  // index, so the result does not vary.
  std::sort(edgeFaces.begin(), edgeFaces.end());
  const Vec3 direction = make2dViewDirection(view);
  std::vector<std::pair<Vec3, Vec3>> wires;
  for (std::size_t first = 0; first < edgeFaces.size();) {
    std::size_t end = first + 1;
    while (end < edgeFaces.size() && edgeFaces[end].first == edgeFaces[first].first)
      ++end;
    const std::uint64_t key = edgeFaces[first].first;
    // Unpacks the key: the high half is the smaller vertex index, the low half the larger.
    const Vec3 from = v[key >> 32];
    const Vec3 to = v[key & 0xFFFFFFFFu];
    const std::size_t used = end - first;
    // With three or more faces on an edge there is no single pair of normals to compare.
    if (used >= 3) {
      return refuseMake2D(error, "MAKE2D 3DM: non-manifold mesh edge; visibility not reliable.");
    }
    if (used == 2) {
      const Vec3 na = normals[edgeFaces[first].second];
      const Vec3 nb = normals[edgeFaces[first + 1].second];
      const double lengths = std::sqrt(make2dSquared3(na)) * std::sqrt(make2dSquared3(nb));
      // Two halves of a folded quad can each pass the area test and still cancel in the sum; this
      // check keeps that from becoming a division by zero.
      if (lengths <= kMake2DMinNormalProduct) {
        return refuseMake2D(error, "MAKE2D 3DM: invalid face normal.");
      }
      const bool crease = mode == 1 && make2dDot3(na, nb) / lengths < kMake2DCreaseCosine;
      if (crease || make2dIsSilhouette(direction, na, nb)) wires.emplace_back(from, to);
    } else if (mode == 1) {
      // An edge with a single face is an open border, and mode 1 draws it from any view.
      wires.emplace_back(from, to);
    }
    first = end;
  }
  collector.wires.insert(collector.wires.end(), wires.begin(), wires.end());
  collector.faces.insert(collector.faces.end(), triangles.begin(), triangles.end());
  return true;
}

// Samples the surface on a regular grid, makes two triangles of each cell, and draws the four
// borders plus the inner grid segments where neighbouring cells face opposite ways. As with
// meshes, the collector is touched only after every check has passed.
bool collectMake2DSurface(ThreeDmMake2DCollector& collector, const ThreeDmNurbsSurface& surface,
                          int samples, std::uint32_t view, std::string* error) {
  const auto validDomain = [](const double(&d)[2]) {
    // Strict comparisons refuse an empty or reversed domain, and NaN as well, since it fails each
    // of them.
    return d[0] < d[1] && d[0] > -kThreeDmUnsetValue && d[1] < kThreeDmUnsetValue;
  };
  if (!validDomain(surface.domainU) || !validDomain(surface.domainV)) {
    return refuseMake2D(error, "MAKE2D 3DM: invalid NURBS domain.");
  }
  // Cells per direction; the grid has one more sample than cells each way, so 8 cells need 9 by 9
  // samples.
  const int n = std::clamp(samples, kMake2DMinSurfaceCells, kMake2DMaxSurfaceCells);
  const auto count = static_cast<std::size_t>(n + 1);
  std::vector<Vec3> grid(count * count);
  const auto at = [&](int i, int j) -> Vec3& {
    return grid[static_cast<std::size_t>(i) * count + static_cast<std::size_t>(j)];
  };
  for (int i = 0; i <= n; ++i) {
    const double s = static_cast<double>(i) / n;
    // The blend hits both ends exactly, since s is 0 at the first sample and 1 at the last; adding
    // up steps could drift past the domain.
    const double u = (1.0 - s) * surface.domainU[0] + s * surface.domainU[1];
    for (int j = 0; j <= n; ++j) {
      const double t = static_cast<double>(j) / n;
      const double w = (1.0 - t) * surface.domainV[0] + t * surface.domainV[1];
      const std::optional<Vec3> p = evaluateThreeDmSurface(surface, u, w);
      // A failed evaluation is refused like a non-finite one, never taken as the origin.
      if (!p || !isFinite(*p)) return refuseMake2D(error, "MAKE2D 3DM: nonfinite NURBS sample.");
      at(i, j) = *p;
    }
  }
  std::vector<Vec3> cellNormals(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  const auto normal = [&](int i, int j) -> Vec3& {
    return cellNormals[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                       static_cast<std::size_t>(j)];
  };
  std::vector<std::array<Vec3, 3>> triangles;
  triangles.reserve(cellNormals.size() * 2);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const Vec3 a = at(i, j);
      const Vec3 b = at(i + 1, j);
      const Vec3 c = at(i + 1, j + 1);
      const Vec3 d = at(i, j + 1);
      const Vec3 first = make2dCross3(b - a, c - a);
      const Vec3 second = make2dCross3(c - a, d - a);
      // Where samples coincide, as along a grid row that collapses into a pole, one of the cell's
      // triangles has no area and the surface is refused.
      if (make2dSquared3(first) < kMake2DMinSquaredCross ||
          make2dSquared3(second) < kMake2DMinSquaredCross) {
        return refuseMake2D(
            error, "MAKE2D 3DM: degenerate/singular surface sample; refine or supply mesh.");
      }
      triangles.push_back({a, b, c});
      triangles.push_back({a, c, d});
      // The first triangle's normal stands for the whole cell in the silhouette tests.
      normal(i, j) = first;
    }
  }
  const Vec3 direction = make2dViewDirection(view);
  std::vector<std::pair<Vec3, Vec3>> wires;
  const auto addWire = [&](Vec3 a, Vec3 b) {
    if (make2dSquared3(b - a) > kMake2DMinSquaredWire) wires.emplace_back(a, b);
  };
  // Cells i-1 and i meet along grid line i, so the wire runs along j there: for i = 1, cells (0,
  // j) and (1, j) share the segment from (1, j) to (1, j + 1). The next loop does the same across
  // j.
  for (int i = 1; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (make2dIsSilhouette(direction, normal(i - 1, j), normal(i, j))) {
        addWire(at(i, j), at(i, j + 1));
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 1; j < n; ++j) {
      if (make2dIsSilhouette(direction, normal(i, j - 1), normal(i, j))) {
        addWire(at(i, j), at(i + 1, j));
      }
    }
  }
  // Borders are drawn whatever the view. On a closed surface two of them coincide, so the seam is
  // added from both sides.
  for (int k = 0; k < n; ++k) {
    addWire(at(k, 0), at(k + 1, 0));
    addWire(at(k, n), at(k + 1, n));
    addWire(at(0, k), at(0, k + 1));
    addWire(at(n, k), at(n, k + 1));
  }
  collector.wires.insert(collector.wires.end(), wires.begin(), wires.end());
  collector.faces.insert(collector.faces.end(), triangles.begin(), triangles.end());
  return true;
}

// Walks the top-level objects with the identity transform. On false the collector may still hold
// what earlier objects added, so the caller must discard it.
bool collectMake2DModel(const ThreeDmModel& model, const Make2DOptions& options,
                        const ThreeDmOptions& threeDmOptions, ThreeDmMake2DCollector& collector,
                        std::string* error) {
  static constexpr Matrix4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Make2DModelWalk walk(model, options, threeDmOptions, collector);
  // Only refusals are caught here; standard exceptions pass through to projectThreeDmModelMake2D.
  try {
    for (const ThreeDmObject& object : model.objects) {
      if (std::holds_alternative<std::monostate>(object.geometry)) continue;
      // Members of definitions are drawn through the references that place them. Taking them here
      // too would add a stray copy at the definition's own coordinates.
      if (object.attributes.instanceDefinitionObject) continue;
      walk.collectObject(object.geometry, kIdentity, 0);
    }
  } catch (Make2DWalkRefusal& refusal) {
    if (error) *error = std::move(refusal.message);
    return false;
  }
  return true;
}

// Moves the collected geometry into view space and starts the projection. It repeats the finite
// and degeneracy checks, so it does not depend on how the collector was filled.
bool make2dFromThreeDmGeometry(Document& document, const ThreeDmMake2DCollector& collector,
                               const Make2DOptions& options, Make2DReport* report,
                               std::string* error) {
  if (collector.wires.empty() || collector.faces.empty()) {
    return refuseMake2D(error,
                        "MAKE2D 3DM: requires feature wires and occluding triangles; no "
                        "incomplete result emitted.");
  }
  if (document.activeBlockEditInstance() != 0 || document.editScopeRoot != 0) {
    return refuseMake2D(error, "MAKE2D 3DM: exit BLOCKEDIT/XREFEDIT before projecting.");
  }
  std::vector<Make2DEdge> edges;
  edges.reserve(collector.wires.size());
  for (const auto& [a, b] : collector.wires) {
    if (!isFinite(a) || !isFinite(b)) {
      return refuseMake2D(error, "MAKE2D 3DM: nonfinite wire coordinate.");
    }
    // A wire with no length in 3D is bad input and refuses the run, unlike one that merely
    // vanishes in this view, which is dropped below.
    if (make2dSquared3(b - a) < kMake2DMinSquaredEdge3d) {
      return refuseMake2D(error, "MAKE2D 3DM: degenerate wire.");
    }
    const Vec3 pa = make2dViewTransform(a, options.view);
    const Vec3 pb = make2dViewTransform(b, options.view);
    const double dx = pb.x - pa.x;
    const double dy = pb.y - pa.y;
    // An edge parallel to the view direction projects to a point, with dx and dy both 0, and
    // leaves no line to draw.
    if (dx * dx + dy * dy > kMake2DMinProjectedEdge) edges.push_back({pa, pb});
  }
  std::vector<Make2DOccluder> occluders;
  occluders.reserve(collector.faces.size());
  for (const auto& [a, b, c] : collector.faces) {
    if (!isFinite(a) || !isFinite(b) || !isFinite(c)) {
      return refuseMake2D(error, "MAKE2D 3DM: nonfinite face coordinate.");
    }
    if (make2dSquared3(make2dCross3(b - a, c - a)) < kMake2DMinSquaredCross) {
      return refuseMake2D(error, "MAKE2D 3DM: degenerate triangle.");
    }
    appendOccluder(occluders, make2dViewTransform(a, options.view),
                   make2dViewTransform(b, options.view), make2dViewTransform(c, options.view));
  }
  // Tested again after projection: the collector may have held wires that all pointed along the
  // view.
  if (edges.empty() || occluders.empty()) {
    return refuseMake2D(error, "MAKE2D 3DM: no projected lines or faces for this view.");
  }
  Make2DReport working;
  working.sourceObjects = collector.objectCount;
  return computeMake2D(document, edges, occluders, options, working, report, error);
}

bool projectThreeDmModelMake2D(Document& document, const ThreeDmModel& model,
                               const Make2DOptions& options, const ThreeDmOptions& threeDmOptions,
                               Make2DReport* report, std::string* error) {
  // Standard exceptions, from collecting or from the projection itself, end here as false with
  // their text behind the usual prefix.
  try {
    ThreeDmMake2DCollector collector;
    if (!collectMake2DModel(model, options, threeDmOptions, collector, error)) return false;
    return make2dFromThreeDmGeometry(document, collector, options, report, error);
  } catch (const std::exception& e) {
    if (error) *error = std::string("MAKE2D 3DM: ") + e.what();
    return false;
  }
}

bool ThreeDmIO::projectMake2D(Document& document, const std::filesystem::path& path,
                              const Make2DOptions& options, const ThreeDmOptions& threeDmOptions,
                              Make2DReport* report, std::string* error) {
  ThreeDmModel model;
  std::string reason;
  // An empty path is refused without calling the reader; reason then stays empty and the general
  // message is used.
  if (path.empty() || !readThreeDmFile(path, &model, &reason)) {
    // The library's refusal and a file that does not open read alike; a bridge fault names it.
    const bool bridgeFault = reason.starts_with("3DM bridge ");
    if (error) {
      *error = bridgeFault ? "MAKE2D 3DM: " + reason
                           : std::string("MAKE2D 3DM: openNURBS could not read the file.");
    }
    return false;
  }
  return projectThreeDmModelMake2D(document, model, options, threeDmOptions, report, error);
}

}  // namespace kv
