// Applies each DIMENSION's DIMSTYLE values from the parsed DXF and reports styles that are missing.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct DecodedDxfEntity;
struct DwgValidationReport;
struct DxfDimensionGeometry;
struct ParsedDxf;

struct DimensionStyleCheckContext {
  const ParsedDxf& parsed;                       // its DIMSTYLE table is read
  const double* millimetresPerUnit = nullptr;    // the drawing's factor; null or <= 0: no rescale
  DwgValidationReport* const* report = nullptr;  // null, or pointing at null: no warnings
};

// For every DIMENSION among the entities, in order: copies its style's values, with the
// DIMENSION's own overrides of them, into its metadata (keeping a text rotation the DIMENSION
// set itself) and rescales the linear scale to drawing units; a style missing from the table
// adds a warning as well (see applyDimensionStyle for the values it then takes).
void checkDimensionStyleReferences(const DimensionStyleCheckContext& context,
                                   std::vector<DecodedDxfEntity>& entities);

// The same for one DIMENSION, without the warning: false when its style is missing from the
// table. The DIMENSION then keeps its own values when it has a text height of its own, else it
// takes the table's Standard style, else every variable's default. The first end's arrowhead
// becomes the metadata's arrow block, and arrowsDiffer says whether the second's is another.
// Safe on many threads for distinct DIMENSIONs.
bool applyDimensionStyle(const ParsedDxf& parsed, double millimetresPerUnit,
                         DxfDimensionGeometry& dimension);

// The warning about a DIMENSION whose style is missing, while the report (may be null) has
// room for it.
void warnMissingDimensionStyle(DwgValidationReport* report, const std::string& styleName);

}  // namespace kv
