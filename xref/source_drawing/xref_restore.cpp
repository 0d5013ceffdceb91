// Restoring the reference registry of a drawing: every change is prepared on a new registry and
// a copy of the reference tree, and installed together.
#include "xref/source_drawing/xref_restore.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "text/ascii_text.h"
#include "xref/attach/xref_registry_merge.h"
#include "xref/reference_paths.h"
#include "xref/xref_registry.h"
#include "xref/xref_source_path.h"
#include "xref/xref_tree.h"

namespace kv {
namespace {

bool failRestore(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// The top-level instances of one reference definition, in block-tree order.
struct RestoredInstances {
  // Both lists grow together in topLevelInstancesOf, so entry i of each describes the same
  // instance; addNode receives them with a count taken from handles.
  std::vector<std::string> handles;
  std::vector<XrefTreeDb::Placement> nodePlacements;
};

// Keeps the instances whose parent id is 0. Those nested inside another instance are left out, so
// they get neither a tree placement nor a registry placement here.
RestoredInstances topLevelInstancesOf(const BlockTree& blocks, std::uint32_t definitionId) {
  RestoredInstances found;
  for (const BlockInstance& instance : blocks.instances()) {
    if (instance.definitionId != definitionId || instance.parentInstanceId != 0) continue;
    found.handles.push_back(instance.handle);
    XrefTreeDb::Placement placement;
    placement.handle = instance.handle;
    placement.transform = instance.placement;
    found.nodePlacements.push_back(std::move(placement));
  }
  return found;
}

// Both the block name and the recorded path have to agree before a node is taken for this
// definition; the first such node wins. 0 means no node, and the placements are then registered
// with treeNodeId 0.
std::uint32_t existingNodeFor(const XrefTree& tree, const BlockDefinition& definition) {
  for (const XrefTreeDb::Node& node : tree.nodes)
    if (node.definitionName == definition.name && node.recordedPath == definition.referencePath)
      return node.id;
  return 0;
}

}  // namespace

bool importXrefSource(Document& target, const std::filesystem::path& sourcePath,
                      std::string* error) {
  // The report only serves the call and is dropped on return; callers learn of a failure through
  // the result and error.
  DwgValidationReport report;
  DwgImportOptions options;
  options.snapshotOriginal = false;
  return toLowerAscii(sourcePath.extension().string()) == ".dxf"
             ? importCanonicalDxf(target, sourcePath, options, sourcePath.parent_path(), &report,
                                  error)
             : DwgImport::importFile(target, sourcePath, options, &report, error);
}

std::shared_ptr<Document> importXrefSourceDocument(const std::filesystem::path& sourcePath,
                                                   std::string* error) {
  // The source gets a document of its own, so a failed import leaves nothing behind in the host.
  // error is written on failure only.
  auto document = std::make_shared<Document>();
  std::string reason;
  if (importXrefSource(*document, sourcePath, &reason)) return document;
  if (error != nullptr) *error = "XREF source import failed: " + reason;
  return nullptr;
}

bool restoreXrefDependencies(Document& document, const std::filesystem::path& hostPath,
                             std::string* error) {
  auto registry = std::make_shared<XrefRegistry>();
  XrefTree tree = document.xrefTree;
  // Taken once before the loop: the first addNode makes the tree non-empty, and a test made later
  // would stop adding nodes after the first definition.
  const bool buildNodes = tree.nodes.empty();
  std::uint64_t unavailable = 0;

  for (const BlockDefinition& definition : document.blocks.definitions()) {
    if (definition.externalReference == 0) continue;
    const std::filesystem::path resolved =
        resolveXrefSourcePath(pathFromPortableString(definition.referencePath), hostPath);
    RestoredInstances instances = topLevelInstancesOf(document.blocks, definition.id);

    std::uint64_t sourceId = 0;
    std::uint8_t nodeState = kXrefNodeLoaded;
    // Checked before any import, so a file that fails here is not handed to the importers. It
    // still gets a source id and, when nodes are being built, a tree node marked missing.
    if (!validateXrefSource(resolved, hostPath)) {
      ++unavailable;
      nodeState = kXrefNodeMissing;
      sourceId = registry->registerSourceState(resolved, kXrefSourceUnavailable);
    } else if (const std::uint64_t known = registry->findSource(resolved); known != 0) {
      // An earlier definition resolved to the same file; its id is reused, and each definition
      // still registers placements of its own.
      sourceId = known;
    } else if (std::shared_ptr<Document> source = importXrefSourceDocument(resolved)) {
      // The source's own registry is merged beneath sourceId, so that id has to exist first: the
      // zero test stands to the left of || and keeps the merge from running without a parent.
      const std::shared_ptr<XrefRegistry> nested = source->activeXrefRegistry();
      sourceId = registry->registerLoadedSource(resolved, source, 1);
      std::string detail;
      if (sourceId == 0 ||
          (nested && !registerNestedXrefAssets(*registry, sourceId, *nested, &detail)))
        return failRestore(error, "XREF restore failed: " + detail);
    } else {
      ++unavailable;
      nodeState = kXrefNodeLoadFailed;
      sourceId = registry->registerSourceState(resolved, kXrefSourceLoadFailed);
    }
    if (sourceId == 0)
      return failRestore(error,
                         "Cannot register restored XREF asset: " + portablePathString(resolved));

    std::uint32_t nodeId = 0;
    if (buildNodes) {
      const auto count = static_cast<std::uint32_t>(instances.handles.size());
      nodeId = tree.addNode(0, definition.referencePath, resolved, nodeState, definition.overlay,
                            Aabb2::empty(), definition.name, definition.handle, count,
                            instances.handles, 1, instances.nodePlacements);
    } else {
      nodeId = existingNodeFor(tree, definition);
    }

    // Sources that are missing or failed keep their node and state but place nothing.
    if (nodeState != kXrefNodeLoaded) continue;
    for (const XrefTreeDb::Placement& instance : instances.nodePlacements) {
      XrefPlacement placement;
      placement.parentSource = 0;
      placement.source = sourceId;
      placement.path = resolved;
      placement.transform = instance.transform;
      placement.key = instance.handle;
      placement.overlay = definition.overlay;
      placement.treeNodeId = nodeId;
      if (registry->registerPlacement(std::move(placement)) == 0)
        return failRestore(error, "XREF restore placement rejected: " + definition.name);
    }
  }

  // Encoding is the last step that can refuse the result, so it runs on the local tree while the
  // document is still untouched.
  auto database = std::make_shared<XrefTreeDb>();
  if (!database->encode(tree, error)) return false;

  document.xrefTree = std::move(tree);
  document.xrefTreeDb = std::move(database);
  document.xrefRegistry = registry;
  document.xrefRegistryWeak = registry;
  relinkXrefSourceDocuments(registry);
  // The new registry and tree are already in place here, so false does not mean that nothing
  // changed. With three definitions, of which two load and one file is missing, the two are placed
  // and the message begins with "1 external references".
  if (unavailable > 0)
    return failRestore(error, std::to_string(unavailable) +
                                  " external references unavailable (host drawing preserved)");
  if (error != nullptr) error->clear();
  return true;
}

}  // namespace kv
