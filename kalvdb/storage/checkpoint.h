// The "KALVDB01" checkpoint: a complete image of one state, replaced whole on every write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "kalvdb/internal/default_init_allocator.h"

namespace kalvdb {

namespace detail {
class Core;
struct State;
}  // namespace detail

// Smallest file that can hold a header and a trailing hash.
inline constexpr std::size_t kMinCheckpointBytes = 48;
// Largest single write; bigger images go out in several pieces.
inline constexpr std::size_t kMaxWritePiece = std::size_t{1} << 30;

// A checkpoint image in memory; sized first, then written byte for byte.
using CheckpointImage = std::vector<std::byte, detail::DefaultInitAllocator<std::byte>>;

// The checkpoint image of a state, hash included.
CheckpointImage encodeCheckpoint(const detail::State& state);

// Encodes the state and writes it as the core's checkpoint.
void saveCheckpoint(const detail::Core& core, const detail::State& state);

// Writes the bytes beside the checkpoint as ".pending", flushes them and moves them over the
// checkpoint, then flushes the folder. A failure after the pending file was created deletes
// it and leaves the previous checkpoint in place.
void writeCheckpoint(const std::filesystem::path& path, std::span<const std::byte> bytes);

// Reads the checkpoint, replays its journal and returns the state with fresh derived data.
std::shared_ptr<detail::State> readCheckpoint(const std::filesystem::path& path,
                                              std::uint64_t cacheCapacity);

}  // namespace kalvdb
