// Exports never write their target directly: a writer fills a dot-named staging file beside
// the target, the file is verified, and only a verified file replaces the target in one step.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/io/cad_output.h"

namespace kv {

// Writes the export to the given staging path; false with the reason on failure.
using CadStagingWriter = std::function<bool(const std::filesystem::path&, std::string*)>;

// Stages, verifies and publishes one DXF or DWG export. The staging file is ".kalvenor-", a
// fresh nonce and the target's own extension, in the target's folder, created owner-only and
// exclusively, and given the usual file mode before it is published. After any failure or
// exception (whose text becomes the reason) no staging file is left and the target is as it was.
bool exportThroughStagingFile(const std::filesystem::path& target, CadSaveFormat format,
                              const CadStagingWriter& writer, std::string* reason);

}  // namespace kv
