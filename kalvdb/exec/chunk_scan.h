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

}  // namespace kalvdb::detail
