// Which DIMENSIONs the import rebuilds from their points and style, and which it shows as the
// blocks the drawing keeps of them.
#pragma once

#include "dxf/decoded_dxf_entity.h"

namespace kv::dxf_internal {

// True when the program draws the dimension as its style says: one arrowhead at both ends, of a
// kind it draws itself, and the text where the rebuild puts it (a radial dimension's text inside
// its circle, a linear one's near the middle of its dimension line). Reads the style already
// applied to the metadata.
bool dimensionRebuildsAsFiled(const DxfDimensionGeometry& dimension);

// Makes the entity the instance of the dimension's block that the drawing shows it as.
void showDimensionAsItsBlock(DecodedDxfEntity& entity, const DxfDimensionGeometry& dimension);

}  // namespace kv::dxf_internal
