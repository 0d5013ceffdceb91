// The map from world coordinates into the definition being edited with BLOCKEDIT.
#pragma once

#include <optional>

#include "core/geometry/affine_function.h"

namespace kv {

class Document;

// The identity outside BLOCKEDIT; inside, the inverse of the edited instance's world
// transform, empty when the instance or its definition is missing or the transform is
// singular.
std::optional<AffineFunction2D> blockEditInverse(const Document& document);

}  // namespace kv
