// The object index the SUCH command builds on first use and shares between document copies:
// shape signatures of native entities and the instances of every block definition.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

class Document;

// The shape fingerprint of one native entity: quantiles of its sorted pairwise sample-point
// distances, with the largest distance as scale.
struct ShapeSignature {
  std::array<float, 16> quantiles{};
  float scale = 0.0f;
  std::uint32_t shapeClass = 0;  // 0: no signature
  bool valid = false;

  // The RMS difference of the quantiles relative to the reference's scale; +infinity unless
  // both are valid and of one class and the reference's scale exceeds 1e-12. Not symmetric.
  static float distance(const ShapeSignature& reference, const ShapeSignature& candidate);
};

// Shape classes: open lines and paths share one, so a line can match an open polyline.
inline constexpr std::uint32_t kShapeClassOpen = 1;
inline constexpr std::uint32_t kShapeClassSurface = 2;
inline constexpr std::uint32_t kShapeClassDimension = 3;
inline constexpr std::uint32_t kShapeClassPoint = 4;
inline constexpr std::uint32_t kShapeClassClosed = 257;

// Largest relative RMSE at which two shapes are alike.
inline constexpr float kSuchTolerance = 0.05f;

struct SuchResult {
  std::vector<std::uint64_t> entityIds;
  std::vector<float> scores;  // one per entity id
  std::vector<std::uint64_t> instanceIds;
  std::uint64_t semanticMatchCount = 0;
  std::string reason;
  std::uint64_t key = 0;  // shape class, definition id or first semantic source id
  float tolerance = kSuchTolerance;
  float worstScore = 0.0f;

  std::uint64_t matchCount() const {
    return entityIds.size() + instanceIds.size() + semanticMatchCount;
  }
};

// 24 points along the polyline at equal arc-length steps, appended to out: both ends of an
// open one, no repeated start of a closed one. Nothing for no points.
void resamplePolyline(std::span<const Vec2> points, bool closed, std::vector<Vec2>& out);

ShapeSignature shapeSignatureFromPoints(std::span<const Vec2> points, std::uint32_t shapeClass);

class SuchObjectIndex {
 public:
  // Selects what resembles the one selected object (entity, block instance or DWG leaf) and
  // names the rule that applied, or the refusal, in the result's reason.
  SuchResult findSimilar(Document& document);
  // Rebuilds the caches when the document's geometry or blocks changed since the last refresh.
  void refresh(Document& document);

  std::uint64_t geometryRevision = 0;
  std::uint64_t blockRevision = 0;
  std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> entitiesByShape;
  std::unordered_map<std::uint64_t, ShapeSignature> signatures;
  std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> instancesByDefinition;
};

}  // namespace kv
