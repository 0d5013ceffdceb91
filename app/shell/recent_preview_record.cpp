/*
 * Writes the preview list as one byte string and reads it back, field by field in the same order.
 * Both directions apply the same limits on entries, names and boxes, so a list the encoder accepts
 * also decodes. Decoding moves a single cursor through the bytes, and the first check that fails
 * abandons the whole list. A change to the fields has to be made in encodeRecentPreviews and
 * readEntry together.
 */
#include "app/shell/recent_preview_record.h"

#include <string_view>
#include <type_traits>

#include "core/encoding/utf8.h"

namespace kv {
namespace {

// Four 16-bit values; has to match the fields that readEntry reads for a box.
constexpr std::size_t kBoxBytes = 8;

template <typename T>
void appendLittleEndian(std::string& out, T value) {
  using Unsigned = std::make_unsigned_t<T>;
  // Shifting the unsigned form gives the same bytes on any host, negative values included: -2 as
  // 16 bits becomes FE FF.
  const auto bits = static_cast<Unsigned>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// Every read checks what is left first; a short record ends the decode.
class RecordCursor {
 public:
  explicit RecordCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Subtracting cannot wrap because the position never passes the end, whereas adding a large
  // count to the position could.
  bool has(std::size_t count) const { return bytes_.size() - at_ >= count; }
  bool atEnd() const { return at_ == bytes_.size(); }

  template <typename T>
  bool read(T& value) {
    // A short read changes neither the value nor the position.
    if (!has(sizeof(T))) return false;
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      bits |= static_cast<std::make_unsigned_t<T>>(
          static_cast<std::make_unsigned_t<T>>(bytes_[at_ + i]) << (8 * i));
    at_ += sizeof(T);
    value = static_cast<T>(bits);
    return true;
  }

  // Does no check of its own, so has(count) must have succeeded first. The view points into the
  // record and lives no longer than its bytes.
  std::string_view take(std::size_t count) {
    const std::string_view text(reinterpret_cast<const char*>(bytes_.data()) + at_, count);
    at_ += count;
    return text;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

bool readEntry(RecordCursor& cursor, RecentPreview& entry) {
  std::uint32_t nameBytes = 0;
  if (!cursor.read(nameBytes) || nameBytes == 0 || nameBytes > kMaxPreviewNameBytes ||
      !cursor.has(nameBytes))
    return false;
  entry.fileName = cursor.take(nameBytes);
  if (!isValidUtf8(entry.fileName)) return false;
  std::uint32_t boxCount = 0;
  // The cap comes before the resize, so a forged or damaged count cannot ask for more than 160
  // boxes, which is 1280 bytes.
  if (!cursor.read(entry.recordedAt) || !cursor.read(boxCount) || boxCount > kMaxPreviewBoxes ||
      !cursor.has(std::size_t{boxCount} * kBoxBytes))
    return false;
  entry.boxes.resize(boxCount);
  // The boxes' bytes were counted above, so none of these reads can run short.
  for (PreviewBox& box : entry.boxes) {
    cursor.read(box.x);
    cursor.read(box.y);
    cursor.read(box.width);
    cursor.read(box.height);
  }
  return true;
}

}  // namespace

std::optional<std::string> encodeRecentPreviews(const std::vector<RecentPreview>& previews) {
  if (previews.size() > kMaxRecentPreviews) return std::nullopt;
  std::string record(kRecentPreviewMagic, kRecentPreviewMagicBytes);
  appendLittleEndian(record, static_cast<std::uint32_t>(previews.size()));
  for (const RecentPreview& entry : previews) {
    // One unfit entry refuses the whole list instead of being dropped. The caps also make the
    // 32-bit length casts lossless.
    if (entry.fileName.empty() || entry.fileName.size() > kMaxPreviewNameBytes ||
        !isValidUtf8(entry.fileName) || entry.boxes.size() > kMaxPreviewBoxes)
      return std::nullopt;
    appendLittleEndian(record, static_cast<std::uint32_t>(entry.fileName.size()));
    record += entry.fileName;
    appendLittleEndian(record, entry.recordedAt);
    appendLittleEndian(record, static_cast<std::uint32_t>(entry.boxes.size()));
    // A 5-byte name with one box takes 4 + 5 + 8 + 4 + 8 = 29 bytes, after the 11 bytes of magic
    // and count.
    for (const PreviewBox& box : entry.boxes) {
      appendLittleEndian(record, box.x);
      appendLittleEndian(record, box.y);
      appendLittleEndian(record, box.width);
      appendLittleEndian(record, box.height);
    }
  }
  return record;
}

std::optional<std::vector<RecentPreview>> decodeRecentPreviews(
    std::span<const std::uint8_t> record) {
  RecordCursor cursor(record);
  if (!cursor.has(kRecentPreviewMagicBytes) ||
      cursor.take(kRecentPreviewMagicBytes) !=
          std::string_view(kRecentPreviewMagic, kRecentPreviewMagicBytes))
    return std::nullopt;
  std::uint32_t count = 0;
  if (!cursor.read(count) || count > kMaxRecentPreviews) return std::nullopt;
  // The count was capped above, so the allocation stays at five entries or fewer.
  std::vector<RecentPreview> previews(count);
  for (RecentPreview& entry : previews)
    if (!readEntry(cursor, entry)) return std::nullopt;
  if (!cursor.atEnd()) return std::nullopt;
  return previews;
}

}  // namespace kv
