// Opening ".kvbin" files into a document (saving is a member of the document).
#pragma once

#include <filesystem>
#include <string>

namespace kv {

class Document;

// Reads the file into a fresh document and moves that into target; false with the reason in
// error (when given) on any failure, target unchanged then.
bool openKvbinFile(Document& target, const std::filesystem::path& path,
                   std::string* error = nullptr);

}  // namespace kv
