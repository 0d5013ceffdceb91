// The per-user store of the five most recently opened drawings, each with a small preview of
// where its content lies. The file is protected for the current user and replaced whole on
// every change; the store keeps nothing in memory between calls.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "app/shell/recent_preview_record.h"

namespace kv {

class GeometryStore;
struct Aabb2;

// Binds the store's seal to this use of the user's key.
inline constexpr std::string_view kRecentPreviewsPurpose = "Kalvenor recent drawing previews";
inline constexpr const char* kRecentPreviewsFileName = "recent-previews.dpapi";
// A protected file beyond this size is not one of ours.
inline constexpr std::uint64_t kMaxRecentPreviewsFileBytes = 262144;
// Names are cut to this many UTF-16 code units, at a whole code point.
inline constexpr std::size_t kMaxPreviewNameUnits = 200;
// The line pass stops at this many boxes; the entity pass fills up to kMaxPreviewBoxes.
inline constexpr std::size_t kPreviewLineBoxes = 120;
// Above this many entities the entity pass is skipped: asking each one's bounds costs too much.
inline constexpr std::size_t kPreviewEntityPassLimit = 20000;

class RecentPreviewStore {
 public:
  // Records the drawing opened from or imported from path, with bounds its extent: the entry
  // moves to the front (one per file name) and the sixth drops out. True when the store was
  // written; a failure leaves the previous file in place, and callers go on either way.
  static bool recordDrawing(GeometryStore& store, const std::filesystem::path& path,
                            const Aabb2& bounds);

  // The stored list; empty when the file is missing, linked, oversized, sealed under another key
  // or for another use, or holds anything but a well-formed record.
  static std::vector<RecentPreview> load();

  // Writes the list through a fresh owner-only sibling that is flushed and moved over the file.
  // False for more than five entries or an entry the record cannot hold, and when sealing or
  // writing fails.
  static bool save(const std::vector<RecentPreview>& previews);

  // "<user data folder>/recent-previews.dpapi"; empty when the user has no data folder.
  static std::filesystem::path filePath();

  // The entry of a drawing: the name cut to 200 UTF-16 units, the current time, and boxes in
  // the 1000 by 1000 frame of bounds, first a sample of the line records, then of all
  // entities. Bounds that are not a finite, valid box give no boxes.
  static RecentPreview buildPreview(GeometryStore& store, std::string_view name,
                                    const Aabb2& bounds);
};

}  // namespace kv
