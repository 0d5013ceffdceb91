// The live registry of a reference graph: where each referenced file is placed in which drawing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

// One placement of a source in a parent drawing. (parent source, key) identifies it.
struct XrefPlacement {
  // 0 asks the registry for one.
  std::uint64_t id = 0;
  // 0 = the host drawing.
  std::uint64_t parentSource = 0;
  std::uint64_t source = 0;
  std::filesystem::path path;
  // Maps the source drawing into the parent.
  AffineFunction2D transform;
  // In the parent's coordinates.
  XclipBoundary clip;
  Vec2 columnSpacing;
  Vec2 rowSpacing;
  std::uint16_t columnCount = 1;
  std::uint16_t rowCount = 1;
  std::uint8_t overlay = 0;
  std::uint8_t enabled = 1;
  std::uint32_t layerId = 0;
  std::uint32_t color = 0xFFFFFF;
  std::uint8_t colorByLayer = 1;
  std::uint8_t linetypeByLayer = 1;
  std::int16_t linetypeId = 0;
  double linetypeScale = 1.0;
  std::uint32_t treeNodeId = 0;
  // The INSERT's handle text; unique per parent source when not empty.
  std::string key;
};

// Always held by a shared pointer; documents of the graph observe it weakly.
class XrefRegistry : public std::enable_shared_from_this<XrefRegistry> {
 public:
  // The one placement with that parent source and key; null for an empty key, none, or more
  // than one. Valid until the next placement is added.
  const XrefPlacement* findPlacement(std::uint64_t parentSource, const std::string& key) const;

  // Adds a placement without source checks. 0 when its source is 0, when the edge would close
  // a cycle, or when its key is taken under that parent by another source; the id of the
  // existing placement when the key is taken by the same source.
  std::uint64_t insertPlacementRecord(XrefPlacement placement);

  const std::vector<XrefPlacement>& placements() const { return placements_; }
  std::uint64_t placementRevision() const { return placementRevision_; }

 private:
  bool wouldCloseCycle(std::uint64_t parentSource, std::uint64_t source) const;

  std::uint64_t nextPlacementId_ = 1;
  std::uint64_t placementRevision_ = 1;
  std::vector<XrefPlacement> placements_;
};

}  // namespace kv
