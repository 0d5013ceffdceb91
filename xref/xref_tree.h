// The reference graph a drawing remembers, and its compact self-checking image, the "OSTXREF1"
// reference database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"

namespace kv {

struct XrefTree;

// Node kinds.
enum : std::uint8_t {
  kXrefNodeLoaded = 1,
  kXrefNodeMissing = 2,
  // The file is already on the path from the root.
  kXrefNodeCycle = 3,
  kXrefNodeUnresolved = 4,
  kXrefNodeLoadFailed = 5,
};

// The encoded image of a reference tree; immutable once encoded, so documents may share it.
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
    // Along the transform's x axis.
    double columnSpacing = 0.0;
    // Along the transform's y axis.
    double rowSpacing = 0.0;
    XclipBoundary clip;
  };

  // One reference: kXrefNodeLoaded .. kXrefNodeLoadFailed.
  struct Node {
    std::uint32_t id = 0;
    // 0 = placed in the document itself.
    std::uint32_t parentId = 0;
    std::string definitionName;
    std::string definitionHandle;
    // Portable form.
    std::string recordedPath;
    std::filesystem::path resolvedPath;
    Aabb2 bounds;
    std::uint64_t reserved = 0;
    std::vector<std::uint32_t> children;
    // 1 when the kind is loaded and the node is active.
    std::uint8_t loaded = 0;
    std::uint8_t overlay = 0;
    std::uint8_t active = 1;
    std::uint32_t instanceCount = 0;
    std::vector<std::string> instanceHandles;
    std::vector<Placement> placements;
    std::uint8_t kind = 0;
  };

  // Replaces the image with the tree's; on failure the image is empty and the counts 0.
  // Never throws.
  bool encode(const XrefTree& tree, std::string* error = nullptr);
  // Rebuilds a tree from the image into target, which changes only on success. Never throws.
  bool decode(XrefTree& target, std::string* error = nullptr) const;

  std::vector<std::byte> image;
  std::uint32_t nodeCount = 0;
  std::uint32_t placementCount = 0;
  std::uint32_t clipVertexCount = 0;
  std::uint32_t stringTableBytes = 0;
  std::uint64_t byteSize = 0;
};

// Held by value in every document; copied, assigned and moved member by member.
struct XrefTree {
  // The new node's id, or 0 when refused: its file (resolved path, else recorded path) is the
  // file of its parent or an ancestor and the kind is not a cycle, its parent id names no node,
  // its path cannot be read as UTF-8, or no id is left.
  std::uint32_t addNode(std::uint32_t parentId, std::string recordedPath,
                        std::filesystem::path resolvedPath, std::uint8_t kind, std::uint8_t overlay,
                        const Aabb2& bounds, std::string definitionName,
                        std::string definitionHandle, std::uint32_t instanceCount,
                        std::vector<std::string> instanceHandles, std::uint8_t active,
                        std::vector<XrefTreeDb::Placement> placements);
  // The node with the id, or null.
  const XrefTreeDb::Node* findNode(std::uint32_t id) const;
  // Records every loaded node's path relative to the folder that places it: the host folder
  // for top-level nodes, the parent's folder for nested ones.
  void computeRelativePaths(const std::filesystem::path& hostFolder);
  // Replaces the nodes when ids, parents and children are consistent; false, tree unchanged,
  // otherwise.
  bool restore(std::vector<XrefTreeDb::Node> nodes);

  std::uint32_t nextNodeId = 1;
  std::vector<XrefTreeDb::Node> nodes;
};

// The 0-terminated string at offset; empty past the table or without a terminator.
std::string xrefDbString(std::span<const std::byte> table, std::uint64_t offset);
// Non-finite gives 0; beyond the float range gives the largest finite float of that sign.
float toFloatClamped(double value);

}  // namespace kv
