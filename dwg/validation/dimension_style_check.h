// Applies each DIMENSION's DIMSTYLE values from the parsed DXF and reports styles that are missing.
#pragma once

#include <vector>

namespace kv {

struct DecodedDxfEntity;
struct DwgValidationReport;
struct ParsedDxf;

struct DimensionStyleCheckContext {
  const ParsedDxf& parsed;                       // its DIMSTYLE table is read
  const double* millimetresPerUnit = nullptr;    // the drawing's factor; null or <= 0: no rescale
  DwgValidationReport* const* report = nullptr;  // null, or pointing at null: no warnings
};

// For every DIMENSION among the entities, in order: copies its style's values into the
// DIMENSION's metadata (keeping a text rotation the DIMENSION set itself) and rescales the
// linear scale to drawing units; a style missing from the table adds a warning instead.
void checkDimensionStyleReferences(const DimensionStyleCheckContext& context,
                                   std::vector<DecodedDxfEntity>& entities);

}  // namespace kv
