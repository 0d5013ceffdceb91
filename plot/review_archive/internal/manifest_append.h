// The manifest half of an append, for the merge that rewrites the gallery once at its end.
#pragma once

#include <filesystem>
#include <string>

#include "plot/review_archive/review_manifest.h"

namespace kv::review_archive {

inline constexpr char kManifestFileName[] = "manifest.csv";
inline constexpr char kGalleryFileName[] = "index.html";
inline constexpr char kTemporarySuffix[] = ".tmp";

// Steps 1 to 6 of appendReviewCapture: true once the row is in the promoted manifest.
bool appendManifestRow(const std::filesystem::path& root, const ReviewCaptureRecord& record,
                       std::string* reason);

}  // namespace kv::review_archive
