/*
 * Turns a state into one contiguous image and back, and replaces the image on disk without ever
 * exposing a half-written one. Saving computes the exact size, fills the buffer, appends a hash
 * and hands the bytes to the file writer, which goes through a pending file and a rename. Loading
 * maps the file, checks the hash before parsing, rebuilds the chunks, then replays the journal on
 * top. The encoder and the reader must agree on the order of fields, since the image carries no
 * tags or offsets.
 */
#include "kalvdb/storage/checkpoint.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "core/codec/little_endian.h"
#include "core/hash/fnv1a.h"
#include "kalvdb/internal/state.h"
#include "kalvdb/storage/byte_reader.h"
#include "kalvdb/storage/journal.h"
#include "kalvdb/storage/mapped_file.h"
#include "kalvdb/storage/system_error.h"
#include "platform/fs/file_handle.h"
#include "platform/fs/sync.h"

namespace kalvdb {
namespace {

constexpr std::string_view kCheckpointMagic = "KALVDB01";
constexpr std::uint64_t kCheckpointVersion = 1;

// Writes into a buffer sized in advance: images reach gigabytes, so nothing grows on the way.
class ImageWriter {
 public:
  explicit ImageWriter(std::byte* at) : at_(at) {}
  void u64(std::uint64_t value) {
    kv::storeU64Le(at_, value);
    at_ += 8;
  }
  void bytes(const void* data, std::size_t size) {
    // An empty source may have a null pointer, which memcpy does not accept even for zero bytes.
    if (size != 0) std::memcpy(at_, data, size);
    at_ += size;
  }
  // The raw little-endian patterns of one chunk's column.
  void column(const detail::ColumnValues& values) {
    std::visit(
        [this](const auto& vector) {
          for (const auto value : vector) {
            if constexpr (std::is_same_v<decltype(value), const double>) {
              u64(std::bit_cast<std::uint64_t>(value));
            } else {
              // The cast to unsigned keeps the bit pattern of negative integers, so the cast back
              // on reading restores them.
              u64(static_cast<std::uint64_t>(value));
            }
          }
        },
        values);
  }

 private:
  std::byte* at_;
};

template <typename T>
void readColumnValues(ByteReader& reader, std::vector<T>& out, std::uint64_t n) {
  // Taking all n cells at once does the bounds check before anything is added to the column.
  const auto bytes = reader.take(static_cast<std::size_t>(n) * 8);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t bits = kv::loadU64Le(bytes.data() + i * 8);
    if constexpr (std::is_same_v<T, double>) {
      out.push_back(std::bit_cast<double>(bits));
    } else {
      out.push_back(static_cast<T>(bits));
    }
  }
}

// The caller must have checked that at least 8 bytes are present.
std::uint64_t storedHash(std::span<const std::byte> bytes) {
  return kv::loadU64Le(bytes.data() + bytes.size() - 8);
}

}  // namespace

CheckpointImage encodeCheckpoint(const detail::State& state) {
  // Five 8-byte fields (magic, version, generation, row count, column count) and the trailing
  // hash.
  std::size_t size = 40 + 8;
  for (const ColumnSpec& column : state.columns)
    size += 16 + column.name.size();
  // Deleted rows are written too, so row ids survive a reload. A chunk of 3 rows and 2 columns
  // takes 3 * (1 + 16) = 51 bytes. Each column must be as long as the live marks, or the writer
  // would leave the buffer.
  for (const auto& chunk : state.chunks)
    size += chunk->live.size() * (1 + 8 * chunk->values.size());
  CheckpointImage out(size);
  ImageWriter writer(out.data());
  writer.bytes(kCheckpointMagic.data(), kCheckpointMagic.size());
  writer.u64(kCheckpointVersion);
  writer.u64(state.generation);
  writer.u64(state.rowCount);
  writer.u64(state.columns.size());
  for (const ColumnSpec& column : state.columns) {
    writer.u64(static_cast<std::uint64_t>(column.type));
    writer.u64(column.name.size());
    writer.bytes(column.name.data(), column.name.size());
  }
  for (const auto& chunk : state.chunks) {
    writer.bytes(chunk->live.data(), chunk->live.size());
    for (const detail::ColumnValues& values : chunk->values)
      writer.column(values);
  }
  // The hash covers everything in front of it, header included.
  writer.u64(kv::fnv1a64(std::span(out).first(size - 8)));
  return out;
}

void saveCheckpoint(const detail::Core& core, const detail::State& state) {
  writeCheckpoint(core.path, encodeCheckpoint(state));
}

