// The entity records that lie whole in the reader's staging block, decoded in place.
#pragma once

#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

class StoredIdLoad;
struct BinaryRecordReader;

// Decodes the next entity record (header and body) straight from the staging block when the
// block holds all of it and it is a line, a point or a path of plain points whose record reads
// without fault; adds it under its stored id, consumes its bytes and returns true. Returns
// false with nothing read for any other record, which the field-by-field reader then reads
// with its own checks and messages. `points` is scratch room reused between calls.
bool readStagedKvbinEntity(BinaryRecordReader& reader, StoredIdLoad& load,
                           std::vector<Vec2>& points);

}  // namespace kv
