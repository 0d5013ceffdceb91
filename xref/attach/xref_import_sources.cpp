// Turning the staged references of a DWG import into registry sources and placements.
#include "xref/attach/xref_import_sources.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>

#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/validation/dwg_validation_report.h"
#include "xref/reference_paths.h"

namespace kv {
namespace {

bool failImportSource(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

std::string identityKeyOf(const std::filesystem::path& path) {
  return fileIdentityKey(path).key();
}

// Only the direction of the axis counts: it is brought to unit length before the spacing is
// applied, so a scaled reference does not scale its spacing a second time. Axis {0, 2} with
// spacing 5 gives {0, 5}, and a negative spacing points the other way.
Vec2 spacingAlong(Vec2 axis, double spacing) {
  const double length = std::hypot(axis.x, axis.y);
  // Written as a negated comparison so that a NaN length also ends here; a collapsed axis yields
  // no spacing instead of a division by almost nothing.
  if (!(length > 1e-18)) return {0.0, 0.0};
  return {axis.x / length * spacing, axis.y / length * spacing};
}

// The clamp comes before the narrowing: 0 or -3 becomes 1, and 70000 becomes 65535, where a bare
// cast would wrap it to 4464.
std::uint16_t clampedCount(std::int32_t count) {
  return std::uint16_t(std::clamp<std::int32_t>(count, 1, 65535));
}

using LayerNames = std::unordered_map<std::string, std::vector<std::string>>;

// A staged layer index is translated in one of two ways. For a placement directly in the host,
// hostLayerIds gives the layer id by position; for a nested one, the parent's staged layer name is
// looked up in the materialised parent. An empty result makes importXrefSources fail.
std::optional<std::uint32_t> mapPlacementLayer(std::uint32_t index, const Document& parent,
                                               const std::vector<std::string>* parentNames,
                                               const std::vector<std::uint32_t>* hostLayerIds) {
  if (hostLayerIds) {
    if (index < hostLayerIds->size()) return (*hostLayerIds)[index];
    // An index past the table is still taken when it is itself a layer id of the parent: with
    // three table entries, index 7 stays 7 if layer 7 exists.
    if (parent.layers.findById(index)) return index;
    return std::nullopt;
  }
  if (!parentNames || index >= parentNames->size()) return std::nullopt;
  return parent.layers.findIdByName((*parentNames)[index]);
}

}  // namespace

XrefPlacement makeXrefPlacement(const XrefTreeDb::Node& node,
                                const XrefTreeDb::Placement& placement, std::uint64_t parentSource,
                                std::uint64_t source, std::uint32_t layerId) {
  XrefPlacement out;
  out.parentSource = parentSource;
  out.source = source;
  out.path = node.resolvedPath;
  out.transform = placement.transform;
  out.clip = placement.clip;
  out.columnCount = clampedCount(placement.columnCount);
  out.rowCount = clampedCount(placement.rowCount);
  // The unit axes pass through the linear part of the transform, so the array follows the rotation
  // of the reference: turned by 90 degrees counter-clockwise, a column spacing of 10 becomes {0,
  // 10}.
  out.columnSpacing =
      spacingAlong(placement.transform.applyLinear({1.0, 0.0}), placement.columnSpacing);
  out.rowSpacing = spacingAlong(placement.transform.applyLinear({0.0, 1.0}), placement.rowSpacing);
  out.overlay = node.overlay ? 1 : 0;
  out.layerId = layerId;
  out.color = placement.color;
  out.colorByLayer = placement.colorByLayer;
  out.linetypeByLayer = placement.linetypeByLayer;
  out.linetypeId = placement.linetypeId;
  out.linetypeScale = placement.linetypeScale;
  out.treeNodeId = node.id;
  // Document::resolveXrefInsertSource later finds the placement by this handle together with the
  // parent source, so it must equal the handle of the block instance.
  out.key = placement.handle;
  return out;
}

// Works in two passes over the nodes: the first registers every source, the second binds the
// placements, so a child may come before its parent in the tree. The registry is built aside and
// given to the host at the very end. The cache is used up on the way, and entries already released
// are not put back when a later step fails.
bool importXrefSources(Document& host, const XrefTree& tree, XrefStagingCache& cache,
                       const std::vector<std::uint32_t>& hostLayerIds, DwgValidationReport& report,
                       std::string* error) {
  if (tree.nodes.empty()) return true;
  auto registry = std::make_shared<XrefRegistry>();

  // Kept past the release of the staging data, for the layers of nested placements.
  LayerNames layerNames;
  // Names keep the order of the staged layers, because mapPlacementLayer uses the staging index as
  // the position in this list.
  for (const auto& [key, staging] : cache) {
    if (!staging) continue;
    std::vector<std::string>& names = layerNames[key];
    names.reserve(staging->layers.size());
    for (const DwgStagedLayer& layer : staging->layers)
      names.push_back(layer.name);
  }

  for (const XrefTreeDb::Node& node : tree.nodes) {
    if (node.kind != kXrefNodeLoaded || node.resolvedPath.empty()) continue;
    // Several nodes can refer to one file. The later ones must stop here, since the staging entry
    // was erased with the first and the lookup below would report it missing.
    if (registry->findSource(node.resolvedPath) != 0) continue;
    const std::string path = portablePathString(node.resolvedPath);
    // The cache is searched by file identity, not by spelling, so two paths to the same file reach
    // the same entry.
    const auto cached = cache.find(identityKeyOf(node.resolvedPath));
    if (cached == cache.end() || !cached->second)
      return failImportSource(error, "XREF source staging is missing: " + path);
    auto document = std::make_shared<Document>();
    std::vector<std::string> notes;
    std::string reason;
    if (!DwgSemanticStore::materializeInto(*cached->second, *document, &notes, &reason, {}))
      return failImportSource(error,
                              "XREF source materialize failed: " + path + " (" + reason + ")");
    if (registry->registerLoadedSource(node.resolvedPath, document, 1) == 0)
      return failImportSource(error, "XREF registry rejected path: " + path);
    // The iterator is not used after this point. Releasing the entry here, before the next file is
    // materialised, keeps the staged and finished forms of all drawings from being in memory
    // together.
    cache.erase(cached);
    for (const std::string& note : notes)
      report.addWarning("XREF source " + node.definitionName + ": " + note);
  }

  for (const XrefTreeDb::Node& node : tree.nodes) {
    if (node.kind != kXrefNodeLoaded || node.resolvedPath.empty()) continue;
    const std::uint64_t source = registry->findSource(node.resolvedPath);
    if (source == 0) continue;
    // Parent 0 stands for the host drawing itself.
    std::uint64_t parentSource = 0;
    const Document* parent = &host;
    std::shared_ptr<Document> parentDocument;
    const std::vector<std::string>* parentNames = nullptr;
    if (node.parentId != 0) {
      const XrefTreeDb::Node* parentNode = tree.findNode(node.parentId);
      // A child whose parent has no path or no source is left out, not hung under the host.
      if (!parentNode || parentNode->resolvedPath.empty()) continue;
      parentSource = registry->findSource(parentNode->resolvedPath);
      if (parentSource == 0) continue;
      // The shared pointer lives as long as this pass over the node, which keeps the raw parent
      // pointer below valid.
      parentDocument = registry->sourceDocument(parentSource);
      if (!parentDocument)
        return failImportSource(
            error, "XREF parent document is unavailable while resolving placement layer");
      parent = parentDocument.get();
      // When no names are found, parentNames stays null and the first placement of the node fails
      // in the layer mapping.
      const auto names = layerNames.find(identityKeyOf(parentNode->resolvedPath));
      if (names != layerNames.end()) parentNames = &names->second;
    }
    for (const XrefTreeDb::Placement& placement : node.placements) {
      const std::optional<std::uint32_t> layer = mapPlacementLayer(
          placement.layerIndex, *parent, parentNames, node.parentId == 0 ? &hostLayerIds : nullptr);
      if (!layer)
        return failImportSource(error,
                                "XREF placement layer mapping failed for " +
                                    portablePathString(node.resolvedPath) +
                                    " staging-layer=" + std::to_string(placement.layerIndex));
      if (registry->registerPlacement(
              makeXrefPlacement(node, placement, parentSource, source, *layer)) == 0)
        return failImportSource(error, "XREF dependency graph rejected placement for " +
                                           portablePathString(node.resolvedPath));
    }
  }

  // Reached only after every placement was accepted. The first pointer owns the registry; the weak
  // one is the link that lookups such as resolveXrefInsertSource lock.
  host.xrefRegistry = registry;
  host.xrefRegistryWeak = registry;
  report.checks.push_back(
      "PASS: XREF clean registry owns source assets + placement edges (no host geometry graft, "
      "no MVIEW authority)");
  report.checks.push_back(
      "PASS: materialized XREF source staging released eagerly; only compact layer-name metadata "
      "survives placement binding");
  return true;
}

}  // namespace kv
