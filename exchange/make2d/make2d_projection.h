// The Make2D projection: view-space edges split by the occluding triangles, placed beside what
// the drawing shows and committed as lines on "MAKE2D_VISIBLE" and "MAKE2D_HIDDEN".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/aabb2.h"
#include "exchange/make2d/make2d_occlusion.h"
#include "exchange/make2d/make2d_view.h"

namespace kv {

class Document;

inline constexpr char kMake2DVisibleLayer[] = "MAKE2D_VISIBLE";
// An occluder hides an edge only when nearer by more than this share of the deepest point.
inline constexpr double kMake2DDepthTolerance = 1e-10;
inline constexpr char kMake2DHiddenLayer[] = "MAKE2D_HIDDEN";

struct Make2DOptions {
  std::uint32_t view = 0;
  bool includeHidden = true;
  // The gap between the drawing's content and the projection; not above 0 means automatic.
  double spacing = 0.0;
};

struct Make2DReport {
  std::uint64_t sourceObjects = 0;
  std::uint64_t sourceEdges = 0;
  std::uint64_t visibleEdges = 0;
  std::uint64_t hiddenEdges = 0;
  Aabb2 bounds;
};

// Splits every edge by the occluders and commits the pieces into the document; true when lines
// were committed. The document is left as it was on failure, with the message in *error. On
// success *error is cleared and *report receives workingReport with its counts.
bool computeMake2D(Document& document, const std::vector<Make2DEdge>& edges,
                   const std::vector<Make2DOccluder>& occluders, const Make2DOptions& options,
                   Make2DReport workingReport, Make2DReport* report = nullptr,
                   std::string* error = nullptr);

}  // namespace kv
