// Counting the entity records ahead of the reader, from their headers.
#include "document_io/kvbin/entity_scan.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <istream>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/codec/binary_record_reader.h"
#include "core/codec/little_endian.h"
#include "core/store/entity_records.h"
#include "document_io/kvbin/kvbin_layout.h"

namespace kv {

namespace {

// Bytes read from the stream at a time while scanning.
constexpr std::size_t kScanChunkBytes = 256u * 1024u;
// The style block and the path head before a path's first point.
constexpr std::uint32_t kPathLeadBytes = kKvbinStyleBlockBytes + 8;

// The payload bytes after the reader's position: its staged bytes, then at most `unfetched`
// bytes of the stream.
class ScanCursor {
 public:
  // The cursor starts on the reader's own staged bytes without copying them, so that block must
  // stay put while the cursor is in use. The private buffer is not allocated until those bytes run
  // out.
  ScanCursor(std::span<const char> staged, std::istream& in, std::uint64_t unfetched)
      : chunk_(staged), in_(in), unfetched_(unfetched) {}

  // The next n bytes, from the chunk when they lie in it, else copied into `room` (of at least
  // n bytes); null when the payload or the stream ends first.
  const std::byte* take(std::byte* room, std::size_t n) {
    // The returned pointer may lead into the chunk, so it holds only until the next fetch replaces
    // those bytes. A record part that straddles two chunks is pieced together in room instead:
    // with 10 bytes left and n = 16, copy takes 10, fetches, then takes 6.
    if (chunk_.size() - at_ >= n) {
      const auto* bytes = reinterpret_cast<const std::byte*>(chunk_.data() + at_);
      at_ += n;
      return bytes;
    }
    return copy(room, n) ? room : nullptr;
  }

  // Skipping reads through the bytes rather than seeking, because a seek past the end would not
  // show that a body is cut short.
  bool skip(std::uint64_t n) {
    while (n > 0) {
      if (at_ == chunk_.size() && !fetch()) return false;
      const std::size_t piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(n, chunk_.size() - at_));
      at_ += piece;
      n -= piece;
    }
    return true;
  }

 private:
  bool copy(std::byte* out, std::size_t n) {
    while (n > 0) {
      if (at_ == chunk_.size() && !fetch()) return false;
      const std::size_t piece = std::min(n, chunk_.size() - at_);
      std::memcpy(out, chunk_.data() + at_, piece);
      at_ += piece;
      out += piece;
      n -= piece;
    }
    return true;
  }

  bool fetch() {
    if (unfetched_ == 0) return false;
    // A scan that ends within the staged bytes never reaches this allocation.
    if (buffer_.empty()) buffer_.resize(kScanChunkBytes);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(unfetched_, buffer_.size()));
    in_.read(buffer_.data(), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in_.gcount());
    // A short read is accepted as a smaller chunk; only a read that yields nothing ends the
    // payload.
    if (got == 0) return false;
    unfetched_ -= got;
    // Replacing the chunk loses nothing, since skip and copy fetch only once at_ has reached its
    // end.
    chunk_ = std::span<const char>(buffer_.data(), got);
    at_ = 0;
    return true;
  }

  std::span<const char> chunk_;
  std::size_t at_ = 0;
  std::istream& in_;
  std::uint64_t unfetched_;
  std::vector<char> buffer_;
};

void scan(ScanCursor& cursor, std::uint64_t unread, std::uint32_t entityCount,
          GeometryStore::ImportCounts& counts) {
  for (std::uint32_t i = 0; i < entityCount; ++i) {
    std::array<std::byte, kKvbinEntityHeaderBytes> room;
    const std::byte* header = cursor.take(room.data(), room.size());
    if (header == nullptr) return;
    const auto kind = static_cast<EntityKind>(std::to_integer<std::uint8_t>(header[0]));
    const std::uint8_t version = std::to_integer<std::uint8_t>(header[1]);
    const std::uint32_t bodyLength = loadU32Le(header + 4);
    // unread now covers only what follows the header, which is what the body length must fit into.
    unread -= kKvbinEntityHeaderBytes;
    if (version != kKvbinEntityRecordVersion || loadU64Le(header + 8) == 0 ||
        bodyLength < kKvbinStyleBlockBytes || bodyLength > unread) {
      return;
    }
    std::uint64_t pathPoints = 0;
    std::uint32_t bodyLeft = bodyLength;
    // A path body too short for its lead is still skipped and counted as a record, but adds no
    // points.
    if ((kind == EntityKind::kPolyline || kind == EntityKind::kCurve) &&
        bodyLength >= kPathLeadBytes) {
      std::array<std::byte, kPathLeadBytes> leadRoom;
      const std::byte* lead = cursor.take(leadRoom.data(), leadRoom.size());
      if (lead == nullptr) return;
      // Only plain points are stored as they are; extensions expand on adding.
      if (lead[kKvbinStyleBlockBytes + 1] == std::byte{0}) {
        pathPoints = loadU32Le(lead + kKvbinStyleBlockBytes + 4);
      }
      bodyLeft -= kPathLeadBytes;
    }
    // The counts change only after the whole body has been passed, so a truncated last record
    // leaves them as they were.
    if (!cursor.skip(bodyLeft)) return;
    unread -= bodyLength;
    ++counts.entityCapacity;
    countKind(counts, kind);
    // The stored point count is only a claim, so it is capped at one point per 16 body bytes: a
    // body of 160 bytes adds at most 10 points, whatever number it holds.
    counts.pathPointCapacity += std::min<std::uint64_t>(pathPoints, bodyLength / 16);
  }
}

}  // namespace

// Polylines and curves share one path count. A kind without a case changes nothing here, though
// the scan still includes it in entityCapacity.
void countKind(GeometryStore::ImportCounts& counts, EntityKind kind) {
  switch (kind) {
    case EntityKind::kLine:
      ++counts.lineCapacity;
      break;
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      ++counts.pathCapacity;
      break;
    case EntityKind::kPoint:
      ++counts.pointCapacity;
      break;
    case EntityKind::kDimension:
      ++counts.dimensionCapacity;
      break;
    case EntityKind::kText:
      ++counts.textCapacity;
      break;
    case EntityKind::kSurface:
      ++counts.surfaceCapacity;
      break;
    default:
      break;
  }
}

GeometryStore::ImportCounts scanKvbinEntityCounts(const BinaryRecordReader& reader,
                                                  std::uint32_t entityCount) {
  GeometryStore::ImportCounts counts;
  if (reader.stream == nullptr || !reader.stream->good()) return counts;
  std::istream& in = *reader.stream;
  const std::streampos resume = in.tellg();
  if (resume == std::streampos(-1)) return counts;
  const std::size_t stagedBytes = reader.blockEnd - reader.blockAt;
  const std::span<const char> staged(reader.block.data() + reader.blockAt, stagedBytes);
  // remaining includes the staged bytes, so they are subtracted to get what may still be fetched
  // from the stream.
  ScanCursor cursor(staged, in, reader.remaining - stagedBytes);
  scan(cursor, reader.remaining, entityCount, counts);
  // Scanning up to the end of the file can set the fail bit, and seekg does nothing while it is
  // set, so the state is cleared first.
  in.clear();
  in.seekg(resume);
  // Without the old position the reader would go on from the wrong bytes, so this throws instead
  // of returning counts.
  if (!in.good()) {
    throw std::runtime_error("truncated binary input");
  }
  return counts;
}

}  // namespace kv
