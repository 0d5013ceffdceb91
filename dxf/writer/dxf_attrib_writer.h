// ATTRIBs of the DXF export: the attribute definitions of a block, the checks of an instance's
// attribute values against them, and the ATTRIB and SEQEND records of one INSERT.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/geometry/affine_function.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"

namespace kv {

class Document;
struct DxfEntityHeadCache;

// One attribute definition of a block: its tag, single-line text and style.
struct AttdefPrototype {
  std::string tag;
  TextRecord text;
  EntityStyle style;
};

// In component order; throws for an invalid or duplicate tag or a prototype that is not a
// single-line text.
std::vector<AttdefPrototype> collectAttdefPrototypes(const BlockDefinition& block,
                                                     const Document& document);
void validateAttribsForDxf(const BlockDefinition& block, const Document& document,
                           std::span<const BlockAttributeValue> attributes);
// Same tags, values and placements position by position (NaN never matches).
bool equalInstanceAttributes(std::span<const BlockAttributeValue> a,
                             std::span<const BlockAttributeValue> b);
// Nothing for no attributes; else one ATTRIB per value and the SEQEND, owned by the INSERT the
// cache holds as attribute owner.
void writeDxfAttribs(std::ostream& out, const BlockDefinition& block, const Document& document,
                     const AffineFunction2D& placement,
                     std::span<const BlockAttributeValue> attributes, DxfEntityHeadCache& cache);

}  // namespace kv
