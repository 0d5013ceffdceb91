// Saving documents to ".kvbin" files through a temporary sibling, and opening them.
#include "document_io/native/native_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/io/staged_output_path.h"
#include "core/product/product_version.h"
#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/native/compiled_drawing.h"
#include "dwg/dwg_semantic_store.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/descriptor_input_buffer.h"
#include "platform/fs/descriptor_output_buffer.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"

namespace kv {

namespace {

bool holdsNativeContent(const Document& document) {
  return !document.store.entityIndex.empty() || !document.blocks.definitions().empty() ||
         !document.blocks.instances().empty();
}

// Rebuilds the imported drawing natively with the tracked edits carried over it.
void compileSemanticStore(const Document& lazy, Document& compiled) {
  std::vector<std::string> warnings;
  std::string reason;
  if (!DwgSemanticStore::mapNativeEditsToSource(*lazy.semanticStore, lazy, compiled, warnings,
                                                &reason, {})) {
    throw std::runtime_error("DWG save-time semantic compile failed: " + reason);
  }
}

// "<target>.tmp" is the temporary name, so a crash's leftover is found and replaced next time.
// It is created afresh (never opened through a planted link), flushed to disk, given the
// usual file mode and renamed over the target in one step; the target is never written in
// place, so it always holds the old or the new drawing.
void writeNativeFileAtomically(const Document& document, const std::filesystem::path& target) {
  if (platform::isSymbolicLink(target)) {
    throw std::runtime_error("Refusing to replace a symbolic link");
  }
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  ::unlink(temporary.c_str());
  platform::FileDescriptor file(platform::createExclusiveFile(temporary));
  if (!file.isOpen()) throw std::runtime_error("cannot open output");
  StagedFileGuard guard(temporary);
  {
    platform::DescriptorOutputBuffer buffer(file.get());
    std::ostream out(&buffer);
    writeKvbin(document, out);
  }
  // A private mode is still a sound file; only the sharing that the umask allows is lost.
  platform::applyDefaultFileMode(file.get());
  if (!platform::syncDescriptor(file.get()) || !file.close()) {
    throw std::runtime_error("KVBIN06 write failed");
  }
  if (!platform::moveDurably(temporary, target, platform::MoveMode::kReplaceExisting)) {
    throw std::runtime_error(std::string("failed to promote KVBIN06 temp file: ") +
                             std::strerror(errno));
  }
  guard.clear();
}

}  // namespace

bool Document::saveKvbinFile(const std::filesystem::path& path, std::string* error,
                             Document* adoptTarget) const {
  try {
    if (!semanticStore) {
      writeNativeFileAtomically(*this, path);
      return true;
    }
    if (dwgEditOverlay.empty() && holdsNativeContent(*this)) {
      throw std::runtime_error("KVBIN save refused: untracked native edits coexist with lazy DWG");
    }
    Document compiled;
    compileSemanticStore(*this, compiled);
    finishCompiledDrawing(*this, compiled);
    writeNativeFileAtomically(compiled, path);
    if (adoptTarget) *adoptTarget = adoptCompiledDrawing(*this, std::move(compiled));
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

bool Document::saveNativeFile(const std::filesystem::path& path, std::string* error) {
  if (!semanticStore) return saveKvbinFile(path, error);
  Document adopted;
  if (!saveKvbinFile(path, error, &adopted)) return false;
  *this = std::move(adopted);
  return true;
}

bool openKvbinFile(Document& target, const std::filesystem::path& path, std::string* error) {
  try {
    platform::FileDescriptor fd;
    std::uint64_t size = 0;
    const platform::RegularFileOpen opened =
        platform::openRegularFile(path, platform::FollowLinks::kYes, &fd, &size);
    if (opened != platform::RegularFileOpen::kOpened)
      throw std::runtime_error(platform::openFailureReason(opened, path, "cannot open input"));
    platform::DescriptorInputBuffer buffer(fd.get());
    std::istream in(&buffer);
    char magic[sizeof kKvbinMagic];
    if (!in.read(magic, sizeof magic)) throw std::runtime_error("binary input too small");
    if (std::memcmp(magic, kKvbinMagic, sizeof magic) != 0) {
      throw std::runtime_error(std::string("unsupported Kalvenor binary: v") + kProductVersion +
                               " accepts KVBIN06 only");
    }
    in.seekg(0);
    Document loaded;
    readKvbin(loaded, in);
    target = std::move(loaded);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace kv
