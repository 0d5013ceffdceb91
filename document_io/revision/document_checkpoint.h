// One restorable picture of a document in memory: its native image (the ".kvbin" bytes), the
// fingerprint that lets an unchanged drawing reuse the previous image, the "KVREV01" revision
// state, and the shared stores, which are kept by reference rather than written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class Document;
class DwgSemanticStore;
class LegacyLinkRegistry;
class XrefRegistry;

struct DocumentCheckpoint {
  std::vector<std::uint8_t> nativeImage;
  std::vector<std::uint8_t> nativeFingerprint;
  // The native image was copied from the previous checkpoint instead of written again.
  bool reusedImage = false;
  std::vector<std::uint8_t> revisionState;
  std::string label;
  // Given by the journal; 0 means none.
  std::uint64_t revisionId = 0;
  std::shared_ptr<DwgSemanticStore> semanticStore;
  std::shared_ptr<std::filesystem::path> fontFolder;
  std::shared_ptr<void> checkpointShared;
  std::shared_ptr<LegacyLinkRegistry> legacyLinks;
  std::shared_ptr<XrefRegistry> xrefRegistry;
  // Only compared and given back, never followed.
  std::uint64_t xrefOwnerKey = 0;

  // Replaces target by the restored document; on failure returns false with the message in
  // error (when given) and target is unchanged.
  bool restoreInto(Document& target, std::string* error = nullptr) const;
};

// Whether both restore the same drawing with the same shared stores; labels, revision ids and
// fingerprints are left out.
bool sameCheckpointState(const DocumentCheckpoint& a, const DocumentCheckpoint& b);

// Reads the checkpoint's native image into a fresh document and moves that into target; false
// with the message in error (when given) on failure, target unchanged then.
bool readRevisionImage(Document& target, const DocumentCheckpoint& checkpoint,
                       std::string* error = nullptr);

}  // namespace kv
