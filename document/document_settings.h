// The setting records a document carries: drafting aids, the current dimension style, and the
// records it keeps for other subsystems (imported DIMSTYLE rows, legacy projections, viewports).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"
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

  // SNAP, GSNAP and OSNAP off, as CAD imports and exports leave a drawing.
  void turnSnapsOff() {
    snapMaster = 0;
    gridSnap = 0;
    objectSnap = 0;
  }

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
struct DimStyleRecord {
  std::string name;
  // Hexadecimal digits; rows are compared by their normalised form.
  std::string handle;
  std::string textStyleName;
  std::string fontPath;
  // Key and value texts in source order.
  std::vector<std::pair<std::string, std::string>> properties;

  friend bool operator==(const DimStyleRecord&, const DimStyleRecord&) = default;
};

// A placed view of a linked source drawing of the legacy link registry, in the older form the
// document still carries. The fields without a name here are carried unchanged.
struct LegacyLinkedProjection {
  // Never 0 in a table.
  std::uint64_t id = 0;
  // The registry entry of the source; resolved again by path after a restore.
  std::uint64_t sourceId = 0;
  std::filesystem::path sourcePath;
  AffineFunction2D placement;
  std::uint8_t carriedA = 0;
  std::uint8_t carriedB = 2;
  bool carriedC = false;
  std::vector<Vec2> clipPolygon;
  // The extent of clipPolygon.
  Aabb2 clipBounds;
  std::uint64_t carriedD = 0;
  std::uint32_t carriedE = 1;
  Vec2 columnStep;
  Vec2 rowStep;
  // At least 1 in a table.
  std::uint16_t columnCount = 1;
  std::uint16_t rowCount = 1;
  bool visible = true;
  bool overlay = false;
  bool carriedK = false;
  std::uint32_t layerId = 0;
  std::uint32_t color = 0xFFFFFF;
  bool carriedN = true;
  bool carriedO = true;
  std::uint16_t carriedP = 0;
  double carriedQ = 1.0;
  std::uint32_t carriedR = 0;
  std::string carriedS;
  // The registry entry's revision when sourceId was resolved.
  std::uint64_t sourceRevision = 0;

  friend bool operator==(const LegacyLinkedProjection&, const LegacyLinkedProjection&) = default;
};

struct LegacyLinkedProjectionTable {
  std::uint64_t nextId = 1;
  // Moves on every change; wraps from the largest value to 1.
  std::uint64_t revision = 1;
  std::vector<LegacyLinkedProjection> records;

  // Takes the records when every id is non-zero and unique (counts below 1 are raised to 1);
  // false, table unchanged, otherwise.
  bool restore(std::vector<LegacyLinkedProjection> restored);
  void bumpRevision();
};

// One layout viewport (the fields of a DXF VIEWPORT entity that the document keeps).
struct LayoutViewport {
  std::string name;
  std::uint32_t id = 0;
  // DXF status field; 0 for the paper-space viewport itself.
  std::int32_t status = 1;
  double paperCenterX = 0.0;
  double paperCenterY = 0.0;
  double paperWidth = 0.0;
  double paperHeight = 0.0;
  double viewCenterX = 0.0;
  double viewCenterY = 0.0;
  double viewHeight = 0.0;
  double viewTargetX = 0.0;
  double viewTargetY = 0.0;
  double viewTargetZ = 0.0;
  double viewDirectionX = 0.0;
  double viewDirectionY = 0.0;
  double viewDirectionZ = 1.0;
  // Carried unchanged, like the six further view parameters.
  double viewParameter7 = 0.0;
  std::array<double, 6> furtherViewParameters{0.0, 0.0, 10.0, 10.0, 10.0, 10.0};
  // DXF bits: 0x10000 non-rectangular clipping, 0x20000 viewport off.
  std::uint32_t statusFlags = 0;
  std::vector<std::string> frozenLayers;
  // DXF VIEWPORT render modes 0 to 6.
  std::uint8_t renderMode = 0;
  std::string clipBoundaryHandle;
  std::uint64_t value = 0;
  std::vector<Vec2> clipPolygon;

  // True for a sound record; else false with the reason when one is asked for.
  bool validate(std::string* reason = nullptr) const;

  friend bool operator==(const LayoutViewport&, const LayoutViewport&) = default;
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
