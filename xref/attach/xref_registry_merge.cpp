// Cloning and merging reference registries, and linking source documents to them.
#include "xref/attach/xref_registry_merge.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "document/document.h"
#include "xref/reference_paths.h"

namespace kv {
namespace {

// Loaded sources keep their document; a loaded state without a document becomes not loaded.
std::uint64_t copySource(XrefRegistry& registry, const XrefSource& source) {
  // The document is shared, not duplicated. Registering it also points its owner key and weak link
  // at the registry being filled, away from the one it came from.
  if (source.state == kXrefSourceLoaded && source.document)
    return registry.registerLoadedSource(source.path, source.document, source.loadCount);
  const std::uint8_t state =
      source.state == kXrefSourceLoaded ? std::uint8_t{kXrefSourceNotLoaded} : source.state;
  return registry.registerSourceState(source.path, state);
}

}  // namespace

// Keeps one source per file identity. A file registered before keeps its id, so placements that
// refer to it stay valid while path, document and count are replaced. Returns 0 for an empty key
// or a null document.
std::uint64_t XrefRegistry::registerLoadedSource(const std::filesystem::path& path,
                                                 std::shared_ptr<Document> document,
                                                 std::uint64_t loadCount) {
  const FileIdentityKey identity = fileIdentityKey(path);
  const std::string& key = identity.key();
  if (key.empty() || !document) return 0;
  // A loaded source counts as loaded at least once, so a passed 0 is stored as 1.
  const std::uint64_t count = std::max<std::uint64_t>(loadCount, 1);
  std::uint64_t id = 0;
  if (XrefSource* existing = findSourceByKey(key)) {
    existing->path = path;
    existing->pathKey = identity.pathKey;
    existing->identityKey = key;
    existing->document = document;
    existing->state = kXrefSourceLoaded;
    existing->loadCount = count;
    id = existing->id;
  } else {
    XrefSource source;
    source.id = nextSourceId_++;
    source.path = path;
    source.pathKey = identity.pathKey;
    source.identityKey = key;
    source.document = document;
    source.loadCount = count;
    source.state = kXrefSourceLoaded;
    id = source.id;
    sources_.push_back(std::move(source));
  }
  // The link back is weak because the registry holds the document through its source; an owning
  // pointer here would keep both alive for good. The registry itself must be held by a shared_ptr,
  // or weak_from_this gives an empty link.
  document->xrefOwnerKey = id;
  document->xrefRegistryWeak = weak_from_this();
  return id;
}

// Swaps the document of a known source and leaves id, path and keys alone, so its placements need
// no change. An unknown id changes nothing and returns false.
bool XrefRegistry::reloadSource(std::uint64_t sourceId, std::shared_ptr<Document> document) {
  if (!document) return false;
  for (XrefSource& source : sources_) {
    if (source.id != sourceId) continue;
    // Both links are set before the move below, after which the parameter is empty.
    document->xrefOwnerKey = source.id;
    document->xrefRegistryWeak = weak_from_this();
    source.document = std::move(document);
    source.state = kXrefSourceLoaded;
    // At the largest value the count restarts at 1, not 0, in keeping with the minimum that
    // registerLoadedSource sets.
    source.loadCount = source.loadCount == UINT64_MAX ? 1 : source.loadCount + 1;
    return true;
  }
  return false;
}

std::shared_ptr<XrefRegistry> cloneXrefRegistry(const Document& host) {
  auto clone = std::make_shared<XrefRegistry>();
  const std::shared_ptr<XrefRegistry> old = host.activeXrefRegistry();
  if (!old) return clone;
  // The host is parent 0 in both registries, so top-level placements map 0 to 0.
  std::unordered_map<std::uint64_t, std::uint64_t> ids{{0, 0}};
  // A refused source is recorded as 0, the same value that means the host, which is why the
  // placement loop checks for a nonzero parent that became 0.
  for (const XrefSource& source : old->sources())
    ids[source.id] = copySource(*clone, source);
  for (const XrefPlacement& placement : old->placements()) {
    const auto parent = ids.find(placement.parentSource);
    const auto source = ids.find(placement.source);
    // A placement whose sources did not carry over, or that the new registry refuses, is left
    // out; it never falls back to the host as its parent.
    if (parent == ids.end() || source == ids.end()) continue;
    if (placement.parentSource != 0 && parent->second == 0) continue;
    XrefPlacement copy = placement;
    copy.id = 0;
    copy.parentSource = parent->second;
    copy.source = source->second;
    clone->registerPlacement(std::move(copy));
  }
  return clone;
}

// Unlike cloneXrefRegistry, this fails at the first source or placement that is refused. What was
// added before that stays in the registry, so a caller that needs all or nothing has to work on a
// registry it can discard.
bool registerNestedXrefAssets(XrefRegistry& registry, std::uint64_t rootSourceId,
                              const XrefRegistry& nested, std::string* error) {
  // With root source 5, a nested placement whose parent is 0 becomes a child of source 5.
  std::unordered_map<std::uint64_t, std::uint64_t> ids{{0, rootSourceId}};
  for (const XrefSource& source : nested.sources()) {
    // A source without a path gets no entry in the map, so a placement that refers to it ends as a
    // dangling edge below.
    if (source.path.empty()) continue;
    // A loaded nested file that the registry already knows returns its existing id, and that
    // source takes over the nested document.
    const std::uint64_t id = copySource(registry, source);
    if (id == 0) {
      if (error != nullptr)
        *error = "Cannot register nested XREF asset: " + portablePathText(source.path);
      return false;
    }
    ids[source.id] = id;
  }
  for (const XrefPlacement& placement : nested.placements()) {
    const auto parent = ids.find(placement.parentSource);
    const auto source = ids.find(placement.source);
    if (parent == ids.end() || source == ids.end()) {
      if (error != nullptr) *error = "Nested XREF has a dangling asset edge";
      return false;
    }
    XrefPlacement copy = placement;
    copy.id = 0;
    copy.parentSource = parent->second;
    copy.source = source->second;
    if (registry.registerPlacement(std::move(copy)) == 0) {
      if (error != nullptr)
        *error = "Nested XREF dependency edge rejected (cycle or identity collision)";
      return false;
    }
  }
  return true;
}

void relinkXrefSourceDocuments(const std::shared_ptr<XrefRegistry>& registry) {
  if (!registry) return;
  for (const XrefSource& source : registry->sources()) {
    if (source.state != kXrefSourceLoaded || !source.document) continue;
    // The owner pointer is dropped first because it is preferred over the weak link when a
    // document's registry is looked up; left in place, it would hide the new registry and keep the
    // old one alive.
    source.document->xrefRegistry.reset();
    source.document->xrefRegistryWeak = registry;
    source.document->xrefOwnerKey = source.id;
  }
}

}  // namespace kv
