// Writes a complete PDF 1.7 file from prepared pages, beside the target, and moves it over the
// target only once it is complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kv {

struct PdfPage;
struct PdfDocumentInfo;

// True when the target has been replaced by the finished PDF. On failure returns false with
// the one-line reason in *error; the target keeps its previous content and no staged file
// remains. A target that is a symbolic link is refused.
bool writePdfFile(const PdfPage* pages, std::uint64_t pageCount,
                  const std::filesystem::path& target, std::string* error,
                  const PdfDocumentInfo& info);

}  // namespace kv
