// Reads a "KVDWG01" staging file written by the DWG bridge into a staging document.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

struct DwgStagingDocument;

// Reads one staging file. `out` is reset first; on failure its content is partial and the
// caller discards it, and `error` (never cleared) receives at most one line. The file is
// mapped, so it must live in the private workspace where no other process truncates it.
bool readDwgStagingFile(const std::filesystem::path& path, DwgStagingDocument& out,
                        std::string* error = nullptr);

}  // namespace kv
