// Filling a dimension record from the 193-byte dimension payload of its CAD source.
#pragma once

namespace kv {

struct CadEntitySource;
struct DimensionRecord;

// Sets the record's type, source points and defining points from a dimension source; a source
// of another kind is ignored. Throws std::runtime_error "invalid DIMENSION source payload"
// (missing, not 193 bytes, bad header) or "invalid DIMENSION source type" (type above 4), and
// then leaves the record unchanged.
void applyDimensionSource(DimensionRecord& record, const CadEntitySource& source);

}  // namespace kv
