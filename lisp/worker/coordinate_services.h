// The worker's coordinate services: point to cell, cell to frame, frame to frame, and the
// small arithmetic operations on lists of values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lisp/lisp_frame_protocol.h"

namespace kv {

class LispContextTable;

// Kinds 3 to 5: fills reply with the 64-byte record on success, leaves it empty otherwise.
LispWorkerStatus servePointService(LispWorkerKind kind, const LispContextTable& table,
                                   std::uint64_t contextId, std::span<const std::byte> payload,
                                   std::vector<std::byte>& reply);

// Kind 6: a 64-byte operation record to a 64-byte result record, which is written whatever
// the status.
LispWorkerStatus coordinateListOp(const std::byte* record, std::byte* result);

// The SplitMix64-style key of a cell, mixed with the context's seed.
std::uint64_t lispCellKey(std::int64_t column, std::int64_t row, std::uint64_t seed);

}  // namespace kv
