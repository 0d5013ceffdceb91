// The definition being edited with BLOCKEDIT as the drawing commands see it: the map from world
// coordinates into it and which of its components shows an entity.
#pragma once

#include <cstdint>
#include <optional>

#include "core/geometry/affine_function.h"

namespace kv {

class Document;

// The identity outside BLOCKEDIT; inside, the inverse of the edited instance's world
// transform, empty when the instance or its definition is missing or the transform is
// singular.
std::optional<AffineFunction2D> blockEditInverse(const Document& document);

// Inside BLOCKEDIT, the first entity component of the edited definition that shows the
// entity; empty outside BLOCKEDIT and for entities the definition does not show.
std::optional<std::uint64_t> blockEditComponentOf(const Document& document, std::uint64_t entityId);

// A world transform as the edited definition sees it: back to world, transform, and into the
// definition again. Empty outside BLOCKEDIT or when the edited placement has no inverse.
std::optional<Matrix3> blockEditSpaceMatrix(const Document& document, const Matrix3& matrix);

}  // namespace kv
