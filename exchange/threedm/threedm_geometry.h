// The XY conversion of 3DM geometry into store entities, the style of imported objects and the
// classification of reference transforms.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/geometry/affine_function.h"
#include "core/geometry/matrix4.h"
#include "core/store/entity_style.h"
#include "exchange/threedm/threedm_model.h"
#include "exchange/threedm/threedm_options.h"

namespace kv {

class GeometryStore;
struct ThreeDmMeshTopology;

// A hatch loop whose last point lies this close to its first is already closed.
inline constexpr double kThreeDmHatchClosingTolerance = 1e-9;

// 3DM layer index to document layer id, for one import.
using ThreeDmLayerMap = std::unordered_map<std::int32_t, std::uint32_t>;

// (red << 16) | (green << 8) | blue.
constexpr std::uint32_t packRgb24(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
}

// White by layer on layer 0; the object colour as an explicit colour when the options import
// object colours and its source is the object; the mapped layer, or 0 when the index is unmapped.
EntityStyle threeDmEntityStyle(const ThreeDmAttributes* attributes, const ThreeDmOptions& options,
                               const ThreeDmLayerMap& layers);

// Breps, meshes, surfaces, point clouds and brep forms become XY wireframe proxies.
bool isThreeDmProxyGeometry(const ThreeDmGeometry& geometry);

// A line for an open two-point polyline, a kind-2 path for any other polyline, else a kind-3 path
// of the samples; 0 when fewer than 2 points are left.
std::uint64_t addThreeDmCurve(GeometryStore& store, const ThreeDmCurve& curve,
                              const EntityStyle& style, const ThreeDmOptions& options);

// The kind-3 path addThreeDmCurve makes of a curve that is not a polyline, from its samples
// (sampleThreeDmCurve) taken beforehand; 0 when there are fewer than 2.
std::uint64_t addThreeDmCurveSamples(GeometryStore& store, const std::vector<Vec3>& samples,
                                     bool closed, const EntityStyle& style);

// The lines addThreeDmGeometry makes of a mesh, from its topology built beforehand.
std::vector<std::uint64_t> addThreeDmMeshEdges(GeometryStore& store,
                                               const ThreeDmMeshTopology& topology,
                                               const EntityStyle& style);

// One plain surface from the hatch's polyline loops of 3 or more points; 0 when none is left.
std::uint64_t addThreeDmHatch(GeometryStore& store, const ThreeDmHatch& hatch,
                              const EntityStyle& style);

// The ids of the entities made for the geometry, in order; empty when it cannot be represented.
std::vector<std::uint64_t> addThreeDmGeometry(GeometryStore& store, const ThreeDmGeometry& geometry,
                                              const EntityStyle& style,
                                              const ThreeDmOptions& options);

// The XY placement of an affine transform; none for a non-finite or non-affine one. planar
// tells whether no 3D terms were dropped; full receives the whole matrix.
std::optional<AffineFunction2D> xformToAffine2d(const Matrix4& xform, bool* planar = nullptr,
                                                Matrix4* full = nullptr);

}  // namespace kv
