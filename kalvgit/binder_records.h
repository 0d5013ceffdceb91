// Binder sheets and deliveries, and their text forms: the draft file "KGBINDER_DRAFT1", the
// delivery record "KGBINDER1" and the cells of the delivery sheet list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::drawing_binder {

inline constexpr char kDraftMagic[] = "KGBINDER_DRAFT1";
inline constexpr char kDeliveryMagic[] = "KGBINDER1";

// Most sheets a draft holds, and the byte limits of a pinned sheet's fields.
inline constexpr std::size_t kMaxDraftSheets = 1024;
inline constexpr std::size_t kMaxSheetNumberBytes = 200;
inline constexpr std::size_t kMaxSheetTitleBytes = 500;
inline constexpr std::size_t kMaxSheetLayoutBytes = 200;
inline constexpr std::size_t kMaxSheetScaleBytes = 100;
// Byte limits of a delivery's title and revision when it is sealed.
inline constexpr std::size_t kMaxDeliveryTitleBytes = 500;
inline constexpr std::size_t kMaxDeliveryRevisionBytes = 100;

// One drawing pinned at one commit.
struct Sheet {
  std::string commitId;  // 64 characters of 0-9a-f
  std::string path;      // project-relative path of the drawing in that commit
  std::string layout;    // optional
  std::string sheetNumber;
  std::string title;
  std::string scale;  // optional

  bool operator==(const Sheet&) const = default;
};

// A sealed, content-addressed set of sheets.
struct Delivery {
  std::string id;  // SHA-256 of the record written with 64 zeros as id
  std::string revision;
  std::string title;
  std::uint64_t sealedAtMs = 0;
  std::vector<Sheet> sheets;
};

// The header line and one line per sheet; the writer appends the checksum line.
std::string serializeDraft(const std::vector<Sheet>& sheets);

// The delivery record with the delivery's id as it stands.
std::string serializeDelivery(const Delivery& delivery);

// One quoted CSV cell; a value that a spreadsheet would take for a formula starts with an
// apostrophe, quotes are doubled and line breaks become spaces.
std::string csvField(std::string_view value);

// The result of reading a draft file's text, before the pinned commits are looked up.
struct DraftText {
  enum class Outcome { kSheets, kUnsupportedFormat, kInvalid };
  Outcome outcome = Outcome::kInvalid;
  std::vector<Sheet> sheets;  // filled only with kSheets
};

// Header, sheet lines (field rules, at most 1024, no path twice) and the final checksum line.
DraftText parseDraftText(std::string_view text);

// A delivery record whose keys, fields and content hash agree with id; its sheets are not yet
// looked up in their commits.
std::optional<Delivery> parseDeliveryText(std::string_view text, std::string_view id);

}  // namespace kv::drawing_binder
