// Attach: every change is prepared on copies and committed together.
#include "xref/attach/xref_attach.h"

#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/diagnostics/fail_with_reason.h"
#include "document/document.h"
#include "xref/attach/xref_registry_merge.h"
#include "xref/reference_paths.h"
#include "xref/xref_source_path.h"

namespace kv {
namespace {

// Names no definition may carry.
constexpr std::string_view kForbiddenNameCharacters = "<>:\"/\\|?*";
// Bounds the search for a free name; past it uniqueXrefDefinitionName gives up and returns an
// empty string.
constexpr int kMaxDefinitionNameSuffix = 99999;
constexpr std::string_view kAttachHandlePrefix = "KV_XATTACH_";

// Registering a loaded source links its document to the registry at once. Attach prepares a
// registry that it may still drop, so it puts every document it may link back as it was.
class SourceLinkRestorer {
 public:
  // Only the first call for a document saves anything. A later call, made after registration has
  // changed the link, therefore can't overwrite the saved original.
  void remember(const std::shared_ptr<Document>& document) {
    if (!document || !seen_.insert(document.get()).second) return;
    saved_.push_back({document, document->xrefRegistryWeak, document->xrefOwnerKey});
  }
  void rememberSourcesOf(const std::shared_ptr<XrefRegistry>& registry) {
    if (!registry) return;
    for (const XrefSource& source : registry->sources())
      remember(source.document);
  }
  // Called once the new registry belongs to the host; from then on the destructor has nothing to
  // put back.
  void release() { saved_.clear(); }
  ~SourceLinkRestorer() {
    for (Saved& saved : saved_) {
      saved.document->xrefRegistryWeak = std::move(saved.link);
      saved.document->xrefOwnerKey = saved.ownerKey;
    }
  }

