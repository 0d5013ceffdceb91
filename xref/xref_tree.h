// The reference graph a drawing remembers, and the record types of its encoded database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"

namespace kv {

// The encoded image of a reference tree. The document only holds one; the records below are
// the nodes a tree is made of.
class XrefTreeDb {
 public:
  // One INSERT of a reference in its parent drawing.
  struct Placement {
    std::string handle;
    std::int32_t reserved = -1;
    std::uint32_t layerIndex = 0;
    std::uint32_t color = 0xFFFFFF;
    std::uint8_t colorByLayer = 1;
    std::uint8_t linetypeByLayer = 1;
    std::int16_t linetypeId = 0;
    double linetypeScale = 1.0;
    AffineFunction2D transform;
    std::int32_t columnCount = 1;
    std::int32_t rowCount = 1;
  };

  // One reference. kind: 1 loaded, 2 missing, 3 cycle, 4 unresolved, 5 load failed.
  struct Node {
    std::uint32_t id = 0;
    // 0 = placed in the document itself.
    std::uint32_t parentId = 0;
    std::string definitionName;
    std::string definitionHandle;
    std::string recordedPath;
    std::filesystem::path resolvedPath;
    Aabb2 bounds;
    std::uint64_t reserved = 0;
    std::vector<std::uint32_t> children;
    std::uint8_t loaded = 0;
    std::uint8_t overlay = 0;
    std::uint8_t active = 1;
    std::uint32_t instanceCount = 0;
    std::vector<std::string> instanceHandles;
    std::vector<Placement> placements;
    std::uint8_t kind = 0;
  };
};

// Held by value in every document; copied, assigned and moved member by member.
struct XrefTree {
  std::uint32_t nextNodeId = 1;
  std::vector<XrefTreeDb::Node> nodes;
};

}  // namespace kv
