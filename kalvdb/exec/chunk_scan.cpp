/*
 * Finds the live rows of one chunk whose cell in a column passes a comparison. Either kernel
 * appends row numbers to the caller's list in rising order: the direct one tests and appends slot
 * by slot, the bitmap one first marks the hits in 64-bit words and then reads the set bits back.
 * The cell type comes from the column's variant, and the wanted value must hold that same type, as
 * std::get throws otherwise.
 */
#include "kalvdb/exec/chunk_scan.h"

#include <bit>
#include <variant>

#include "kalvdb/internal/state.h"

namespace kalvdb::detail {
namespace {

constexpr std::size_t kBitmapWords = kChunkRows / 64;

template <typename T>
bool matches(T cell, Compare compare, T value) {
  switch (compare) {
    case Compare::Equal:
      return cell == value;
    case Compare::Greater:
      return cell > value;
    case Compare::Less:
      return cell < value;
  }
  return false;
}

template <typename T>
void scanDirect(const std::vector<T>& cells, const std::vector<std::uint8_t>& live,
                std::uint64_t base, Compare compare, T value, std::vector<std::uint64_t>& out) {
  // The two vectors may differ in length; a slot counts only where both have an entry.
  const std::size_t n = std::min(cells.size(), live.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (live[i] == 1 && matches(cells[i], compare, value)) out.push_back(base + i);
  }
}

void scanBitmapI64(const Chunk& chunk, std::uint64_t base, std::uint64_t column, Compare compare,
                   std::int64_t value, std::vector<std::uint64_t>& out,
                   std::vector<std::uint64_t>& words) {
  // The scratch words need no clearing, because bitmapChunkI64 writes each of them.
  words.resize(kBitmapWords);
  const std::size_t total = bitmapChunkI64(chunk, column, compare, value, words.data());
  std::size_t at = out.size();
  out.resize(at + total);
  for (std::size_t w = 0; w < kBitmapWords; ++w) {
    // Clearing the lowest set bit visits only the hits: binary 1010 gives slot 1, and the 1000
    // left over gives slot 3.
    for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
      out[at++] = base + w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
    }
  }
}

}  // namespace

std::uint64_t chunkSlots(const Chunk& chunk, std::uint64_t column) {
  return std::visit([&](const auto& cells) { return std::min(cells.size(), chunk.live.size()); },
                    chunk.values[column]);
}

bool cellMatches(const Chunk& chunk, std::uint64_t column, std::uint64_t slot, Compare compare,
                 const Value& value) {
  // The caller must keep slot below chunkSlots for this column, as neither index is checked.
  if (chunk.live[slot] != 1) return false;
  return std::visit(
      [&](const auto& cells) {
        using T = typename std::decay_t<decltype(cells)>::value_type;
        return matches(cells[slot], compare, std::get<T>(value));
      },
      chunk.values[column]);
}

std::uint32_t bitmapChunkI64(const Chunk& chunk, std::uint64_t column, Compare compare,
                             std::int64_t value, std::uint64_t* words) {
  const auto& cells = std::get<std::vector<std::int64_t>>(chunk.values[column]);
  const std::size_t n = std::min(cells.size(), chunk.live.size());
  std::uint32_t total = 0;
  for (std::size_t w = 0; w < kBitmapWords; ++w) {
    const std::size_t begin = w * 64;
    // With 70 slots the second word covers 64 to 69; for later words end is below begin, so the
    // loop does not run and the word is 0.
    const std::size_t end = std::min(n, begin + 64);
    std::uint64_t bits = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const bool hit = chunk.live[i] == 1 && matches(cells[i], compare, value);
      bits |= static_cast<std::uint64_t>(hit) << (i - begin);
    }
    words[w] = bits;
    total += static_cast<std::uint32_t>(std::popcount(bits));
  }
  return total;
}

void scanChunk(const Chunk& chunk, std::uint64_t chunkIndex, std::uint64_t column, Compare compare,
               const Value& value, ScanKernel kernel, std::vector<std::uint64_t>& out,
               std::vector<std::uint64_t>& bitmapWords) {
  const std::uint64_t base = chunkIndex << kChunkShift;
  std::visit(
      [&](const auto& cells) {
        using T = typename std::decay_t<decltype(cells)>::value_type;
        const T wanted = std::get<T>(value);
        if constexpr (std::is_same_v<T, std::int64_t>) {
          // Only 64-bit integer columns have a bitmap kernel; the others take the direct scan
          // whichever kernel was asked for.
          if (kernel == ScanKernel::Bitmap) {
            scanBitmapI64(chunk, base, column, compare, wanted, out, bitmapWords);
            return;
          }
        }
        scanDirect(cells, chunk.live, base, compare, wanted, out);
      },
      chunk.values[column]);
}

}  // namespace kalvdb::detail
