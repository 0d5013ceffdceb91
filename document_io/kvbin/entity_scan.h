// A look ahead over the entity records that counts them by kind, so that the store can reserve
// its arenas once before the records are added.
#pragma once

#include <cstdint>

#include "core/store/geometry_store.h"

namespace kv {

struct BinaryRecordReader;

// One more record of the kind in the counts the store reserves by.
void countKind(GeometryStore::ImportCounts& counts, EntityKind kind);

// Counts the next entity records (at most entityCount) from their headers: the staged bytes of
// the reader's block first, then the stream, which is put back where it was; the reader itself,
// its CRC and its block do not change. Only records whose every byte is present are counted,
// so the counts are bounded by the bytes the file really holds. The scan stops at the first
// record the reader would refuse and counts nothing for a stream that cannot seek back.
GeometryStore::ImportCounts scanKvbinEntityCounts(const BinaryRecordReader& reader,
                                                  std::uint32_t entityCount);

}  // namespace kv
