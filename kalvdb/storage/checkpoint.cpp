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

void putU64(std::vector<std::byte>& out, std::uint64_t value) {
  const std::size_t at = out.size();
  out.resize(at + 8);
  kv::storeU64Le(out.data() + at, value);
}

// Appends the raw little-endian patterns of one chunk's column.
void putColumn(std::vector<std::byte>& out, const detail::ColumnValues& values) {
  std::visit(
      [&out](const auto& vector) {
        std::size_t at = out.size();
        out.resize(at + vector.size() * 8);
        for (const auto value : vector) {
          if constexpr (std::is_same_v<decltype(value), const double>) {
            kv::storeU64Le(out.data() + at, std::bit_cast<std::uint64_t>(value));
          } else {
            kv::storeU64Le(out.data() + at, static_cast<std::uint64_t>(value));
          }
          at += 8;
        }
      },
      values);
}

template <typename T>
void readColumnValues(ByteReader& reader, std::vector<T>& out, std::uint64_t n) {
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

std::uint64_t storedHash(std::span<const std::byte> bytes) {
  return kv::loadU64Le(bytes.data() + bytes.size() - 8);
}

}  // namespace

std::vector<std::byte> encodeCheckpoint(const detail::State& state) {
  std::vector<std::byte> out;
  const auto magic = std::as_bytes(std::span(kCheckpointMagic.data(), kCheckpointMagic.size()));
  out.insert(out.end(), magic.begin(), magic.end());
  putU64(out, kCheckpointVersion);
  putU64(out, state.generation);
  putU64(out, state.rowCount);
  putU64(out, state.columns.size());
  for (const ColumnSpec& column : state.columns) {
    putU64(out, static_cast<std::uint64_t>(column.type));
    putU64(out, column.name.size());
    const auto name = std::as_bytes(std::span(column.name.data(), column.name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }
  out.reserve(out.size() + state.rowCount * (1 + 8 * state.columns.size()) + 8);
  for (const auto& chunk : state.chunks) {
    const auto live = std::as_bytes(std::span(chunk->live));
    out.insert(out.end(), live.begin(), live.end());
    for (const detail::ColumnValues& values : chunk->values)
      putColumn(out, values);
  }
  putU64(out, kv::fnv1a64(out));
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
    const int error = errno;
    file.close();
    std::error_code ignored;
    std::filesystem::remove(pending, ignored);
    throwSystemError(error, message);
  };
  if (!file.writeAll(bytes, kMaxWritePiece)) fail("write checkpoint");
  if (!file.sync()) fail("flush checkpoint");
  file.close();
  std::error_code renameError;
  std::filesystem::rename(pending, path, renameError);
  if (renameError) {
    errno = renameError.value();
    fail("replace checkpoint");
  }
  // The move is only durable once the folder's entries are; the journal is removed after it.
  if (!kv::platform::syncFolder(kv::platform::parentFolderOf(path))) {
    throwLastError("replace checkpoint");
  }
}

std::shared_ptr<detail::State> readCheckpoint(const std::filesystem::path& path,
                                              std::uint64_t cacheCapacity) {
  MappedFile mapped(path);
  const std::span<const std::byte> bytes = mapped.bytes();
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
  if (columnCount == 0 || columnCount > kMaxColumns) {
    throw std::runtime_error("invalid checkpoint dimensions");
  }
  state->columns.reserve(columnCount);
  for (std::uint64_t c = 0; c < columnCount; ++c) {
    const std::uint64_t type = reader.readU64();
    const std::uint64_t nameLength = reader.readU64();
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
  const std::uint64_t remaining = reader.remaining();
  if (remaining / rowBytes < state->rowCount || state->rowCount * rowBytes != remaining) {
    throw std::runtime_error("checkpoint payload size mismatch");
  }
  for (std::uint64_t first = 0; first < state->rowCount; first += detail::kChunkRows) {
    const std::uint64_t n = std::min(detail::kChunkRows, state->rowCount - first);
    auto chunk = detail::makeEmptyChunk(state->columns);
    for (std::byte liveByte : reader.take(static_cast<std::size_t>(n))) {
      const auto live = std::to_integer<std::uint8_t>(liveByte);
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
  detail::attachFreshDerivedData(*state, cacheCapacity);
  mapped.close();
  return state;
}

}  // namespace kalvdb
