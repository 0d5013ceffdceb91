// The setting records a document carries: drafting aids, the current dimension style, and the
// records it keeps for other subsystems (imported DIMSTYLE rows, legacy linked projections,
// viewports).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "core/clip/xclip_boundary.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

// Saved and restored around DWG and DXF imports.
struct DraftingSettings {
  std::uint8_t snapMaster = 1;
  std::uint8_t gridSnap = 1;
  std::uint8_t objectSnap = 1;
  // 1 endpoint, 2 midpoint, 4 intersection, 8 centre, 16 perpendicular, 32 tangent.
  std::uint32_t objectSnapModes = 63;
  std::uint8_t ortho = 0;
  std::uint8_t polar = 0;
  double polarIncrement = 15.0;  // degrees
  double gridSnapSpacing = 100.0;

  friend bool operator==(const DraftingSettings&, const DraftingSettings&) = default;
};

// The style of new dimensions, edited by DIMSTYLE.
struct DimensionStyle {
  std::string name = "Standard";
  double textHeight = 250.0;
  double arrowSize = 120.0;
  // 0 arrow, 1 architectural tick.
  std::uint8_t terminator = 0;
  double tickSize = 120.0;
  double tickAngle = 45.0;  // degrees
  // Written and read only by the revision state.
  double reserved = 60.0;
  double extensionOffset = 40.0;
  double extensionOverrun = 80.0;
  std::uint32_t precision = 2;
  std::uint32_t color = 0xFFFFFF;

  friend bool operator==(const DimensionStyle&, const DimensionStyle&) = default;
};

// One row of the DIMSTYLE table of an imported drawing, kept for the DXF writer.
struct DimensionStyleRow {
  std::string name;
  DimensionStyle values;

  friend bool operator==(const DimensionStyleRow&, const DimensionStyleRow&) = default;
};

// One legacy linked projection: a drawing of the legacy link registry shown at a placement, as
// an array of cells, in the older form the document still carries. Fields without a reader
// travel unchanged through the revision state.
struct LegacyLinkedProjection {
  // The clip key when drawn; 0 is invalid in a table.
  std::uint64_t id = 0;
  // The key of the source in the document's LegacyLinkRegistry; re-resolved on restore.
  std::uint64_t sourceId = 0;
  std::filesystem::path path;
  AffineFunction2D placement;
  std::uint8_t rawA = 0;
  std::uint8_t rawB = 2;
  std::uint8_t flagC = 0;
  // In the source drawing's coordinates.
  XclipBoundary clip;
  std::uint64_t valueD = 0;
  std::uint32_t valueE = 1;
  // In the host's coordinates.
  Vec2 columnStep;
  Vec2 rowStep;
  // At least 1 in a table; 0 reads as 1.
  std::uint16_t columnCount = 1;
  std::uint16_t rowCount = 1;
  std::uint8_t shown = 1;
  // Nested links of the source are not drawn.
  std::uint8_t overlay = 0;
  std::uint8_t flagK = 0;
  // An index into the layer records.
  std::uint32_t layer = 0;
  std::uint32_t colour = 0xFFFFFF;
  std::uint8_t flagN = 1;
  std::uint8_t flagO = 1;
  std::uint16_t valueP = 0;
  double valueQ = 1.0;
  std::uint32_t valueR = 0;
  std::string textS;
  std::uint64_t sourceRevision = 0;

  friend bool operator==(const LegacyLinkedProjection&, const LegacyLinkedProjection&) = default;
};

struct LegacyLinkedProjectionTable {
  std::uint64_t nextId = 1;
  std::uint64_t counter = 1;
  std::vector<LegacyLinkedProjection> records;
};

// One paper-space viewport: the model region it shows and where it sits on the sheet.
struct LayoutViewport {
  Aabb2 paperBounds;
  Vec2 modelCenter;
  double scale = 1.0;
};

// A listing of SUCH matches for the side panel; shown only while active is set.
struct SuchResults {
  std::uint8_t active = 0;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::string title;
  std::string query;
  std::vector<std::uint64_t> entities;
  std::vector<std::uint64_t> instances;
  std::vector<DwgSemanticSelectionRef> leaves;
};

}  // namespace kv
