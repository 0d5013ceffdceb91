// The engine's objects behind a database handle: the open-database core, immutable states,
// chunks of row slots and the per-state derived metadata.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "kalvdb/schema.h"
#include "platform/fs/file_lock.h"

namespace kalvdb::detail {

class Cache;
class Runtime;
struct DerivedColumn;

// Row slots per chunk; row r lives in chunk r >> kChunkShift at slot r & (kChunkRows - 1).
inline constexpr std::uint64_t kChunkShift = 12;
inline constexpr std::uint64_t kChunkRows = std::uint64_t{1} << kChunkShift;

using ColumnValues =
    std::variant<std::vector<std::int64_t>, std::vector<std::uint64_t>, std::vector<double>>;

struct Chunk {
  std::vector<ColumnValues> values;  // one per schema column, alternative = column type
  std::vector<std::uint8_t> live;    // 1 live, 0 erased
};

// An empty chunk for the schema with room reserved for a full chunk.
std::shared_ptr<Chunk> makeEmptyChunk(const std::vector<ColumnSpec>& columns);

// Gives every value vector and the live bytes room for a full chunk.
void reserveFullChunk(Chunk& chunk);

// Lazily derived per-column data of one state; a commit may chain it to its predecessor's.
struct DerivedMetadata {
  std::uint64_t chunkCount = 0;
  std::mutex mutex;  // guards slots
  std::vector<std::shared_ptr<DerivedColumn>> slots;
  std::shared_ptr<DerivedMetadata> parent;
  std::vector<std::uint64_t> touchedChunks;  // ascending, unique
  std::vector<std::uint64_t> touchedRows;    // ascending, unique
  std::uint8_t depth = 0;
};

// Metadata without a parent: nothing carried over.
std::shared_ptr<DerivedMetadata> makeFreshMetadata(std::uint64_t chunkCount,
                                                   std::size_t columnCount);

struct State {
  std::uint64_t generation = 0;
  std::uint64_t rowCount = 0;  // row ids ever assigned, live or erased
  std::uint64_t liveCount = 0;
  std::vector<ColumnSpec> columns;
  std::vector<std::shared_ptr<Chunk>> chunks;
  std::shared_ptr<DerivedMetadata> derived;
  std::shared_ptr<Cache> cache;
  std::shared_ptr<Runtime> runtime;
};

// Whether the column exists and holds signed 64-bit integers.
inline bool isSignedColumn(const State& state, std::uint64_t column) {
  return column < state.columns.size() && state.columns[column].type == ColumnType::Int64;
}

// Gives a state just built from disk or from scratch fresh metadata, an empty cache of the
// given capacity and the process-wide runtime.
void attachFreshDerivedData(State& state, std::uint64_t cacheCapacity);

// One open database. Constructing it takes the ".lock" side file; destroying it releases it.
class Core {
 public:
  Core(std::filesystem::path canonicalPath, std::uint64_t cacheCapacity);

  // Replaces the published state atomically; snapshots holding the old one keep using it.
  void publish(std::shared_ptr<const State> state);
  std::shared_ptr<const State> load() const { return published.load(); }

  const std::filesystem::path path;
  kv::platform::FileLock lockFile;
  std::mutex writerMutex;
  std::atomic<std::shared_ptr<const State>> published;
  const std::uint64_t cacheCapacity;
  // Set when a failed journal append left bytes that could not be cut off again: the next
  // commit then writes a checkpoint, which replaces the damaged journal.
  std::atomic<bool> journalNeedsCheckpoint{false};
};

}  // namespace kalvdb::detail