 private:
  // The shared_ptr keeps the document alive until its link is restored, and keeps the raw pointers
  // in seen_ valid while entries are held.
  struct Saved {
    std::shared_ptr<Document> document;
    std::weak_ptr<XrefRegistry> link;
    std::uint64_t ownerKey = 0;
  };
  std::unordered_set<const Document*> seen_;
  std::vector<Saved> saved_;
};

}  // namespace

// Builds the name from the file name without its extension. Comparison ignores ASCII case: if
// "Plan" exists, "plan" becomes "plan_2", then "plan_3" and so on. Returns an empty string when no
// candidate is free.
std::string uniqueXrefDefinitionName(const Document& host,
                                     const std::filesystem::path& resolvedPath) {
  std::string base = portablePathString(resolvedPath.stem());
  if (base.empty()) base = "XREF";
  for (char& c : base)
    if (kForbiddenNameCharacters.find(c) != std::string_view::npos) c = '_';
  std::unordered_set<std::string> taken;
  for (const BlockDefinition& definition : host.blocks.definitions()) {
    std::string folded = definition.name;
    foldAsciiCase(folded);
    taken.insert(std::move(folded));
  }
  // Takes its argument by value, so folding leaves the caller's spelling intact for the name that
  // is returned.
  const auto isFree = [&taken](std::string name) {
    foldAsciiCase(name);
    return !taken.contains(name);
  };
  if (isFree(base)) return base;
  for (int suffix = 2; suffix <= kMaxDefinitionNameSuffix; ++suffix) {
    std::string candidate = base + "_" + std::to_string(suffix);
    if (isFree(candidate)) return candidate;
  }
  return {};
}

// Works in three stages: resolve and validate the path, build the changed blocks, tree and
// registry beside the host, then move them in. A failure before the move leaves those host members
// as they were, and links puts the documents' registry links back.
bool attachXref(Document& host, const std::filesystem::path& hostPath,
                const std::filesystem::path& sourcePath, std::shared_ptr<Document> source,
                const XrefPlacementInput& placement, std::string* error) {
  if (!placement.isValid() || !source)
    return failWithReason(error, "Invalid XREF source/placement");
  // Declared outside the try block so that it outlives the cloned registry and restores links on
  // early returns and exceptions alike.
  SourceLinkRestorer links;
  try {
    const std::filesystem::path resolved = resolveXrefSourcePath(sourcePath, hostPath);
    if (!validateXrefSource(resolved, hostPath, error)) return false;
    const std::string stored = storedXrefPath(sourcePath, resolved, hostPath);

    // Both this registry's documents and the source must be remembered before cloning and
    // registering, which may relink them.
    links.rememberSourcesOf(host.activeXrefRegistry());
    links.remember(source);
    // Fetched before registration changes the link of source, which would make its own nested
    // registry harder to reach.
    const std::shared_ptr<XrefRegistry> nested = source->activeXrefRegistry();
    links.rememberSourcesOf(nested);

    const std::shared_ptr<XrefRegistry> registry = cloneXrefRegistry(host);
    // A file already registered keeps its id, and its nested assets aren't merged a second time.
    // An id of 0 means not found here and failure after registering.
    std::uint64_t sourceId = registry->findSource(resolved);
    if (sourceId == 0) {
      sourceId = registry->registerLoadedSource(resolved, source, 1);
      if (sourceId == 0) return failWithReason(error, "Cannot register XREF source");
      if (nested && !registerNestedXrefAssets(*registry, sourceId, *nested, error)) return false;
    }

    const std::string name = uniqueXrefDefinitionName(host, resolved);
    if (name.empty())
      return failWithReason(error, "Could not allocate a unique XREF definition name");
    const AffineFunction2D transform = placement.transform();

    BlockTree blocks = host.blocks;
    XrefTree tree = host.xrefTree;
    const std::uint32_t definitionId = blocks.addDefinition(name, "", Vec2{0.0, 0.0});
    if (!blocks.setDefinitionXrefPath(definitionId, true, placement.overlay != 0, stored))
      return failWithReason(error, "Cannot create XREF definition metadata");
    const std::uint64_t instanceKey = blocks.addInstance(definitionId, transform, 0, 0, "");
    BlockInstance* instance = blocks.findInstance(instanceKey);
    if (instance == nullptr) return failWithReason(error, "Cannot assign XREF placement identity");
    // One handle ties three records together: the block instance, the tree node's placement and
    // the registry placement. Instance key 12 gives KV_XATTACH_12 in each of them.
    const std::string handle = std::string(kAttachHandlePrefix) + std::to_string(instanceKey);
    instance->handle = handle;
    blocks.bumpRevision();

    XrefTreeDb::Placement nodePlacement;
    nodePlacement.handle = handle;
    nodePlacement.transform = transform;
    const std::uint32_t nodeId =
        tree.addNode(0, stored, resolved, kXrefNodeLoaded, placement.overlay, Aabb2::empty(), name,
                     "", 1, {handle}, 1, {nodePlacement});
    XrefPlacement registryPlacement;
    registryPlacement.parentSource = 0;
    registryPlacement.source = sourceId;
    registryPlacement.path = resolved;
    registryPlacement.transform = transform;
    registryPlacement.key = handle;
    registryPlacement.overlay = placement.overlay;
    registryPlacement.treeNodeId = nodeId;
    // The tree node is added first because the registry placement stores its id. With nodeId 0 the
    // test stops before registering anything.
    if (nodeId == 0 || registry->registerPlacement(std::move(registryPlacement)) == 0)
      return failWithReason(error, "Cannot register XREF INSERT placement");

    auto database = std::make_shared<XrefTreeDb>();
    // Encoded from the copied tree before the host is touched, so an encoding failure still leaves
    // the host unchanged.
    if (!database->encode(tree, error)) return false;

    host.blocks = std::move(blocks);
    host.xrefTree = std::move(tree);
    host.xrefRegistry = registry;
    host.xrefRegistryWeak = registry;
    host.xrefTreeDb = std::move(database);
    // Must precede the relinking below; otherwise the destructor would write the old links over
    // the new ones on return.
    links.release();
    relinkXrefSourceDocuments(registry);
    if (error != nullptr) error->clear();
    return true;
  } catch (const std::exception& e) {
    return failWithReason(error, e.what());
  }
}

}  // namespace kv
