// Saving a drawing as a DWG file. The bridge program that writes DWG files is not part of this
// build, so every export is refused before anything is written.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

class Document;

// False with "DWG export is not available in this build"; nothing is written.
bool exportDwg(const Document& document, const std::filesystem::path& path, std::string* reason);

}  // namespace kv