void writeCheckpoint(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  std::filesystem::path pending = path;
  pending += ".pending";
  kv::platform::FileHandle file;
  if (!file.open(pending, kv::platform::FileHandle::Mode::CreateTruncate)) {
    throwLastError("create checkpoint");
  }
  const auto fail = [&](const char* message) {
    // Closing and removing the file can overwrite errno, so the original error is kept first.
    const int error = errno;
    file.close();
    std::error_code ignored;
    std::filesystem::remove(pending, ignored);
    throwSystemError(error, message);
  };
  if (!file.writeAll(bytes, kMaxWritePiece)) fail("write checkpoint");
  // The contents must reach the disk before the rename, or a crash could leave the checkpoint's
  // name on incomplete data.
  if (!file.sync()) fail("flush checkpoint");
  file.close();
  std::error_code renameError;
  std::filesystem::rename(pending, path, renameError);
  if (renameError) {
    // The rename reports through its error_code, while the cleanup reads errno, so the value is
    // passed on there.
    errno = renameError.value();
    fail("replace checkpoint");
  }
  // The move is only durable once the folder's entries are; the journal is removed after it.
  if (!kv::platform::syncFolder(kv::platform::parentFolderOf(path))) {
    // The pending file has already become the checkpoint here, so there is nothing to delete and
    // the plain throw is used.
    throwLastError("replace checkpoint");
  }
}

std::shared_ptr<detail::State> readCheckpoint(const std::filesystem::path& path,
                                              std::uint64_t cacheCapacity) {
  MappedFile mapped(path);
  const std::span<const std::byte> bytes = mapped.bytes();
  // This also keeps the subtraction below and the read of the stored hash inside the file.
  if (bytes.size() < kMinCheckpointBytes) throw std::runtime_error("checkpoint too short");
  const std::span<const std::byte> body = bytes.first(bytes.size() - 8);
  if (kv::fnv1a64(body) != storedHash(bytes)) {
    throw std::runtime_error("checkpoint checksum mismatch");
  }
  ByteReader reader(body);
  const auto magic = reader.take(8);
  const std::uint64_t version = reader.readU64();
  if (std::memcmp(magic.data(), kCheckpointMagic.data(), 8) != 0 || version != kCheckpointVersion) {
    throw std::runtime_error("unsupported checkpoint format");
  }
  auto state = std::make_shared<detail::State>();
  state->generation = reader.readU64();
  state->rowCount = reader.readU64();
  const std::uint64_t columnCount = reader.readU64();
  // The upper limit also bounds the reserve and the size of a row computed further down.
  if (columnCount == 0 || columnCount > kMaxColumns) {
    throw std::runtime_error("invalid checkpoint dimensions");
  }
  state->columns.reserve(columnCount);
  for (std::uint64_t c = 0; c < columnCount; ++c) {
    const std::uint64_t type = reader.readU64();
    const std::uint64_t nameLength = reader.readU64();
    // The type is checked here because it is cast to the enum unchecked below.
    if (type > 2 || nameLength == 0 || nameLength > kMaxColumnNameBytes) {
      throw std::runtime_error("invalid checkpoint schema");
    }
    const auto name = reader.take(static_cast<std::size_t>(nameLength));
    ColumnSpec column{std::string(reinterpret_cast<const char*>(name.data()), name.size()),
                      static_cast<ColumnType>(type)};
    for (const ColumnSpec& earlier : state->columns) {
      if (earlier.name == column.name) throw std::runtime_error("duplicate checkpoint field");
    }
    state->columns.push_back(std::move(column));
  }
  // Each row takes one live byte and 8 bytes per column; the division keeps this from
  // overflowing whatever row count the file claims.
  const std::uint64_t rowBytes = 1 + 8 * columnCount;
  // With 2 columns a row takes 17 bytes, so 3 rows need exactly 51. If 52 remain, the division
  // still gives 3 and passes, but the product 51 differs and the image is refused.
  const std::uint64_t remaining = reader.remaining();
  if (remaining / rowBytes < state->rowCount || state->rowCount * rowBytes != remaining) {
    throw std::runtime_error("checkpoint payload size mismatch");
  }
  for (std::uint64_t first = 0; first < state->rowCount; first += detail::kChunkRows) {
    // The last chunk holds whatever is left and may be shorter than the others.
    const std::uint64_t n = std::min(detail::kChunkRows, state->rowCount - first);
    auto chunk = detail::makeEmptyChunk(state->columns);
    for (std::byte liveByte : reader.take(static_cast<std::size_t>(n))) {
      const auto live = std::to_integer<std::uint8_t>(liveByte);
      // The byte is added to the live count as a number, so a value other than 0 or 1 would
      // corrupt the count.
      if (live > 1) throw std::runtime_error("invalid tombstone");
      chunk->live.push_back(live);
      state->liveCount += live;
    }
    for (detail::ColumnValues& values : chunk->values) {
      std::visit([&](auto& vector) { readColumnValues(reader, vector, n); }, values);
    }
    state->chunks.push_back(std::move(chunk));
  }
  replayJournal(path, *state);
  // Comes after the replay because the replay still changes rows and cells in place.
  detail::attachFreshDerivedData(*state, cacheCapacity);
  mapped.close();
  return state;
}

}  // namespace kalvdb
