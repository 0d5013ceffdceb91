// Capturing and restoring document checkpoints, and the revision fingerprint of a document.
#include "document_io/revision/document_checkpoint.h"

#include <stdexcept>
#include <utility>

#include "document/document.h"
#include "document_io/revision/revision_state_codec.h"
#include "xref/legacy_link_registry.h"

namespace kv {

namespace {

// The document's own registry, else the one it links to while that is alive.
template <typename Registry>
std::shared_ptr<Registry> registryOf(const std::shared_ptr<Registry>& owned,
                                     const std::weak_ptr<Registry>& linked) {
  // lock() gives an empty pointer once the linked registry is gone, so callers can receive null.
  return owned ? owned : linked.lock();
}

// Writes eight bytes, lowest first, whatever the machine's byte order: 0x0102 becomes 02 01 and
// six zeros.
void appendAddress(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Stands for the identity of an object, not its content, and has meaning just within the running
// process. Null gives 0.
std::uint64_t addressOf(const void* pointer) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Finds each projection's source again by path and notes what changed.
void relinkLegacyProjections(LegacyLinkedProjectionTable& table,
                             const LegacyLinkRegistry& registry) {
  bool changed = false;
  for (LegacyLinkedProjection& record : table.records) {
    // A record without a path, or whose path the registry does not know (id 0), keeps the source
    // id and revision it has.
    if (record.sourcePath.empty()) continue;
    const std::uint64_t id = registry.findSourceByPathKey(record.sourcePath);
    if (id == 0) continue;
    // Stays 0 when no entry carries the id that was found.
    std::uint64_t revision = 0;
    for (const LegacyLinkRegistry::Entry& entry : registry.entries) {
      if (entry.id == id) {
        revision = entry.value;
        break;
      }
    }
    if (record.sourceId != id || record.sourceRevision != revision) {
      record.sourceId = id;
      record.sourceRevision = revision;
      changed = true;
    }
  }
  // One bump covers the whole pass, and an unchanged table keeps its revision.
  if (changed) table.bumpRevision();
}

}  // namespace

// Images and states are compared byte by byte, the shared stores by pointer. Two separate stores
// with equal content therefore count as different.
bool sameCheckpointState(const DocumentCheckpoint& a, const DocumentCheckpoint& b) {
  return a.nativeImage == b.nativeImage && a.revisionState == b.revisionState &&
         a.semanticStore == b.semanticStore && a.fontFolder == b.fontFolder &&
         a.checkpointShared == b.checkpointShared && a.legacyLinks == b.legacyLinks &&
         a.xrefRegistry == b.xrefRegistry && a.xrefOwnerKey == b.xrefOwnerKey;
}

// Everything is gathered in working and moved to out at the end, so out is untouched on failure.
// That also lets previous point to the same checkpoint as out.
bool Document::captureCheckpoint(DocumentCheckpoint& out, std::string* error,
                                 const DocumentCheckpoint* previous) const {
  try {
    DocumentCheckpoint working;
    if (!captureNativeFingerprint(working.nativeFingerprint, error)) return false;
    // Equal fingerprints mean the previous image still describes the drawing, so it is copied and
    // writeKvbin is not run. The revision state is encoded afresh in both cases, because the
    // fingerprint does not cover the settings it carries.
    if (previous != nullptr && previous->nativeFingerprint == working.nativeFingerprint) {
      working.nativeImage = previous->nativeImage;
      working.reusedImage = true;
    } else if (!captureNativeImage(working.nativeImage, error)) {
      return false;
    }
    working.revisionState = RevisionStateCodec::encode(*this);
    // The caller's label and revision id sit in out and must be taken over before the move
    // replaces it.
    working.label = out.label;
    working.revisionId = out.revisionId;
    working.semanticStore = semanticStore;
    working.fontFolder = sourcePath;
    working.checkpointShared = checkpointShared;
    working.legacyLinks = registryOf(legacyLinks, legacyLinksWeak);
    working.xrefRegistry = registryOf(xrefRegistry, xrefRegistryWeak);
    working.xrefOwnerKey = xrefOwnerKey;
    out = std::move(working);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

// Yields bytes for telling revisions apart, not for restoring: the native image is missing, and
// the shared stores appear as addresses. Replacing a store by an equal copy thus changes the
// result.
bool Document::captureRevision(std::vector<std::uint8_t>& out, std::string* error) const {
  try {
    std::vector<std::uint8_t> bytes;
    if (!captureNativeFingerprint(bytes, error)) return false;
    const std::vector<std::uint8_t> state = RevisionStateCodec::encode(*this);
    bytes.insert(bytes.end(), state.begin(), state.end());
    appendAddress(bytes, addressOf(semanticStore.get()));
    appendAddress(bytes, addressOf(sourcePath.get()));
    appendAddress(bytes, addressOf(checkpointShared.get()));
    appendAddress(bytes, addressOf(registryOf(legacyLinks, legacyLinksWeak).get()));
    appendAddress(bytes, addressOf(registryOf(xrefRegistry, xrefRegistryWeak).get()));
    appendAddress(bytes, xrefOwnerKey);
    out = std::move(bytes);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

bool DocumentCheckpoint::restoreInto(Document& target, std::string* error) const {
  try {
    Document scratch;
    // Has to come first, since it replaces scratch as a whole and would wipe out anything decoded
    // or attached before it.
    if (!readRevisionImage(scratch, *this, error)) return false;
    RevisionStateCodec::decode(revisionState, scratch);
    scratch.semanticStore = semanticStore;
    scratch.sourcePath = fontFolder;
    scratch.checkpointShared = checkpointShared;
    scratch.legacyLinks = legacyLinks;
    // The weak link is set beside the owning pointer, so both name the registry the checkpoint
    // kept.
    scratch.legacyLinksWeak = legacyLinks;
    scratch.xrefRegistry = xrefRegistry;
    scratch.xrefRegistryWeak = xrefRegistry;
    scratch.xrefOwnerKey = xrefOwnerKey;
    // Must follow decode, which leaves each projection's source id at 0. The ids are looked up
    // again in the registry that was just attached.
    if (legacyLinks) relinkLegacyProjections(scratch.legacyProjections, *legacyLinks);
    // A restored drawing starts without interaction state; callers reapply what they keep.
    scratch.clearSelection();
    scratch.blockEditStack.clear();
    scratch.isolationActive = 0;
    scratch.isolatedEntities.clear();
    scratch.isolatedInstances.clear();
    scratch.editScopeRoot = 0;
    // The one write to target, made after the steps that can fail.
    target = std::move(scratch);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace kv
