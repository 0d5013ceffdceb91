// The scan of one chunk's column: appends the ids of live rows whose cell compares as asked.
#pragma once

#include <cstdint>
#include <vector>

#include "kalvdb/query_options.h"
#include "kalvdb/schema.h"

namespace kalvdb::detail {

struct Chunk;

enum class ScanKernel : std::uint8_t {
  Bitmap,  // signed columns: 64 slots at a time into a bitmap, then the set bits
  Direct,  // slot by slot
};

// Row ids are chunkIndex × 4096 + slot, appended in ascending order. The value's alternative
// must match the column; a NaN double value is the caller's to reject. bitmapWords is scratch
// for the bitmap kernel, which only signed columns use.
void scanChunk(const Chunk& chunk, std::uint64_t chunkIndex, std::uint64_t column, Compare compare,
               const Value& value, ScanKernel kernel, std::vector<std::uint64_t>& out,
               std::vector<std::uint64_t>& bitmapWords);

// The bitmap kernel's first half on a signed column: the chunk's 64 bitmap words (bit k of word
// w for slot 64 w + k, set when the slot is live and matches) and the number of set bits.
std::uint32_t bitmapChunkI64(const Chunk& chunk, std::uint64_t column, Compare compare,
                             std::int64_t value, std::uint64_t* words);

// Row slots of the chunk that the scan visits in the column.
std::uint64_t chunkSlots(const Chunk& chunk, std::uint64_t column);

// Whether the slot (below chunkSlots) is live and its cell compares true with the value.
bool cellMatches(const Chunk& chunk, std::uint64_t column, std::uint64_t slot, Compare compare,
                 const Value& value);

}  // namespace kalvdb::detail
