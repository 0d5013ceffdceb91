/*
 * Builds and searches hash routes that map a signed value to the rows that may hold it.
 * routeBucket is shared by both builders and both lookups, so they agree on where a value belongs.
 * The base route groups all live rows by bucket with a counting sort and compresses the bucket
 * starts per block, while the recent route is a sorted list of pairs for pending rows. Different
 * values can share a bucket, so lookups return candidates only.
 */
#include "kalvdb/exec/synthetic_route.h"

#include <algorithm>
#include <new>

#include "kalvdb/internal/default_init_allocator.h"
#include "kalvdb/internal/splitmix.h"
#include "kalvdb/internal/state.h"

namespace kalvdb::detail {
namespace {

constexpr std::uint64_t kRouteSeed = 0x103950A27E02E26Eull;
constexpr std::uint64_t kOffsetsPerBlock = kRouteSlotsPerBlock + 1;
constexpr std::uint64_t kMaxOffset16 = 65535;

// Calls visit(rowId, value) for every live slot of the column, in row order.
template <typename Visit>
void forEachLiveCell(const State& state, std::uint64_t column, Visit&& visit) {
  for (std::uint64_t c = 0; c < state.chunks.size(); ++c) {
    const Chunk& chunk = *state.chunks[c];
    const auto& cells = std::get<std::vector<std::int64_t>>(chunk.values[column]);
    const std::size_t n = std::min(cells.size(), chunk.live.size());
    const std::uint64_t base = c << kChunkShift;
    for (std::size_t i = 0; i < n; ++i) {
      if (chunk.live[i] == 1) visit(base + i, cells[i]);
    }
  }
}

}  // namespace

RouteBucket routeBucket(std::int64_t value) {
  const std::uint64_t z = splitMixFinalise(static_cast<std::uint64_t>(value) + kRouteSeed);
  const std::uint64_t block = z % kRouteBlocks;
  // Since 127 and 3 share no factor, the two remainders together identify z % 381, and every slot
  // from 0 to 380 is reachable. For z = 130 they are 3 and 1, giving slot 10.
  const std::uint64_t slot = 3 * (z % 127) + z % 3;
  return {static_cast<std::uint32_t>(kRouteSlotsPerBlock * block + slot),
          static_cast<std::uint8_t>(((z >> 23) ^ (z >> 44)) & 15)};
}

// Returns an empty run when the tables do not have the expected sizes or the offsets do not fit
// rows, so a caller cannot tell that from a bucket without rows.
RouteRun SyntheticDeltaRouteI64::lookup(std::int64_t value) const {
  if (blockBase.size() != kRouteBlocks + 1 || offsets16.size() != kRouteBlocks * kOffsetsPerBlock ||
      overflowIndex.size() != kRouteBlocks) {
    return {};
  }
  const RouteBucket where = routeBucket(value);
  const std::uint64_t block = where.bucket / kRouteSlotsPerBlock;
  const std::uint64_t slot = where.bucket - kRouteSlotsPerBlock * block;
  if (block >= kRouteBlocks) return {};
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  if (overflowIndex[block] == kNoOverflow) {
    start = offsets16[kOffsetsPerBlock * block + slot];
    // Each block stores one offset more than it has slots, so slot + 1 stays inside the block even
    // for the last slot.
    end = offsets16[kOffsetsPerBlock * block + slot + 1];
  } else {
    const std::uint64_t at = kOffsetsPerBlock * std::uint64_t{overflowIndex[block]} + slot;
    if (at + 1 >= overflow32.size()) return {};
    start = overflow32[at];
    end = overflow32[at + 1];
  }
  // Offsets count from the block's base. A base of 1,000 with offsets 5 and 8 selects entries
  // 1,005 to 1,007.
  start += blockBase[block];
  end += blockBase[block];
  if (end < start || end > rows.size()) return {};
  return {std::span<const std::uint32_t>(rows).subspan(start, end - start), where.tag, tagged};
}

std::span<const std::pair<std::uint32_t, std::uint32_t>> SyntheticEqualityRouteI64::lookup(
    std::int64_t value) const {
  const std::uint32_t bucket = routeBucket(value).bucket;
  const auto low = std::lower_bound(pairs.begin(), pairs.end(), std::pair{bucket, 0u});
  const auto high = std::upper_bound(low, pairs.end(), std::pair{bucket, ~0u});
  return {low, high};
}

std::shared_ptr<const SyntheticDeltaRouteI64> buildBaseRoute(const State& state,
                                                             std::uint64_t column) {
  if (!isSignedColumn(state, column) || state.liveCount < kMinRouteRows ||
      state.rowCount > kMaxRouteRows) {
    return nullptr;
  }
  // Counters first hold bucket sizes shifted by one, then the first index of each bucket.
  std::vector<std::uint32_t> counter(kRouteBuckets + 1, 0);
  // Bucket sizes 2, 0, 3 are stored as 0, 2, 0, 3, and the running sum turns them into the starts
  // 0, 2, 2 and the total 5.
  forEachLiveCell(state, column, [&](std::uint64_t, std::int64_t value) {
    ++counter[routeBucket(value).bucket + 1];
  });
  for (std::uint64_t i = 1; i <= kRouteBuckets; ++i)
    counter[i] += counter[i - 1];
  const std::uint64_t total = counter[kRouteBuckets];
  // The live cells actually visited must agree with the state's own count, otherwise no route is
  // built.
  if (total != state.liveCount) return nullptr;

  auto route = std::make_shared<SyntheticDeltaRouteI64>();
  route->tagged = state.rowCount <= kTaggedRouteRows;
  route->rows.resize(total);
  // Filling advances the cursors, so they are a copy; the original starts are still needed for the
  // block offsets below.
  std::vector<std::uint32_t, DefaultInitAllocator<std::uint32_t>> cursor(counter.begin(),
                                                                         counter.end());
  const bool tagged = route->tagged;
  forEachLiveCell(state, column, [&](std::uint64_t row, std::int64_t value) {
    const RouteBucket where = routeBucket(value);
    auto entry = static_cast<std::uint32_t>(row);
    // Row ids are below 2^28 here, which leaves the top four bits free: row 5 with tag 3 becomes
    // 0x30000005.
    if (tagged) entry |= static_cast<std::uint32_t>(where.tag) << 28;
    // Rows arrive in ascending order, so the entries within each bucket are ascending as well.
    route->rows[cursor[where.bucket]++] = entry;
  });

  route->blockBase.resize(kRouteBlocks + 1);
  route->offsets16.assign(kRouteBlocks * kOffsetsPerBlock, 0);
  route->overflowIndex.assign(kRouteBlocks, kNoOverflow);
  for (std::uint64_t b = 0; b < kRouteBlocks; ++b) {
    const std::uint32_t base = counter[kRouteSlotsPerBlock * b];
    route->blockBase[b] = base;
    // A block holding more than 65,535 rows has offsets too large for 16 bits and keeps its whole
    // offset row in overflow32.
    const bool wide = counter[kRouteSlotsPerBlock * b + kRouteSlotsPerBlock] - base > kMaxOffset16;
    if (wide) {
      // Must be read before this block's offsets are appended. It counts whole blocks, not
      // elements, so the first wide block gets 0 and the second 1.
      route->overflowIndex[b] =
          static_cast<std::uint32_t>(route->overflow32.size() / kOffsetsPerBlock);
    }
    for (std::uint64_t j = 0; j < kOffsetsPerBlock; ++j) {
      const std::uint32_t offset = counter[kRouteSlotsPerBlock * b + j] - base;
      if (wide) {
        route->overflow32.push_back(offset);
      } else {
        route->offsets16[kOffsetsPerBlock * b + j] = static_cast<std::uint16_t>(offset);
      }
    }
  }
  route->blockBase[kRouteBlocks] = static_cast<std::uint32_t>(total);
  return route;
}

// Skips pending rows that lie outside this state or are not live. Unlike the base route, it turns
// a failed allocation into a null result.
std::shared_ptr<const SyntheticEqualityRouteI64> buildRecentRoute(
    const State& state, std::uint64_t column, const std::vector<std::uint64_t>& pendingRows) {
  if (!isSignedColumn(state, column) || state.rowCount > kMaxRouteRows) return nullptr;
  try {
    auto route = std::make_shared<SyntheticEqualityRouteI64>();
    route->pairs.reserve(pendingRows.size());
    for (std::uint64_t row : pendingRows) {
      if (row >= state.rowCount) continue;
      const Chunk& chunk = *state.chunks[row >> kChunkShift];
      const std::uint64_t slot = row & (kChunkRows - 1);
      const auto& cells = std::get<std::vector<std::int64_t>>(chunk.values[column]);
      if (slot >= chunk.live.size() || slot >= cells.size() || chunk.live[slot] != 1) continue;
      route->pairs.emplace_back(routeBucket(cells[slot]).bucket, static_cast<std::uint32_t>(row));
    }
    // The lookup's binary search depends on this order by bucket, then row.
    std::sort(route->pairs.begin(), route->pairs.end());
    return route;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace kalvdb::detail
