// The recent drawing previews and their plain record: "KVRP-1" and a line feed, the entry count,
// then per entry the name's length and UTF-8 bytes, the recording time and the boxes, all
// integers little-endian. The record is read whole or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv {

// One box of a preview in the 1000 by 1000 frame, y growing downwards from the drawing's top.
struct PreviewBox {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;

  friend bool operator==(const PreviewBox&, const PreviewBox&) = default;
};

struct RecentPreview {
  std::string fileName;          // UTF-8, without folders
  std::uint64_t recordedAt = 0;  // seconds since 1970-01-01 00:00 UTC
  std::vector<PreviewBox> boxes;

  friend bool operator==(const RecentPreview&, const RecentPreview&) = default;
};

inline constexpr char kRecentPreviewMagic[] = "KVRP-1\n";
inline constexpr std::size_t kRecentPreviewMagicBytes = 7;
// The list keeps the five latest drawings.
inline constexpr std::size_t kMaxRecentPreviews = 5;
// A name of 200 UTF-16 units takes at most 600 bytes of UTF-8; the record leaves room for 768.
inline constexpr std::size_t kMaxPreviewNameBytes = 768;
inline constexpr std::size_t kMaxPreviewBoxes = 160;
// The frame's side; every box value lies in 0..1000.
inline constexpr int kPreviewFrame = 1000;

// The record of the list; empty when it has more than five entries or an entry whose name is
// empty, not strict UTF-8 or longer than 768 bytes, or that holds more than 160 boxes.
std::optional<std::string> encodeRecentPreviews(const std::vector<RecentPreview>& previews);

// The list of a record; empty for anything but a well-formed record that ends exactly after its
// last entry.
std::optional<std::vector<RecentPreview>> decodeRecentPreviews(
    std::span<const std::uint8_t> record);

}  // namespace kv
