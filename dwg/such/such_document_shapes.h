// Sample points and shape signatures of a document's native entities.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/vec2.h"
#include "dwg/such_object_index.h"

namespace kv {

class Document;

// The points a signature is taken from, by entity kind; empty for a text, a legacy hatch, a
// surface without loops or an id that does not exist.
std::vector<Vec2> shapeSamplePoints(Document& document, std::uint64_t id);

ShapeSignature shapeSignatureOf(Document& document, std::uint64_t id);

}  // namespace kv
