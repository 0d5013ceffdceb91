// Staging, verification and publication of DXF and DWG exports.
#include "document_io/native/cad_export_staging.h"

#include <optional>
#include <stdexcept>

#include "core/io/staged_output_path.h"
#include "kalvgit/nonce.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"

namespace kv {

bool exportThroughStagingFile(const std::filesystem::path& target, CadSaveFormat format,
                              const CadStagingWriter& writer, std::string* reason) {
  // Removes the staging file on every way out but publication.
  std::optional<StagedFileGuard> guard;
  try {
    if (!target.has_filename()) throw std::runtime_error("Missing CAD export filename");
    const std::string nonce = kalvgit::makeNonce();
    if (nonce.empty()) throw std::runtime_error("Cannot create CAD export nonce");
    const std::filesystem::path staged =
        target.parent_path() / (".kalvenor-" + nonce + target.extension().string());
    // Created before the writer opens it, so nothing planted under the name is written through.
    platform::FileDescriptor file(platform::createExclusiveFile(staged));
    if (!file.isOpen()) throw std::runtime_error("cannot open output");
    guard.emplace(staged);
    std::string failure;
    if (!writer(staged, &failure) || !verifyCadOutput(staged, format, &failure)) {
      throw std::runtime_error(failure);
    }
    platform::applyDefaultFileMode(file.get());
    file.close();
    if (!publishCadOutputAtomically(staged, target, &failure)) throw std::runtime_error(failure);
    guard->clear();
    return true;
  } catch (const std::exception& failure) {
    if (reason) *reason = failure.what();
    return false;
  }
}

}  // namespace kv
