// Placement of staged INSERTs and of the attributes that carry their own position.
#pragma once

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

struct DwgStagedAttribute;
struct DwgStagedEntity;
struct DwgStagingDocument;

// Places definition coordinates for one array cell of an INSERT: the cell offset is rotated
// and oriented by the INSERT's axes but not scaled.
AffineFunction2D insertPlacementTransform(const DwgStagedEntity& insert, Vec2 basePoint,
                                          Vec2 cellOffset);

// The map from the attribute definition's coordinates into the definition such that the
// INSERT's placement puts the definition's text at the attribute's own position, rotation and
// height. False (has-transform cleared) when the attribute cannot be placed.
bool computeAttributeTransform(const DwgStagedEntity& insert, Vec2 basePoint,
                               const DwgStagedEntity& definition, DwgStagedAttribute& attribute);

// Fills the transforms of the attributes of every INSERT from the first attribute definition
// of the same tag in its block definition.
void indexDwgDefinitionTags(DwgStagingDocument& document);

}  // namespace kv
