// The checks of the setting records a document carries: layout viewports and the legacy
// linked-projection table.
#include "document/document_settings.h"

#include <cmath>
#include <limits>
#include <unordered_set>

namespace kv {

namespace {

// Checks setting records before they are relied on and keeps the projection table's counters in
// step. A viewport is tested field group by field group, and the first failure supplies the
// reason. A projection table is replaced as a whole or left alone, and a replacement also moves
// its next id and its revision.
constexpr double kMinViewportSize = 1e-9;
// Compared with a squared length, so it stands for a direction length of 1e-12.
constexpr double kMinSquaredDirection = 1e-24;
constexpr std::uint8_t kMaxRenderMode = 6;
constexpr std::uint32_t kNonRectangularClip = 0x10000;

bool allFinite(std::initializer_list<double> values) {
  for (double value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// Returns false in every case, so a check can set the reason and leave in one statement.
bool refuse(std::string* reason, const char* text) {
  if (reason) *reason = text;
  return false;
}

}  // namespace

bool LayoutViewport::validate(std::string* reason) const {
  // Finiteness is tested separately because a NaN size would pass the comparisons, which are false
  // for NaN.
  if (!allFinite({paperCenterX, paperCenterY, paperWidth, paperHeight}) ||
      paperWidth <= kMinViewportSize || paperHeight <= kMinViewportSize) {
    return refuse(reason, "layout viewport has invalid paper window");
  }
  // The paper-space viewport itself has no model view.
  const bool paperSpace = id == 1 && status == 0 && viewHeight == 0.0;
  if (!allFinite({viewCenterX, viewCenterY, viewHeight}) ||
      (viewHeight <= kMinViewportSize && !paperSpace)) {
    return refuse(reason, "layout viewport has invalid model view");
  }
  if (!allFinite({viewTargetX, viewTargetY, viewTargetZ, viewDirectionX, viewDirectionY,
                  viewDirectionZ, viewParameter7})) {
    return refuse(reason, "layout viewport has invalid model view");
  }
  const double squared = viewDirectionX * viewDirectionX + viewDirectionY * viewDirectionY +
                         viewDirectionZ * viewDirectionZ;
  // The direction need not have unit length: (0, 0, 5) passes with 25, while (1e-13, 0, 0) gives
  // 1e-26 and is refused.
  if (squared <= kMinSquaredDirection) {
    return refuse(reason, "layout viewport has zero view direction");
  }
  if (renderMode > kMaxRenderMode) {
    return refuse(reason, "layout viewport render mode is outside DXF VIEWPORT range");
  }
  // An empty polygon is accepted and means no native clip outline.
  if (clipPolygon.size() == 1 || clipPolygon.size() == 2) {
    return refuse(reason, "layout viewport clip polygon has fewer than three vertices");
  }
  for (const Vec2& point : clipPolygon) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
      return refuse(reason, "layout viewport clip polygon contains NaN/Inf");
    }
  }
  if ((statusFlags & kNonRectangularClip) != 0 && clipPolygon.size() < 3 &&
      clipBoundaryHandle.empty()) {
    return refuse(reason,
                  "non-rectangular layout viewport has no native polygon or DXF boundary handle");
  }
  return true;
}

bool LegacyLinkedProjectionTable::restore(std::vector<LegacyLinkedProjection> restored) {
  std::unordered_set<std::uint64_t> ids;
  std::uint64_t largest = 0;
  for (LegacyLinkedProjection& record : restored) {
    // The insert reports false for an id already seen. Returning here leaves the table untouched,
    // since only the by-value argument has been edited.
    if (record.id == 0 || !ids.insert(record.id).second) return false;
    if (record.columnCount < 1) record.columnCount = 1;
    if (record.rowCount < 1) record.rowCount = 1;
    if (record.id > largest) largest = record.id;
  }
  records = std::move(restored);
  // Ids 3 and 8 give 9, and an empty list gives 1. After the largest 64-bit id the sum wraps to 0,
  // which no record may use, so 1 is taken.
  nextId = largest + 1 == 0 ? 1 : largest + 1;
  bumpRevision();
  return true;
}

void LegacyLinkedProjectionTable::bumpRevision() {
  revision = revision == std::numeric_limits<std::uint64_t>::max() ? 1 : revision + 1;
}

}  // namespace kv
