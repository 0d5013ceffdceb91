// Finding the registry source of a reference instance by its placement key.
#include "xref/attach/xref_insert_source.h"

#include <string>
#include <utility>

#include "document/document.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

bool failInsertSource(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

}  // namespace

// Follows the instance to its handle, the handle to a registry placement, and the placement to its
// source. The fields of out are written only once all checks have passed, so a failed call leaves
// them as they were.
bool Document::resolveXrefInsertSource(std::uint64_t instanceId, XrefInsertSource& out,
                                       std::string* error) const {
  // Locking keeps the registry alive during the search, and out.registry then shares that
  // ownership with the caller.
  const std::shared_ptr<XrefRegistry> registry = xrefRegistryWeak.lock();
  if (!registry) return failInsertSource(error, "XREF source registry is unavailable");
  const BlockInstance* instance = blocks.findInstance(instanceId);
  if (instance == nullptr || instance->handle.empty())
    return failInsertSource(error, "XREF INSERT source handle is unavailable");
  // An ordinary block instance can have a handle too, so its definition must be marked as an
  // external reference.
  const BlockDefinition* definition = blocks.findDefinition(instance->definitionId);
  if (definition == nullptr || definition->externalReference == 0)
    return failInsertSource(error, "Selected INSERT is not an XREF");
  // findPlacement answers only when exactly one placement of this drawing has the key.
  const XrefPlacement* placement = registry->findPlacement(xrefOwnerKey, instance->handle);
  if (placement == nullptr)
    return failInsertSource(error, "XREF source INSERT handle has no exact placement match");
  for (const XrefSource& source : registry->sources()) {
    if (source.id != placement->source) continue;
    // Stops instead of searching on, because the source with the wanted id has been found and is
    // not usable; the failure below then reports it.
    if (source.path.empty() || source.state != kXrefSourceLoaded || !source.document) break;
    out.registry = registry;
    out.sourceId = source.id;
    out.sourceDocument = source.document;
    out.sourcePath = source.path;
    return true;
  }
  return failInsertSource(error, "XREF source is unloaded or missing");
}

}  // namespace kv
