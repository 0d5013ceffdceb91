// MAKE2D of a 3DM model: meshes, BRep face meshes and sampled surfaces, with instance references
// expanded, give occluding triangles and feature wires (borders, creases, silhouettes, BRep
// edges) in world coordinates, which are projected through the Make2D core.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry/matrix4.h"
#include "exchange/make2d/make2d_projection.h"
#include "exchange/threedm/threedm_model.h"
#include "exchange/threedm/threedm_options.h"

namespace kv {

class Document;

// Nested references deeper than this, or more object visits than the next, end the walk.
inline constexpr std::uint64_t kMake2DMaxInstanceDepth = 64;
inline constexpr std::uint64_t kMake2DMaxVisits = 100000;
// Surface sampling cells per direction.
inline constexpr int kMake2DMinSurfaceCells = 4;
inline constexpr int kMake2DMaxSurfaceCells = 64;

struct ThreeDmMake2DCollector {
  std::vector<std::pair<Vec3, Vec3>> wires;
  std::vector<std::array<Vec3, 3>> faces;
  std::uint64_t objectCount = 0;
};

// Mode 1: a mesh object (borders, creases over 30 degrees and silhouettes are wires); mode 2:
// a BRep face mesh (silhouettes only, the BRep's own edges are its border). False with the
// message in *error.
bool collectMake2DMesh(ThreeDmMake2DCollector& collector, const ThreeDmMesh& mesh,
                       std::uint32_t view, int mode, std::string* error);

// The surface sampled on a grid of `samples` cells per direction (clamped to 4..64): two
// triangles per cell, silhouettes between cells and the four borders as wires.
bool collectMake2DSurface(ThreeDmMake2DCollector& collector, const ThreeDmNurbsSurface& surface,
                          int samples, std::uint32_t view, std::string* error);

// The whole model walked in model order (instance definition members only through their
// references) into collector. False with the message of the first refusal.
bool collectMake2DModel(const ThreeDmModel& model, const Make2DOptions& options,
                        const ThreeDmOptions& threeDmOptions, ThreeDmMake2DCollector& collector,
                        std::string* error);

// Checks the collected wires and faces, brings them into view space and commits them.
bool make2dFromThreeDmGeometry(Document& document, const ThreeDmMake2DCollector& collector,
                               const Make2DOptions& options, Make2DReport* report = nullptr,
                               std::string* error = nullptr);

// collectMake2DModel, then make2dFromThreeDmGeometry; an exception becomes "MAKE2D 3DM: " and
// its text.
bool projectThreeDmModelMake2D(Document& document, const ThreeDmModel& model,
                               const Make2DOptions& options, const ThreeDmOptions& threeDmOptions,
                               Make2DReport* report = nullptr, std::string* error = nullptr);

}  // namespace kv
