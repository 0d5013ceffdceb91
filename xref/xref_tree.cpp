// Building and restoring the reference tree.
#include "xref/xref_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "platform/paths/windows_path.h"
#include "xref/reference_paths.h"

namespace kv {
namespace {

// The key that says which file a node stands for; empty when its path is not UTF-8.
std::optional<std::string> nodeFileKey(const std::filesystem::path& resolvedPath,
                                       const std::string& recordedPath) {
  try {
    // The resolved path decides whenever there is one; the recorded text counts only for a node
    // that was never resolved.
    if (!resolvedPath.empty()) return canonicalPathKey(resolvedPath);
    return canonicalPathKey(pathFromPortableString(recordedPath));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// Linear search. The pointer points into the vector, so it is dead after any push_back; addNode
// ends its ancestor walk before it appends and looks for the parent again afterwards.
const XrefTreeDb::Node* nodeWithId(const std::vector<XrefTreeDb::Node>& nodes, std::uint32_t id) {
  for (const XrefTreeDb::Node& node : nodes) {
    if (node.id == id) return &node;
  }
  return nullptr;
}

// The placements are the source for both fields. Each one counts, but only those with a handle are
// listed: handles "A1", "" and "A2" give a count of 3 and two handles.
void takeInstancesFromPlacements(XrefTreeDb::Node& node) {
  node.instanceCount = static_cast<std::uint32_t>(node.placements.size());
  node.instanceHandles.clear();
  for (const XrefTreeDb::Placement& placement : node.placements) {
    if (!placement.handle.empty()) node.instanceHandles.push_back(placement.handle);
  }
}

// A root name or root directory, in the POSIX sense or as a path recorded on Windows names it.
bool hasAnyRoot(const std::filesystem::path& path) {
  if (path.has_root_name() || path.has_root_directory()) return true;
  const platform::RecordedPath recorded = platform::splitRecordedPath(path.native());
  return !recorded.rootName.empty() || recorded.hasRootDirectory;
}

}  // namespace

// Every refusal comes before nextNodeId or the node list changes, so a call that returns 0 leaves
// the tree as it was and uses up no id.
std::uint32_t XrefTree::addNode(std::uint32_t parentId, std::string recordedPath,
                                std::filesystem::path resolvedPath, std::uint8_t kind,
                                std::uint8_t overlay, const Aabb2& bounds,
                                std::string definitionName, std::string definitionHandle,
                                std::uint32_t instanceCount,
                                std::vector<std::string> instanceHandles, std::uint8_t active,
                                std::vector<XrefTreeDb::Placement> placements) {
  // The last id is never handed out: a tree holding it could not be restored.
  if (nextNodeId == 0 || nextNodeId == std::numeric_limits<std::uint32_t>::max()) return 0;
  // A parent that no node has would leave a tree that its own database refuses.
  if (parentId != 0 && nodeWithId(nodes, parentId) == nullptr) return 0;
  const std::optional<std::string> key = nodeFileKey(resolvedPath, recordedPath);
  if (!key) return 0;
  // A cycle node names a file already above it, so it skips this check. With A as node 1 and B as
  // node 2 under it, adding A below 2 walks 2, then 1, finds the same key and returns 0, while the
  // kind kXrefNodeCycle is accepted. Siblings are not compared, so one file may appear on several
  // branches.
  if (kind != kXrefNodeCycle) {
    std::unordered_set<std::uint32_t> seen;
    for (const XrefTreeDb::Node* ancestor = nodeWithId(nodes, parentId); ancestor != nullptr;
         ancestor = nodeWithId(nodes, ancestor->parentId)) {
      // restore checks that each parent exists, not that the chain ends at the document, so ids 1
      // and 2 may name each other as parents. Remembering the visited ids ends the walk in that
      // case.
      if (!seen.insert(ancestor->id).second) break;
      // An ancestor whose path has no key compares unequal, because the key held here is known to
      // be present.
      if (nodeFileKey(ancestor->resolvedPath, ancestor->recordedPath) == key) return 0;
    }
  }

  XrefTreeDb::Node node;
  node.id = nextNodeId++;
  node.parentId = parentId;
  node.definitionName = std::move(definitionName);
  node.definitionHandle = std::move(definitionHandle);
  node.recordedPath = std::move(recordedPath);
  node.resolvedPath = std::move(resolvedPath);
  node.bounds = bounds;
  node.overlay = overlay;
  node.active = active;
  node.kind = kind;
  node.loaded = kind == kXrefNodeLoaded && active != 0 ? 1 : 0;
  node.placements = std::move(placements);
  // Placements outrank the caller's figures: an instanceCount of 5 passed with two placements is
  // stored as 2.
  if (node.placements.empty()) {
    node.instanceCount = instanceCount;
    node.instanceHandles = std::move(instanceHandles);
  } else {
    takeInstancesFromPlacements(node);
  }
  const std::uint32_t id = node.id;
  nodes.push_back(std::move(node));
  if (parentId != 0) {
    for (XrefTreeDb::Node& parent : nodes) {
      if (parent.id == parentId) {
        parent.children.push_back(id);
        break;
      }
    }
  }
  return id;
}

const XrefTreeDb::Node* XrefTree::findNode(std::uint32_t id) const {
  return nodeWithId(nodes, id);
}

void XrefTree::computeRelativePaths(const std::filesystem::path& hostFolder) {
  for (XrefTreeDb::Node& node : nodes) {
    if (node.kind != kXrefNodeLoaded || node.resolvedPath.empty()) continue;
    std::filesystem::path base;
    if (node.parentId == 0) {
      base = hostFolder;
    } else {
      // The parent's resolved path is used, which this loop never rewrites, so the result does not
      // depend on the order of the nodes.
      const XrefTreeDb::Node* parent = nodeWithId(nodes, node.parentId);
      if (parent == nullptr || parent->resolvedPath.empty()) continue;
      base = parent->resolvedPath.parent_path();
    }
    std::error_code error;
    base = std::filesystem::weakly_canonical(base, error);
    if (error) continue;
    try {
      // This compares names only, without the file system. From /p/site, the file /p/refs/a.dwg
      // becomes ../refs/a.dwg. Paths with different root names give an empty result, and then the
      // full resolved path is recorded.
      const std::filesystem::path relative = node.resolvedPath.lexically_relative(base);
      node.recordedPath = !relative.empty() && !hasAnyRoot(relative)
                              ? portablePathString(relative)
                              : portablePathString(node.resolvedPath);
    } catch (const std::system_error&) {
      // A path that is not UTF-8 keeps the recorded path it had.
    }
  }
}

// All checks run on the incoming list, and the tree is assigned only after the last of them has
// passed.
bool XrefTree::restore(std::vector<XrefTreeDb::Node> restored) {
  std::unordered_set<std::uint32_t> ids;
  std::uint32_t largest = 0;
  for (const XrefTreeDb::Node& node : restored) {
    if (node.id == 0 || !ids.insert(node.id).second) return false;
    largest = std::max(largest, node.id);
  }
  // One more than this id would wrap to 0, the value that means no node.
  if (largest == std::numeric_limits<std::uint32_t>::max()) return false;
  for (const XrefTreeDb::Node& node : restored) {
    if (node.parentId != 0 && !ids.contains(node.parentId)) return false;
    for (std::uint32_t child : node.children) {
      if (!ids.contains(child)) return false;
    }
  }
  for (XrefTreeDb::Node& node : restored) {
    if (!node.placements.empty()) takeInstancesFromPlacements(node);
  }
  nodes = std::move(restored);
  // Gaps are not refilled: ids 1 and 7 give 8 next. An empty list gives 1 again.
  nextNodeId = largest + 1;
  return true;
}

// An offset may fall inside a string and then gives its tail. In the bytes 0, 'A', 'B', 0, offset
// 1 gives "AB", 2 gives "B", and 0 or 4 gives an empty string, so a caller cannot tell a bad
// offset from an empty text.
std::string xrefDbString(std::span<const std::byte> table, std::uint64_t offset) {
  if (offset >= table.size()) return {};
  const auto begin = table.begin() + static_cast<std::ptrdiff_t>(offset);
  const auto end = std::find(begin, table.end(), std::byte{0});
  if (end == table.end()) return {};
  return std::string(reinterpret_cast<const char*>(&*begin), static_cast<std::size_t>(end - begin));
}

// Converting a double outside the float range is undefined in C++, hence the tests before the
// cast. 1e39 becomes the largest float, but infinity becomes 0.
float toFloatClamped(double value) {
  if (!std::isfinite(value)) return 0.0f;
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (value > kLargest) return std::numeric_limits<float>::max();
  if (value < -kLargest) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

}  // namespace kv
