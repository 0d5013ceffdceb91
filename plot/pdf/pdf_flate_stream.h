// Flate (zlib) compression of spool, image and alpha files straight into the PDF output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kv {

class PdfOutputStream;

// Deflates prefix, the whole spool file and suffix as one zlib stream (default level and
// window) into out and returns the number of compressed bytes written. Memory stays bounded
// by two 64 KiB blocks whatever the size of the spool. Throws with the fixed message of the
// step that failed.
std::uint64_t writeFlateStream(PdfOutputStream& out, const std::filesystem::path& spool,
                               std::string_view prefix, std::string_view suffix);

}  // namespace kv
