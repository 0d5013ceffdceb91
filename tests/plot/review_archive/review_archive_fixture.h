// An archive folder of a test's own, with helpers that place images and manifests in it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/review_archive/review_archive.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

inline constexpr std::int64_t kReviewCaptureTime = 1797377738;  // 2026-12-15T23:35:38Z

// A row for an image written by the test, by default of capture 1 of entity 12.
inline ReviewCaptureRecord reviewRecord(std::uint64_t captureId, std::string image,
                                        std::uint64_t entityId = 12) {
  ReviewCaptureRecord record;
  record.capture_id = captureId;
  record.utc_time = kReviewCaptureTime;
  record.entity_id = entityId;
  record.min_x = 0.1;
  record.max_x = 10;
  record.max_y = 5;
  record.width_px = 1280;
  record.height_px = 800;
  record.geometry_revision = 7;
  record.source_drawing = "a,b.kvbin";
  record.image = std::move(image);
  return record;
}

inline void writeImage(const std::filesystem::path& folder, const std::string& name,
                       const std::string& bytes = "PNG bytes") {
  std::filesystem::create_directories(folder);
  writeFileBytes(folder / name, bytes);
}

// The image written and its row appended, as a capture does.
inline void addCapture(const std::filesystem::path& folder, const ReviewCaptureRecord& record) {
  writeImage(folder, record.image, "image of " + record.image);
  std::string reason;
  if (!appendReviewCapture(folder, record, &reason)) throw std::runtime_error(reason);
}

inline std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

}  // namespace kv::test
