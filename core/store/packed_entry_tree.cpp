// The build of the packed entry tree: a Hilbert key per entry centre, a stable radix sort of the
// entries by it, then the boxes of each level bottom-up.
#include "core/store/internal/packed_entry_tree.h"

#include <utility>

namespace kv::internal {
namespace {

using Box = PackedEntryTree::Box;

// The position of (x, y) on the Hilbert curve through a 65,536 x 65,536 grid.
std::uint32_t hilbertIndex(std::uint32_t x, std::uint32_t y) {
  constexpr std::uint32_t kSide = 1u << 16;
  std::uint32_t index = 0;
  for (std::uint32_t s = kSide / 2; s > 0; s /= 2) {
    const std::uint32_t rx = (x & s) != 0 ? 1 : 0;
    const std::uint32_t ry = (y & s) != 0 ? 1 : 0;
    index += s * s * ((3 * rx) ^ ry);
    if (ry == 0) {
      if (rx == 1) {
        x = kSide - 1 - x;
        y = kSide - 1 - y;
      }
      std::swap(x, y);
    }
  }
  return index;
}

// The top 16 bits of the midpoint of a quantised range.
std::uint32_t centreBits(std::uint32_t low, std::uint32_t high) {
  const std::uint64_t mid = (std::uint64_t{low} + high) / 2;
  return static_cast<std::uint32_t>(mid >> 16);
}

Box unite(const Box& a, const Box& b) {
  return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
          std::max(a.maxY, b.maxY)};
}

// Each run of sixteen boxes as one.
std::vector<Box> boxRuns(const std::vector<Box>& boxes) {
  std::vector<Box> runs;
  runs.reserve((boxes.size() + PackedEntryTree::kFanout - 1) / PackedEntryTree::kFanout);
  for (std::size_t first = 0; first < boxes.size(); first += PackedEntryTree::kFanout) {
    const std::size_t end = std::min(first + PackedEntryTree::kFanout, boxes.size());
    Box box = boxes[first];
    for (std::size_t i = first + 1; i < end; ++i)
      box = unite(box, boxes[i]);
    runs.push_back(box);
  }
  return runs;
}

}  // namespace

void PackedEntryTree::build(const GeometryStore::QuantizedBoundsColumns& columns) {
  slotEntries_.clear();
  slotBoxes_.clear();
  levels_.clear();
  const std::size_t n = columns.qMinX.size();
  if (n == 0) return;

  std::vector<std::uint32_t> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = hilbertIndex(centreBits(columns.qMinX[i], columns.qMaxX[i]),
                           centreBits(columns.qMinY[i], columns.qMaxY[i]));
  }
  // Stable by byte from the lowest, so equal keys keep ascending entries.
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i)
    order[i] = static_cast<std::uint32_t>(i);
  std::vector<std::uint32_t> sorted(n);
  for (std::uint32_t shift = 0; shift < 32; shift += 8) {
    std::array<std::size_t, 257> starts{};
    for (const std::uint32_t entry : order)
      ++starts[((keys[entry] >> shift) & 0xFF) + 1];
    for (std::size_t d = 1; d < starts.size(); ++d)
      starts[d] += starts[d - 1];
    for (const std::uint32_t entry : order)
      sorted[starts[(keys[entry] >> shift) & 0xFF]++] = entry;
    order.swap(sorted);
  }

  slotEntries_ = std::move(order);
  slotBoxes_.resize(n);
  for (std::size_t s = 0; s < n; ++s) {
    const std::uint32_t i = slotEntries_[s];
    slotBoxes_[s] = {columns.qMinX[i], columns.qMinY[i], columns.qMaxX[i], columns.qMaxY[i]};
  }
  levels_.push_back(boxRuns(slotBoxes_));
  while (levels_.back().size() > 1)
    levels_.push_back(boxRuns(levels_.back()));
}

}  // namespace kv::internal
