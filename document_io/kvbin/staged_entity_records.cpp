// Entity records decoded in place from the staging block: the common lines, points and plain
// paths, without a stream call per field or a copy of their points.
#include "document_io/kvbin/staged_entity_records.h"

#include <cstddef>
#include <cstdint>

#include "core/codec/binary_record_reader.h"
#include "core/codec/little_endian.h"
#include "core/store/stored_id_load.h"
#include "document_io/kvbin/entity_records.h"
#include "document_io/kvbin/kvbin_layout.h"

namespace kv {

namespace {

// Body bytes after the style block that each decoded kind needs at least.
constexpr std::uint32_t kLineBytes = 32;
constexpr std::uint32_t kPointBytes = 16;
constexpr std::uint32_t kPathHeadBytes = 8;
constexpr std::uint32_t kPathPointBytes = 16;

Vec2 loadVec2(const std::byte* at) {
  return Vec2{loadF64Le(at), loadF64Le(at + 8)};
}

// The record's body after the style block, as it lies in the block.
struct StagedBody {
  const std::byte* at;
  std::uint32_t length;
};

bool addPath(StoredIdLoad& load, std::uint64_t id, EntityKind kind, const EntityStyle& style,
             StagedBody body, std::vector<Vec2>& points, bool& added) {
  if (body.length < kPathHeadBytes) return false;
  const bool closed = body.at[0] != std::byte{0};
  const std::uint8_t extension = std::to_integer<std::uint8_t>(body.at[1]);
  const std::uint32_t pointCount = loadU32Le(body.at + 4);
  // Vertex and spline extensions, bad counts and bodies of another length (a style tail follows a
  // body) go to the field-by-field reader.
  if (extension != 0 || pointCount < 1 || pointCount > kKvbinMaxPathPoints ||
      (body.length - kPathHeadBytes) / kPathPointBytes != pointCount ||
      (body.length - kPathHeadBytes) % kPathPointBytes != 0) {
    return false;
  }
  points.resize(pointCount);
  const std::byte* from = body.at + kPathHeadBytes;
  for (std::uint32_t i = 0; i < pointCount; ++i, from += kPathPointBytes)
    points[i] = loadVec2(from);
  added = load.addPath(id, points, closed, kind, style);
  return true;
}

}  // namespace

bool readStagedKvbinEntity(BinaryRecordReader& reader, StoredIdLoad& load,
                           std::vector<Vec2>& points) {
  const std::size_t staged = reader.blockEnd - reader.blockAt;
  if (staged < kKvbinEntityHeaderBytes) return false;
  const std::byte* record =
      reinterpret_cast<const std::byte*>(reader.block.data() + reader.blockAt);
  const EntityKind kind = static_cast<EntityKind>(std::to_integer<std::uint8_t>(record[0]));
  const std::uint8_t version = std::to_integer<std::uint8_t>(record[1]);
  const std::uint16_t styleWord = loadU16Le(record + 2);
  const std::uint32_t bodyLength = loadU32Le(record + 4);
  const std::uint64_t id = loadU64Le(record + 8);
  if (version != kKvbinEntityRecordVersion || id == 0 || bodyLength < kKvbinStyleBlockBytes ||
      bodyLength > staged - kKvbinEntityHeaderBytes) {
    return false;
  }
  if (kind != EntityKind::kLine && kind != EntityKind::kPoint && kind != EntityKind::kPolyline &&
      kind != EntityKind::kCurve) {
    return false;
  }
  const std::byte* styleAt = record + kKvbinEntityHeaderBytes;
  const StagedBody body{styleAt + kKvbinStyleBlockBytes, bodyLength - kKvbinStyleBlockBytes};
  if (kind == EntityKind::kLine && body.length != kLineBytes) return false;
  if (kind == EntityKind::kPoint && body.length != kPointBytes) return false;
  const KvbinStyleBlock block{loadU32Le(styleAt), loadU32Le(styleAt + 4), loadU16Le(styleAt + 8),
                              loadU16Le(styleAt + 10)};
  const EntityStyle style = kvbinEntityStyle(block, kind, styleWord);
  bool added = false;
  switch (kind) {
    case EntityKind::kLine:
      added = load.addLine(id, loadVec2(body.at), loadVec2(body.at + 16), style);
      break;
    case EntityKind::kPoint:
      added = load.addPoint(id, loadVec2(body.at), style);
      break;
    default:
      if (!addPath(load, id, kind, style, body, points, added)) return false;
  }
  if (!added) failStoredEntityId();
  // The block's bytes went through the CRC when they were fetched.
  const std::size_t consumed = kKvbinEntityHeaderBytes + bodyLength;
  reader.blockAt += consumed;
  reader.remaining -= consumed;
  reader.bytesRead += consumed;
  return true;
}

}  // namespace kv
