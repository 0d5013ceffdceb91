/*
 * Flattens a 3D model into 2D entities of the document's store, seen through one view. The view is
 * resolved first, into an axis mapping or a camera matrix with a near distance. Then the root
 * objects are walked, and a block reference is replaced by its members, recursively, with the
 * transforms multiplied on the way down. Geometry reached this way is moved by the accumulated
 * matrix, projected and added to the store. An id of 0 means nothing was drawn, and the report
 * counts the object as unsupported.
 */
#include "exchange/threedm/threedm_view_projection.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/store/geometry_store.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "exchange/threedm/threedm_wires.h"
#include "render/geometry/within_distance.h"

namespace kv {
namespace {

constexpr double kCameraDepthEpsilon = 1e-12;
// A near distance at or below this counts as missing, since it scales the whole perspective
// drawing and would shrink it to almost nothing.
constexpr double kMinNearDistance = 1e-12;

// Points that cannot be transformed or projected are left out and the rest keep their order, so
// the result may be shorter than the input. Callers must check the size of the result, not of what
// they passed in.
std::vector<Vec2> projectPoints(const std::vector<Vec3>& points, const ThreeDmViewProjection& view,
                                const Matrix4& xform) {
  std::vector<Vec2> out;
  out.reserve(points.size());
  for (Vec3 p : points) {
    const auto moved = transformPointMatrix4(xform, p);
    if (!moved) continue;
    if (const auto drawn = view.project(*moved)) out.push_back(*drawn);
  }
  return out;
}

// Row-major, with the translation in the fourth column. With axis (1, 0, 0) and the camera at (5,
// 0, 0) the row is 1, 0, 0, -5, so a point at x = 7 lands at 2. This inverts the camera's
// placement when the axes are perpendicular unit vectors.
Matrix4 worldToCamera(const ThreeDmViewport& viewport) {
  const Vec3 axes[3] = {viewport.cameraX, viewport.cameraY, viewport.cameraZ};
  Matrix4 m = kIdentityMatrix4;
  for (int row = 0; row < 3; ++row) {
    const Vec3 axis = axes[row];
    m[static_cast<std::size_t>(row * 4 + 0)] = axis.x;
    m[static_cast<std::size_t>(row * 4 + 1)] = axis.y;
    m[static_cast<std::size_t>(row * 4 + 2)] = axis.z;
    m[static_cast<std::size_t>(row * 4 + 3)] = -dot(axis, viewport.cameraLocation);
  }
  return m;
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

class Projector {
 public:
  Projector(Document& document, const ThreeDmModel& model, const ThreeDmOptions& options,
            const ThreeDmLayerMap& layers, const ThreeDmViewProjection& view,
            ThreeDmImportReport& report)
      : document_(document),
        model_(model),
        options_(options),
        layers_(layers),
        view_(view),
        report_(report) {
    // The maps point into the model, which must stay alive and unchanged while this object is
    // used. Of several objects with the same id, try_emplace keeps the first.
    for (const ThreeDmObject& object : model.objects) {
      if (!object.id.empty()) objects_.try_emplace(object.id, &object);
    }
    for (const ThreeDmInstanceDefinition& definition : model.definitions) {
      if (!definition.id.empty()) definitions_.try_emplace(definition.id, &definition);
    }
  }

  void projectRoots() {
    for (const ThreeDmObject& object : model_.objects) {
      // Objects that belong to a definition are drawn only where a reference places them; taking
      // them as roots too would add a stray copy at the definition's own coordinates.
      if (std::holds_alternative<std::monostate>(object.geometry) ||
          object.attributes.instanceDefinitionObject) {
        continue;
      }
      projectThreeDmObject(object.geometry, &object.attributes, kIdentityMatrix4);
    }
  }

 private:
  void projectThreeDmObject(const ThreeDmGeometry& geometry, const ThreeDmAttributes* attributes,
                            const Matrix4& xform) {
    if (const auto* reference = std::get_if<ThreeDmInstanceRef>(&geometry)) {
      expand(*reference, xform);
      return;
    }
    // The style comes from the object's own attributes, also for a block member; those of the
    // reference are not passed down.
    const EntityStyle style = threeDmEntityStyle(attributes, options_, layers_);
    if (addProjectedGeometry(document_.store, geometry, style, options_, view_, xform) != 0) {
      ++report_.directEntityCount;
    } else {
      ++report_.unsupportedCount;
    }
  }

  void expand(const ThreeDmInstanceRef& reference, const Matrix4& xform) {
    ++report_.projectedReferenceCount;
    const std::string& id = reference.definitionId;
    // The stack holds the definitions being expanded now, so finding the id there means the block
    // contains itself: if A holds B and B holds A, the inner A is refused. Two references to A
    // side by side are fine, as the first is popped before the second is met.
    if (id.empty() || std::find(stack_.begin(), stack_.end(), id) != stack_.end()) {
      ++report_.rejectedReferenceCount;
      report_.addMessage("3DM projected-view block cycle/invalid definition skipped: " + id);
      return;
    }
    const auto found = definitions_.find(id);
    if (found == definitions_.end()) {
      ++report_.rejectedReferenceCount;
      report_.addMessage("3DM projected-view block definition not found: " + id);
      return;
    }
    // Each level recurses once; deep or branching chains would exhaust the stack or run on.
    if (stack_.size() >= kMaxProjectedNestingDepth || visits_ >= kMaxProjectedReferenceVisits) {
      ++report_.rejectedReferenceCount;
      report_.addMessage("3DM projected-view nesting limit exceeded: " + id);
      return;
    }
    // Counts the expansions of the whole run and is never lowered, unlike the stack. It bounds
    // wide nests: ten levels of ten references each would reach ten billion visits at a depth of
    // only ten.
    ++visits_;
    stack_.push_back(id);
    // The outer transform is the left factor, so a member is first placed within its own block and
    // then by each enclosing one.
    const Matrix4 combined = multiplyMatrix4(xform, reference.xform);
    for (const std::string& memberId : found->second->memberIds) {
      const auto member = objects_.find(memberId);
      if (member == objects_.end() ||
          std::holds_alternative<std::monostate>(member->second->geometry)) {
        ++report_.unsupportedCount;
        continue;
      }
      projectThreeDmObject(member->second->geometry, &member->second->attributes, combined);
    }
    stack_.pop_back();
  }

  Document& document_;
  const ThreeDmModel& model_;
  const ThreeDmOptions& options_;
  const ThreeDmLayerMap& layers_;
  const ThreeDmViewProjection& view_;
  ThreeDmImportReport& report_;
  std::unordered_map<std::string, const ThreeDmObject*> objects_;
  std::unordered_map<std::string, const ThreeDmInstanceDefinition*> definitions_;
  std::vector<std::string> stack_;
  std::uint64_t visits_ = 0;
};

}  // namespace

std::optional<Vec2> ThreeDmViewProjection::project(Vec3 p) const {
  if (!isFinite(p)) return std::nullopt;
  switch (mode) {
    case ThreeDmView::WorldXY:
    case ThreeDmView::Top:
      return Vec2{p.x, p.y};
    case ThreeDmView::Front:
      return Vec2{p.x, p.z};
    case ThreeDmView::Right:
      return Vec2{-p.y, p.z};
    case ThreeDmView::Left:
      return Vec2{p.y, p.z};
    case ThreeDmView::Back:
      return Vec2{-p.x, p.z};
    case ThreeDmView::Bottom:
      return Vec2{-p.x, p.y};
    case ThreeDmView::Perspective:
    case ThreeDmView::NamedView:
      break;
    default:
      return std::nullopt;
  }
  if (!hasCamera) return std::nullopt;
  const auto q = transformPointMatrix4(worldToCamera, p);
  if (!q) return std::nullopt;
  if (!perspective) return Vec2{q->x, q->y};
  // The camera looks down its negative z axis, so visible points have z below zero. The negated
  // test also turns away a NaN depth.
  if (!(q->z < -kCameraDepthEpsilon)) return std::nullopt;
  // Similar triangles onto the near plane: with a near distance of 1, the camera point (2, 4, -4)
  // gives s = 0.25 and is drawn at (0.5, 1).
  const double s = nearDistance / -q->z;
  if (!std::isfinite(s)) return std::nullopt;
  const Vec2 drawn{s * q->x, s * q->y};
  if (!std::isfinite(drawn.x) || !std::isfinite(drawn.y)) return std::nullopt;
  return drawn;
}

const ThreeDmViewport* findPerspectiveViewport(const ThreeDmModel& model) {
  const ThreeDmViewport* first = nullptr;
  for (const ThreeDmViewport& view : model.views) {
    if (!view.perspective) continue;
    if (lowerAscii(view.name) == "perspective") return &view;
    if (!first) first = &view;
  }
  return first;
}

std::optional<ThreeDmViewProjection> resolveThreeDmView(const ThreeDmModel& model,
                                                        const ThreeDmOptions& options,
                                                        std::string* error) {
  ThreeDmViewProjection view;
  view.mode = static_cast<ThreeDmView>(options.viewMode);
  view.name = threeDmViewLabel(options);
  const ThreeDmViewport* viewport = nullptr;
  if (view.mode == ThreeDmView::Perspective) {
    viewport = findPerspectiveViewport(model);
    if (!viewport) {
      if (error) *error = "3DM contains no perspective viewport";
      return std::nullopt;
    }
  } else if (view.mode == ThreeDmView::NamedView) {
    const auto named =
        std::find_if(model.namedViews.begin(), model.namedViews.end(),
                     [&](const ThreeDmViewport& v) { return v.name == options.viewName; });
    if (named == model.namedViews.end()) {
      if (error) *error = "3DM named view was not found: " + options.viewName;
      return std::nullopt;
    }
    viewport = &*named;
  } else {
    return view;
  }
  // A single non-finite component would spread through the matrix to the projected points, so the
  // view is refused here with a reason instead of yielding an empty drawing.
  if (!viewport->validCamera || !isFinite(viewport->cameraLocation) ||
      !isFinite(viewport->cameraX) || !isFinite(viewport->cameraY) ||
      !isFinite(viewport->cameraZ)) {
    if (error) *error = "3DM viewport camera transform is invalid: " + view.name;
    return std::nullopt;
  }
  view.worldToCamera = worldToCamera(*viewport);
  view.hasCamera = true;
  view.perspective = viewport->perspective;
  const double near = viewport->frustumNear;
  // The near distance sets only the scale of a perspective drawing: 0.1 draws it at a tenth of the
  // size that 1.0 gives. Parallel cameras do not use it.
  view.nearDistance =
      view.perspective && viewport->validFrustum && std::isfinite(near) && near > kMinNearDistance
          ? near
          : 1.0;
  return view;
}

std::uint64_t addProjectedCurve(GeometryStore& store, const ThreeDmCurve& curve,
                                const EntityStyle& style, const ThreeDmOptions& options,
                                const ThreeDmViewProjection& view, const Matrix4& xform) {
  const auto* polyline = threeDmPolylinePoints(curve);
  // Stored polyline points are taken as they are, so corners stay exact; only other curves are
  // sampled.
  const std::vector<Vec2> points =
      projectPoints(polyline ? *polyline : sampleThreeDmCurve(curve, options), view, xform);
  if (points.size() < 2) return 0;
  if (points.size() == 2 && !curve.closed) {
    Vec2 start = points[0];
    Vec2 end = points[1];
    return store.addLine(start, end, style);
  }
  return store.addPath(points, curve.closed, EntityKind::kCurve, style);
}

std::uint64_t addProjectedHatch(GeometryStore& store, const ThreeDmHatch& hatch,
                                const EntityStyle& style, const ThreeDmViewProjection& view,
                                const Matrix4& xform) {
  std::vector<std::vector<Vec2>> loops;
  for (const auto& loop : hatch.loops) {
    if (loop.size() <= 2) continue;
    std::vector<Vec2> points = projectPoints(loop, view, xform);
    // A square listed with five points, the last equal to the first, goes to the store as four.
    // The distance is measured after projection, so the tolerance is in drawing units.
    if (points.size() >= 2 &&
        render::withinDistance(points.front(), points.back(), kThreeDmHatchClosingTolerance)) {
      points.pop_back();
    }
    if (points.size() >= 3) loops.push_back(std::move(points));
  }
  if (loops.empty()) return 0;
  return store.addSurface(loops, style, SurfaceMaterial{});
}

std::uint64_t addProjectedGeometry(GeometryStore& store, const ThreeDmGeometry& geometry,
                                   const EntityStyle& style, const ThreeDmOptions& options,
                                   const ThreeDmViewProjection& view, const Matrix4& xform) {
  if (const auto* curve = std::get_if<ThreeDmCurve>(&geometry)) {
    return addProjectedCurve(store, *curve, style, options, view, xform);
  }
  if (const auto* hatch = std::get_if<ThreeDmHatch>(&geometry)) {
    return addProjectedHatch(store, *hatch, style, view, xform);
  }
  if (const auto* point = std::get_if<ThreeDmPoint>(&geometry)) {
    const auto moved = transformPointMatrix4(xform, point->location);
    if (!moved) return 0;
    auto drawn = view.project(*moved);
    if (!drawn) return 0;
    return store.addPoint(*drawn, style);
  }
  return 0;
}

bool projectThreeDmModel(Document& document, const ThreeDmModel& model,
                         const ThreeDmOptions& options, const ThreeDmLayerMap& layers,
                         ThreeDmImportReport& report, std::string* error) {
  // Resolved before anything is written, so a missing or invalid view leaves the document and the
  // report as they were.
  const auto view = resolveThreeDmView(model, options, error);
  if (!view) return false;
  report.viewProjected = true;
  report.viewLabel = threeDmViewLabel(options);
  Projector(document, model, options, layers, *view, report).projectRoots();
  document.clearSelection();
  if (report.directEntityCount == 0) {
    if (error) *error = "3DM view projection produced no supported 2D geometry";
    return false;
  }
  report.addMessage(
      "Rhino view projection flattens block instances into 2D drafting geometry by design.");
  return true;
}

}  // namespace kv
