// Hash routes of a signed column: which rows may hold a value, for equality filters on large
// columns. Routes only name candidates; the filter verifies every one against the snapshot.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace kalvdb::detail {

struct State;

// Fixed route geometry: 8191 blocks of 381 slots.
inline constexpr std::uint64_t kRouteBlocks = 8191;
inline constexpr std::uint64_t kRouteSlotsPerBlock = 381;
inline constexpr std::uint64_t kRouteBuckets = kRouteBlocks * kRouteSlotsPerBlock;
// Live rows from which a column gets a base route; below, scans are cheap enough.
inline constexpr std::uint64_t kMinRouteRows = 1'000'000;
// Row ids up to this count fit in 28 bits, leaving 4 bits of each entry for the tag.
inline constexpr std::uint64_t kTaggedRouteRows = std::uint64_t{1} << 28;
// Entries are 32-bit row ids.
inline constexpr std::uint64_t kMaxRouteRows = 4'294'967'295;
inline constexpr std::uint32_t kNoOverflow = 0xFFFFFFFF;

struct RouteBucket {
  std::uint32_t bucket;
  std::uint8_t tag;
};

RouteBucket routeBucket(std::int64_t value);

struct RouteRun {
  std::span<const std::uint32_t> entries;  // ascending row order
  std::uint8_t tag = 0;
  bool tagged = false;
};

// The base route over a whole column: row ids grouped by bucket, with per-block offsets.
struct SyntheticDeltaRouteI64 {
  std::vector<std::uint32_t> blockBase;      // kRouteBlocks + 1
  std::vector<std::uint16_t> offsets16;      // kRouteBlocks × (slots + 1)
  std::vector<std::uint32_t> overflowIndex;  // kRouteBlocks
  std::vector<std::uint32_t> overflow32;     // (slots + 1) per block spanning > 65,535 rows
  std::vector<std::uint32_t> rows;
  bool tagged = false;

  RouteRun lookup(std::int64_t value) const;
};

// The recent-rows route: (bucket, row id) of the rows added since the base route was built.
struct SyntheticEqualityRouteI64 {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // by bucket, then row

  std::span<const std::pair<std::uint32_t, std::uint32_t>> lookup(std::int64_t value) const;
};

// None unless the column is signed with at least kMinRouteRows live rows and at most
// kMaxRouteRows rows; allocation failures propagate.
std::shared_ptr<const SyntheticDeltaRouteI64> buildBaseRoute(const State& state,
                                                             std::uint64_t column);

// None when the column is not signed, the state has 2^32 rows or more, or building fails.
std::shared_ptr<const SyntheticEqualityRouteI64> buildRecentRoute(
    const State& state, std::uint64_t column, const std::vector<std::uint64_t>& pendingRows);

}  // namespace kalvdb::detail
