// Projecting a 3DM model flat through a fixed view, its perspective viewport or a named view,
// with instance references expanded into plain entities.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/geometry/matrix4.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"
#include "exchange/threedm/threedm_geometry.h"
#include "exchange/threedm/threedm_model.h"
#include "exchange/threedm/threedm_options.h"

namespace kv {

class Document;
class GeometryStore;

// Nesting bounds of the expansion: deeper chains and longer walks are skipped and reported.
inline constexpr std::size_t kMaxProjectedNestingDepth = 64;
inline constexpr std::uint64_t kMaxProjectedReferenceVisits = 100000;

inline constexpr Matrix4 kIdentityMatrix4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct ThreeDmViewProjection {
  ThreeDmView mode = ThreeDmView::Top;
  std::string name;
  Matrix4 worldToCamera = kIdentityMatrix4;
  bool hasCamera = false;
  bool perspective = false;
  double nearDistance = 1.0;

  // The drawing point of a model point; none for a non-finite point, a point behind a
  // perspective camera, or a mode that projects nothing.
  std::optional<Vec2> project(Vec3 point) const;
};

// The perspective view named "perspective" in any case, else the first perspective one.
const ThreeDmViewport* findPerspectiveViewport(const ThreeDmModel& model);

// The view of the options' mode; none with the failure in *error.
std::optional<ThreeDmViewProjection> resolveThreeDmView(const ThreeDmModel& model,
                                                        const ThreeDmOptions& options,
                                                        std::string* error = nullptr);

// Each returns the new entity id, or 0 when nothing could be projected.
std::uint64_t addProjectedCurve(GeometryStore& store, const ThreeDmCurve& curve,
                                const EntityStyle& style, const ThreeDmOptions& options,
                                const ThreeDmViewProjection& view, const Matrix4& xform);
std::uint64_t addProjectedHatch(GeometryStore& store, const ThreeDmHatch& hatch,
                                const EntityStyle& style, const ThreeDmViewProjection& view,
                                const Matrix4& xform);
std::uint64_t addProjectedGeometry(GeometryStore& store, const ThreeDmGeometry& geometry,
                                   const EntityStyle& style, const ThreeDmOptions& options,
                                   const ThreeDmViewProjection& view, const Matrix4& xform);

// The projection step of the import for viewMode 1 to 8, after the layers.
bool projectThreeDmModel(Document& document, const ThreeDmModel& model,
                         const ThreeDmOptions& options, const ThreeDmLayerMap& layers,
                         ThreeDmImportReport& report, std::string* error = nullptr);

}  // namespace kv
