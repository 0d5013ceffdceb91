// The casters a drawing marks with SOLARHEIGHT, read into the lists the shadow projection takes:
// closed footprints and open wall segments, blocks walked with their placements and their loose
// LINE work arranged into regions, all bounded by one leaf limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compute/solar/shadow_projection.h"
#include "compute/solar/solar_line_arrangement.h"
#include "core/blocks/block_leaf_walk.h"
#include "core/geometry/affine_function.h"

namespace kv {

class BlockTree;
class Document;

// The leaf limit the shadow pipeline passes.
inline constexpr std::uint64_t kSolarLeafLimit = 100000;

struct SolarSourceSet {
  bool ok = false;
  // Empty exactly when the collection succeeded.
  std::string message;
  std::vector<SolarFootprint> footprints;
  std::vector<SolarOpenWall> openWalls;
};

// The layer that publishes shadows never casts one.
inline constexpr const char* kSolarShadowLayerName = "SOLAR_SHADOW";

// State shared by the whole collection: the casting layers resolved once, the leaf counter.
struct SolarCasterCollector {
  const Document& document;
  std::uint64_t leafLimit = kSolarLeafLimit;
  std::uint64_t leaves = 0;
  // The drawing lists casting layers: only leaves on the resolved ones cast.
  bool castingLayersListed = false;
  std::vector<std::uint32_t> castingLayerIds;
};

// Appends one entity's caster geometry under the placement: a line or an open path as open
// walls, a closed path or a surface as one footprint; points, dimensions and texts add nothing.
// False when the entity cannot cast (a missing entity, a ray, too few points, another kind).
bool appendCasterGeometry(std::vector<SolarFootprint>& footprints,
                          std::vector<SolarOpenWall>& openWalls, const Document& document,
                          std::uint64_t entityId, const AffineFunction2D& placement, double height);

// The block walk of one block caster: collects its geometric layers, LINE segments, footprints
// and open walls, counting every leaf and nested instance against the collection's limit.
class SolarBlockWalker final : public StoppableBlockLeafVisitor {
 public:
  SolarBlockWalker(SolarCasterCollector& collector, double height)
      : collector_(collector), height_(height) {}

  bool enterNested(std::size_t depth) override;
  // The leaf visitor: false ends the walk with the message set.
  bool visitLeaf(const BlockLeaf& leaf) override;

  bool failed() const { return !message_.empty(); }
  const std::string& message() const { return message_; }
  const std::vector<std::uint32_t>& geometricLayers() const { return geometricLayers_; }
  std::vector<SolarLineSegment>& lines() { return lines_; }
  std::vector<SolarFootprint>& footprints() { return footprints_; }
  std::vector<SolarOpenWall>& openWalls() { return openWalls_; }

 private:
  bool fail(std::string message);

  SolarCasterCollector& collector_;
  double height_;
  std::string message_;
  std::vector<std::uint32_t> geometricLayers_;
  std::vector<SolarLineSegment> lines_;
  std::vector<SolarFootprint> footprints_;
  std::vector<SolarOpenWall> openWalls_;
};

// Walks one instance from its definition under its world placement; false when it failed.
bool walkSolarBlock(const BlockTree& tree, std::uint64_t instanceId, SolarBlockWalker& walker);

// Entity casters, then block casters, each in ascending id, so a drawing and its copies give the
// same lists. The first failure ends the collection with both lists empty.
SolarSourceSet collectSolarSources(const Document& document, std::uint64_t leafLimit);

}  // namespace kv
